// A text field that holds no more of a name than a camera keeps.
#ifndef TARVIC_NAMELIMIT_H
#define TARVIC_NAMELIMIT_H

class wxTextCtrl;

// From now on `field` takes, of any text typed or pasted into it, only as
// many whole characters as fit, with what it already holds, into the bytes
// a camera keeps of its name; a character that does not fit rings the bell.
// The toolkit's own length limit counts characters, while a camera counts
// bytes: a character may take up to four.
void limitToCameraName(wxTextCtrl* field);

#endif // TARVIC_NAMELIMIT_H
