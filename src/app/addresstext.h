// What the form accepts as an address before its settings go out.
#ifndef TARVIC_ADDRESSTEXT_H
#define TARVIC_ADDRESSTEXT_H

class wxString;

// True when `text` is an IPv4 address in dotted decimal: four whole numbers
// from 0 to 255, each of decimal digits only, separated by single dots.
// Blanks before and after the whole text are allowed; none inside it.
//
// The settings datagram reads an address with a lenient conversion that
// takes each number modulo 256 and fills missing numbers with 0, so a text
// this refuses would go out as another address than the one typed.
bool isAddressText(const wxString& text);

#endif // TARVIC_ADDRESSTEXT_H
