// Prints getExePath() for the way this program was started.
#include <cstdio>

#include <wx/init.h>

#include "Path.h"

int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 2;
    std::fputs(getExePath().utf8_str(), stdout);
    return 0;
}
