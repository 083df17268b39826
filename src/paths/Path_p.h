// Pure conversions behind the path lookups. Used by Path.cpp and by the
// tests; nothing else includes it.
#ifndef TARVIC_PATH_P_H
#define TARVIC_PATH_P_H

#include <wx/string.h>

namespace tarvic_paths
{

// A template with its leading marker expanded: "~" and "&" become home,
// "@" becomes exeDir. Only the first character is a marker; nothing else
// is inserted or removed.
wxString expandTemplate(const wxString& tmpl, const wxString& home,
                        const wxString& exeDir);

// Directory part of a program's argv[0], without a trailing separator,
// "." when there is none, backslashes turned into slashes.
wxString programDirectory(const wxString& argv0);

} // namespace tarvic_paths

#endif // TARVIC_PATH_P_H
