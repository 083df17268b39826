#include "tarvictoolapp.h"

#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "Path.h"
#include "keyboardnav.h"
#include "tarvictool.h"

wxIMPLEMENT_CLASS(TarvicToolApp, wxApp);

wxBEGIN_EVENT_TABLE(TarvicToolApp, wxApp)
wxEND_EVENT_TABLE()

TarvicToolApp::TarvicToolApp()
{
    Init();
}

TarvicToolApp::~TarvicToolApp()
{
}

void TarvicToolApp::Init()
{
}

// The base class's OnInit is not called: the tool has no command-line
// options, and arguments the toolkit does not take are ignored.
bool TarvicToolApp::OnInit()
{
    // The locale stays current until the process ends, so it is never
    // deleted. Catalog texts are converted by the toolkit itself. A locale
    // the system does not have, or a missing catalog, leaves the texts
    // untranslated; the toolkit's warning about it is not shown.
    wxLocale* locale = new wxLocale;
    {
        wxLogNull quiet;
        locale->Init(wxLANGUAGE_DEFAULT, wxLOCALE_LOAD_DEFAULT);
        wxLocale::AddCatalogLookupPathPrefix(getPath(dvrLanguageDir));
        locale->AddCatalog(wxT("wxstd_dumira"));
        locale->AddCatalog(wxT("dumira"));
    }

    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);

    // Created in two steps so that a frame the system cannot make ends the
    // start-up here, before anything uses its missing controls.
    TarvicTool* mainWindow = new TarvicTool;
    if (!mainWindow->Create(NULL, TarvicTool::ID_MAIN_FRAME, _("Tarvic Tool"), wxDefaultPosition,
                            wxSize(640, 500),
                            wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER))
    {
        delete mainWindow;
        return false;
    }
    mainWindow->Show(true);
    mainWindow->Update();

    // Let the window lay itself out and paint while no window takes input.
    // The toolkit builds the window's Tab order in this pass, while every
    // window is disabled, and so leaves every panel out of it: it is built
    // again as soon as the window is enabled again, before the search holds
    // up the event loop, so that no Tab typed meanwhile is lost. The control
    // that had the keyboard focus gets it back.
    {
        KeyboardFocusKeeper keepFocus(mainWindow);
        wxSafeYield(NULL, false);
    }
    refreshTabOrder(mainWindow);

    {
        wxBusyCursor wait(wxHOURGLASS_CURSOR);
        mainWindow->SearchCameras(NULL);
    }
    return true;
}

int TarvicToolApp::OnExit()
{
    return wxApp::OnExit();
}
