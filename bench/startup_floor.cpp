// The floor of the start-up benchmark: the smallest program of the same
// toolkit that shows a frame.
#include <wx/frame.h>

#include "startup_probe.h"

class FloorApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxFrame* frame = new wxFrame(NULL, wxID_ANY, "Floor");
        frame->Show(true);
        return true;
    }
};

typedef StartupProbe<FloorApp> FloorProbe;
wxIMPLEMENT_APP(FloorProbe);
