// Entry point of the window tests: starts the toolkit on the display of
// the test harness (Xvfb) and runs the tests with an event loop active.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "guitest.h"

namespace
{

class TestApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "toolkit assertion in " << str(func) << ": " << str(cond) << " " << str(msg);
}

// How many RealModalLoops objects live.
int realModalLoops = 0;

// Last in the chain of modal hooks: wxTEST_DIALOG's hook is asked first and
// answers every dialog it expects. Anything that reaches this one was not
// expected; it fails the test and is dismissed so that the test goes on,
// unless the test asked for real modal loops.
class UnexpectedDialogHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        if (realModalLoops > 0)
            return wxID_NONE;
        wxString what = dialog->GetTitle();
        if (wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog))
            what << wxT(": ") << box->GetMessage();
        ADD_FAILURE() << "unexpected modal dialog: " << str(what);
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

RealModalLoops::RealModalLoops()
{
    ++realModalLoops;
}

RealModalLoops::~RealModalLoops()
{
    --realModalLoops;
}

void pumpEvents(int ms)
{
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    do
    {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        wxMilliSleep(5);
    } while (wxGetLocalTimeMillis() < end);
}

void sendCommand(wxWindow* control, wxEventType type, int selection)
{
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    if (selection != -1 || type == wxEVT_LISTBOX)
        event.SetInt(selection);
    control->GetEventHandler()->ProcessEvent(event);
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    if (!wxEntryStart(argc, argv))
    {
        fprintf(stderr, "cannot start the toolkit: is DISPLAY set to a running X server?\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxSetAssertHandler(failOnAssert);
    UnexpectedDialogHook unexpected;
    unexpected.Register();

    int result;
    {
        wxEventLoopGuarantor loop;
        result = RUN_ALL_TESTS();
        pumpEvents(10);
    }

    unexpected.Unregister();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
