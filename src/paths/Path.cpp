#include "Path.h"
#include "Path_p.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/thread.h>
#include <wx/utils.h>

namespace
{

struct PathTemplateRow
{
    int id;
    const wxChar* tmpl;
};

// The installation layout. Templates of dvrPath carry no placeholder;
// those of dvrPathWithParams carry "%s" and no marker.
const PathTemplateRow pathTemplate[] = {
    { dvrCaptureDir, wxT("/var/lib/dumira/capture/%s") },
    { dvrCaptureFile, wxT("/var/lib/dumira/capture/%s/dmr%s.tt") },
    { dvrCaptureIndex, wxT("/var/lib/dumira/capture/%s/index.db") },
    { dvrUserConfigDir, wxT("~/.dvr") },
    { dvrConfigFile, wxT("~/.dvr/dvr.conf") },
    { dvrUserDataDir, wxT("~/Dumira") },
    { dvrSoundDir, wxT("/usr/share/dumira/resources/sounds") },
    { dvrImageDir, wxT("/usr/share/dumira/resources/images") },
    { dvrIconDir, wxT("/usr/share/dumira/resources/icons") },
    { dvrButtonDir, wxT("/usr/share/dumira/resources/buttons") },
    { dvrHtmlDir, wxT("/usr/share/dumira/resources/html") },
    { dvrLanguageDir, wxT("/usr/share/dumira/languages") },
    { dvrHelpDir, wxT("/usr/share/dumira/help") },
    { dvrPluginDir, wxT("/usr/lib/dumira/plugins") },
    { dvrUserPluginDir, wxT("~/.dvr/Plugins") },
    { dvrLayoutDir, wxT("~/.dvr/Layouts") },
    { dvrGalleryDir, wxT("~/Dumira/Gallery") },
    { dvrPollFile, wxT("~/.dvr/__poll") },
    { dvrEmptyDatabase, wxT("/usr/lib/dumira/resources/scripts/empty.db") },
    { dvrIndexInDir, wxT("%s/index.db") },
    { dvrSubPath, wxT("%s/%s") },
    { dvrCaptureFileInDir, wxT("%s/%s/dmr%s.tt") },
    { dvrSharedDataDir, wxT("/usr/share/palnest") },
    { dvrBookmarkDir, wxT("~/.dvr/Bookmarks") },
    { dvrCacheDir, wxT("~/.dvr/Cache") },
    { dvrTempFile, wxT("%s.tmp") },
};

wxString s_dbPath;

// Programming errors stop the process. The toolkit's own assertions only
// report and carry on in release builds (and may open a dialog), so the
// report is written here in the toolkit's format and the process aborts.
[[noreturn]] void failAssertion(const char* file, int line, const char* func,
                                const char* cond, const char* msg)
{
    std::fprintf(stderr, "%s(%d): assert \"%s\" failed in %s()", file, line,
                 cond, func);
    if (msg)
        std::fprintf(stderr, ": %s", msg);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

const wxString expandString(int id)
{
    const wxChar* tmpl = nullptr;
    for (const PathTemplateRow& row : pathTemplate)
    {
        if (row.id == id)
        {
            tmpl = row.tmpl;
            break;
        }
    }
    if (!tmpl)
        failAssertion(__FILE__, __LINE__, __func__, "Assert failure",
                      "Undefined dvrPath");

    // Unset HOME means "/"; set but empty stays empty.
    wxString home;
    if (!wxGetEnv(wxT("HOME"), &home))
        home = wxT("/");

    // Determined for every template so that a missing application object is
    // caught at the first lookup of any identifier, not only of "@" ones.
    const wxString exeDir = getExePath();

    return tarvic_paths::expandTemplate(tmpl, home, exeDir);
}

// The entry of an identifier in one lookup function's cache, expanded at
// its first lookup. The caller holds that cache's lock. An entry left
// empty by a failed expansion is expanded again.
template <typename Id>
const wxString& cacheEntry(std::map<Id, wxString>& path, Id id)
{
    wxString& entry = path[id];
    if (entry.empty())
        entry = expandString(id);
    return entry;
}

} // namespace

namespace tarvic_paths
{

wxString expandTemplate(const wxString& tmpl, const wxString& home,
                        const wxString& exeDir)
{
    wxString result(tmpl);
    if (result.empty())
        return result;

    const wxUniChar first = result.GetChar(0);
    if (first == '@')
        result.Replace(wxT("@"), exeDir, false);
    else if (first == '~')
        result.Replace(wxT("~"), home, false);
    else if (first == '&')
        result.Replace(wxT("&"), home, false);
    return result;
}

wxString programDirectory(const wxString& argv0)
{
    wxString dir = wxFileName(argv0, wxPATH_NATIVE)
                       .GetPath(wxPATH_GET_VOLUME, wxPATH_NATIVE);
    if (dir.empty())
        dir = wxT(".");
    dir.Replace(wxT("\\"), wxT("/"));
    return dir;
}

} // namespace tarvic_paths

const wxString& getPath(dvrPath id)
{
    static wxCriticalSection lukko;
    wxCriticalSectionLocker locker(lukko);
    static std::map<dvrPath, wxString> path;
    return cacheEntry(path, id);
}

wxString getPathWithParams(dvrPathWithParams id, unsigned int /*count*/,
                           const wxString& p1, const wxString& p2,
                           const wxString& p3, const wxString& p4,
                           const wxString& p5, const wxString& p6,
                           const wxString& p7, const wxString& p8,
                           const wxString& p9, const wxString& p10)
{
    static wxCriticalSection lukko;
    wxCriticalSectionLocker locker(lukko);
    static std::map<dvrPathWithParams, wxString> path;
    const wxString& entry = cacheEntry(path, id);

    // The parameters are arguments, never part of the format.
    return wxString::Format(entry, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10);
}

const wxString getExePath()
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app)
        failAssertion(__FILE__, __LINE__, __func__,
                      "static_cast<wxApp*>(wxApp::GetInstance()) != 0",
                      nullptr);

    // A process may be started with an empty argument vector.
    const wxString argv0 = app->argc > 0 ? wxString(app->argv[0]) : wxString();
    return tarvic_paths::programDirectory(argv0);
}

wxString getDatabasePath()
{
    return s_dbPath;
}

void setDefaultDatabasePath(const wxString& path)
{
    s_dbPath = path;
}
