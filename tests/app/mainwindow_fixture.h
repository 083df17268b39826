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

#include "guitest.h"
#include "tarvictool.h"

class MainWindowTest : public testing::Test
{
protected:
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

#endif
