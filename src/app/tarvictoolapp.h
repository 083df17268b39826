// The application object: prepares translation and image decoding, opens
// the main window and runs the first camera search before the event loop.
#ifndef TARVIC_TARVICTOOLAPP_H
#define TARVIC_TARVICTOOLAPP_H

#include <wx/app.h>

class TarvicToolApp : public wxApp
{
    wxDECLARE_CLASS(TarvicToolApp);
    wxDECLARE_EVENT_TABLE();

public:
    TarvicToolApp();
    ~TarvicToolApp() override;

    void Init();
    bool OnInit() override;
    int OnExit() override;
};

#endif // TARVIC_TARVICTOOLAPP_H
