// The keyboard cursor of a list box, apart from its selection.
#ifndef TARVIC_LISTCURSOR_H
#define TARVIC_LISTCURSOR_H

class wxListBox;

// Puts the keyboard cursor of `list` on `row` and leaves the selection as it
// was; sends no event. Does nothing when the list has no such row.
//
// GTK's list selects a row of its own whenever it takes the keyboard focus
// without a cursor row: the selected one if there is one, else the first.
// A list that has just been refilled has no cursor, and the list takes the
// focus at the end of every click on it, after the selection handler has
// run, and whenever the user tabs into it. The toolkit reports that
// selection as the user's, so a list with a cursor row keeps what the
// program shows and what the user chose together.
void placeListCursor(wxListBox* list, int row);

#endif // TARVIC_LISTCURSOR_H
