// Start-up probe shared by the two programs of the start-up benchmark: on
// the first idle event after OnInit (the window painted, and for the tool
// the first search listed) it writes "ready" to standard output and closes
// every top-level window, so that the program ends as it normally does.
#ifndef TARVIC_STARTUP_PROBE_H
#define TARVIC_STARTUP_PROBE_H

#include <cstdio>
#include <vector>

#include <wx/app.h>
#include <wx/toplevel.h>

template <class App>
class StartupProbe : public App
{
public:
    bool OnInit() override
    {
        if (!App::OnInit())
            return false;
        this->Bind(wxEVT_IDLE, &StartupProbe::onFirstIdle, this);
        return true;
    }

private:
    void onFirstIdle(wxIdleEvent& event)
    {
        event.Skip();
        this->Unbind(wxEVT_IDLE, &StartupProbe::onFirstIdle, this);
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        std::vector<wxWindow*> windows(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
        for (wxWindow* w : windows)
            w->Destroy();
    }
};

#endif
