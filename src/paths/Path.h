// Installation layout of the DVR beside which the tool runs: every location
// is looked up by identifier. Lookups may be made from any thread.
#ifndef TARVIC_PATH_H
#define TARVIC_PATH_H

#include <wx/string.h>

// Locations without parameters (argument of getPath). The values are
// fixed identifiers and must not change.
enum dvrPath
{
    dvrUserConfigDir = 101,
    dvrConfigFile = 102,
    dvrHelpDir = 103,
    dvrPluginDir = 104,
    dvrUserPluginDir = 105,
    dvrGalleryDir = 106,
    dvrLayoutDir = 107,
    dvrLanguageDir = 108,
    dvrHtmlDir = 109,
    dvrUserDataDir = 110,
    dvrImageDir = 111,
    dvrIconDir = 112,
    dvrButtonDir = 113,
    dvrSoundDir = 114,
    dvrPollFile = 115,
    dvrEmptyDatabase = 116,
    dvrSharedDataDir = 117,
    dvrBookmarkDir = 118,
    dvrCacheDir = 119
};

// Locations whose templates take "%s" parameters (argument of
// getPathWithParams). There is no identifier 120.
enum dvrPathWithParams
{
    dvrCaptureDir = 121,
    dvrCaptureFile = 122,
    dvrCaptureIndex = 123,
    dvrIndexInDir = 124,
    dvrSubPath = 125,
    dvrCaptureFileInDir = 126,
    dvrTempFile = 127
};

// The location of an identifier. A leading "~" or "&" of its template
// becomes $HOME ("/" when HOME is unset), a leading "@" the directory of
// the executable. The text is expanded at the first lookup and kept for
// the rest of the process: the reference stays valid and unchanged until
// exit, and may be read without further locking.
//
// The first lookup of an identifier needs the application object; a call
// without it, or with a value outside the enumeration, stops the process.
const wxString& getPath(dvrPath id);

// The location of an identifier formatted with the parameters: each "%s"
// of the template takes the next parameter, literally (a "%" inside a
// parameter is copied, never interpreted); parameters past the template's
// placeholders are ignored. The number is accepted but not read.
wxString getPathWithParams(dvrPathWithParams id, unsigned int count,
                           const wxString& p1 = wxString(),
                           const wxString& p2 = wxString(),
                           const wxString& p3 = wxString(),
                           const wxString& p4 = wxString(),
                           const wxString& p5 = wxString(),
                           const wxString& p6 = wxString(),
                           const wxString& p7 = wxString(),
                           const wxString& p8 = wxString(),
                           const wxString& p9 = wxString(),
                           const wxString& p10 = wxString());

// Directory of the executable as the process was started (argv[0] of the
// application object, not resolved through PATH or symbolic links), with
// no trailing separator; "." when argv[0] has no directory part.
// Stops the process when there is no application object.
const wxString getExePath();

// The database path last given to setDefaultDatabasePath (empty before).
// Not locked: a caller that sets it while other threads read it provides
// the exclusion.
wxString getDatabasePath();
void setDefaultDatabasePath(const wxString& path);

#endif // TARVIC_PATH_H
