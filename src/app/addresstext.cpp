/*
 * Checks a text for a dotted-decimal IPv4 address in one pass over its characters, trimmed of
 * blanks at both ends: each dot or the end closes a number, which must have digits and stay within
 * 255.
 */
#include "addresstext.h"

#include <wx/string.h>

bool isAddressText(const wxString& text)
{
    wxString address(text);
    address.Trim(true).Trim(false);

    int numbers = 0;
    int digits = 0;
    int value = 0;
    for (wxString::const_iterator it = address.begin();; ++it)
    {
        if (it == address.end() || *it == '.')
        {
            if (digits == 0)
                return false;
            ++numbers;
            if (it == address.end())
                break;
            // A dot after the fourth number means a fifth would follow, so "1.2.3.4.5" is refused
            // here.
            if (numbers == 4)
                return false;
            digits = 0;
            value = 0;
            continue;
        }
        const wxUniChar::value_type c = (*it).GetValue();
        if (c < '0' || c > '9')
            return false;
        // Leading zeros are read as decimal, as the datagram reads them.
        value = value * 10 + static_cast<int>(c - '0');
        ++digits;
        // Checked after every digit, so "300" fails on its third digit and a long run of digits
        // cannot overflow the value.
        if (value > 255)
            return false;
    }
    return numbers == 4;
}
