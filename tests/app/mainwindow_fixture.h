// A main window created as the program creates it, shown, and destroyed
// after the test; with accessors for its controls by identifier.
#ifndef TARVIC_MAINWINDOW_FIXTURE_H
#define TARVIC_MAINWINDOW_FIXTURE_H

#include <gtest/gtest.h>

#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include <wx/button.h>

#include "camsim_client.h"
#include "guitest.h"
#include "tarvictool.h"

class MainWindowTest : public testing::Test
{
public:
    // The eight fields of the form, in the order of the fingerprint.
    static constexpr wxWindowID formFields[] = {
        TarvicTool::ID_CAMERA_NAME, TarvicTool::ID_IP_ADDRESS, TarvicTool::ID_MAC_ADDRESS,
        TarvicTool::ID_SUBNET_MASK, TarvicTool::ID_GATEWAY,    TarvicTool::ID_HTTP_PORT,
        TarvicTool::ID_DNS1,        TarvicTool::ID_DNS2,
    };

    void SetUp() override
    {
        window = new TarvicTool(NULL, TarvicTool::ID_MAIN_FRAME, "Tarvic Tool", wxDefaultPosition,
                                wxSize(640, 500),
                                wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER);
        window->Show(true);
        pumpEvents();
    }

    void TearDown() override
    {
        if (window)
            window->Destroy();
        pumpEvents(10);
    }

    wxTextCtrl* field(wxWindowID id) { return findControl<wxTextCtrl>(window, id); }
    wxPanel* panel(wxWindowID id) { return findControl<wxPanel>(window, id); }
    wxListBox* list() { return findControl<wxListBox>(window, TarvicTool::ID_CAMERA_LIST); }
    wxString status()
    {
        // The count label is the only static text directly under the list.
        return list()->GetParent()->FindWindow(wxID_STATIC)->GetLabel();
    }

    // The user clicks a mode radio button: it turns on, then its event runs.
    void selectMode(wxWindowID id)
    {
        wxRadioButton* radio = findControl<wxRadioButton>(window, id);
        radio->SetValue(true);
        sendCommand(radio, wxEVT_RADIOBUTTON, 1);
        pumpEvents();
    }

    TarvicTool* window = nullptr;
};

// The same window, in the namespace harness with the camera simulator.
class CamsimWindowTest : public MainWindowTest
{
public:
    void SetUp() override
    {
        requireHarnessNamespace();
        MainWindowTest::SetUp();
    }

    // Clicks "Search again" and returns the lines it wrote to stderr.
    std::vector<std::string> searchAgain()
    {
        return traceOf([this] {
            sendCommand(findControl<wxButton>(window, TarvicTool::ID_SEARCH_AGAIN), wxEVT_BUTTON);
        });
    }

    // Runs `action`, and the events it leaves pending, and returns the lines
    // written to stderr meanwhile.
    template <class F>
    std::vector<std::string> traceOf(F action)
    {
        StderrCapture capture;
        capture.start();
        action();
        pumpEvents();
        return StderrCapture::lines(capture.stop());
    }

    // The lines of `lines` that begin with `prefix`.
    static std::vector<std::string> linesWith(const std::vector<std::string>& lines,
                                              const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }

    std::vector<std::string> rows()
    {
        std::vector<std::string> result;
        for (const wxString& row : list()->GetStrings())
            result.push_back(str(row));
        return result;
    }

    CamsimClient sim;
};

#endif
