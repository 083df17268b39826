// The automatic-configuration dialog opened over a main window, inside the
// namespace harness with the camera simulator; its controls, its state and
// what the simulator received from a run.
#ifndef TARVIC_AUTOCONF_FIXTURE_H
#define TARVIC_AUTOCONF_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "autoconfdialog.h"
#include "camsim_client.h"
#include "guitest.h"
#include "mainwindow_fixture.h"
#include "run_records.h"

// What the dialog shows of a run: the three buttons, the gauge and the text.
struct DialogState
{
    bool apply;
    bool cancel;
    bool ok;
    bool gauge;
    int range;
    int value;
    std::string info;

    bool operator==(const DialogState& o) const
    {
        return apply == o.apply && cancel == o.cancel && ok == o.ok && gauge == o.gauge &&
               range == o.range && value == o.value && info == o.info;
    }
};

inline std::ostream& operator<<(std::ostream& out, const DialogState& s)
{
    return out << "{apply " << s.apply << ", cancel " << s.cancel << ", ok " << s.ok
               << ", gauge " << s.gauge << " " << s.value << "/" << s.range << ", \"" << s.info
               << "\"}";
}

const char* const kExplanation = "Default settings do not need to be \n"
                                 "changed. Click \"Apply\" to proceed \n"
                                 "with automatic camera configuration.";

// Before a run; during one, after `done` of `count` cameras; after it.
inline DialogState readyState()
{
    return {true, true, false, false, 100, 0, kExplanation};
}
inline DialogState runningState(int count, int done)
{
    return {false, false, false, true, count, done, kExplanation};
}
inline DialogState doneState(int count, const std::string& summary)
{
    return {false, false, true, true, count, count, summary};
}

// A message box as ExpectMessageBox checks it, with `then` run while it is
// open, that is while the code that showed it waits.
class ExpectMessageBoxThen : public ExpectMessageBox
{
public:
    ExpectMessageBoxThen(const wxString& message, const wxString& caption, long buttons,
                         int answer, std::function<void()> then)
        : ExpectMessageBox(message, caption, buttons, answer), m_then(std::move(then))
    {
    }

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        m_then();
        return ExpectMessageBox::OnInvoked(box);
    }

private:
    std::function<void()> m_then;
};

// The automatic-configuration dialog when the main window shows it
// modally: `act` plays the user and returns how the dialog ends.
class ExpectAutoConf : public wxExpectModalBase<AutoConfDialog, ExpectAutoConf>
{
public:
    explicit ExpectAutoConf(std::function<int(AutoConfDialog*)> act) : m_act(std::move(act)) {}

protected:
    int OnInvoked(AutoConfDialog* dialog) const override { return m_act(dialog); }

private:
    std::function<int(AutoConfDialog*)> m_act;
};

class AutoConfTest : public CamsimWindowTest
{
public:
    void TearDown() override
    {
        for (wxWindow* w : others)
            w->Destroy();
        others.clear();
        if (dialog)
            closeDialog();
        CamsimWindowTest::TearDown();
    }

    // Creates the dialog as the main window does, and shows it without a
    // modal loop so that the test can work its controls.
    AutoConfDialog* open(wxWindow* parent)
    {
        dialog = new AutoConfDialog(parent, AutoConfDialog::ID_AUTOCONF_DIALOG,
                                    "Automatic configuration", wxDefaultPosition, wxSize(400, 300),
                                    wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        dialog->Show();
        pumpEvents();
        return dialog;
    }
    AutoConfDialog* open() { return open(window); }

    void closeDialog()
    {
        dialog->Destroy();
        dialog = nullptr;
        pumpEvents(10);
    }

    // The simulator serves `cams` and the main window has listed them;
    // the simulator's logs start empty.
    void listCameras(const std::vector<SimCamera>& cams)
    {
        sim.setCameras(cams);
        searchAgain();
        ASSERT_EQ(window->cameras().size(), cams.size());
        sim.clearLog();
    }

    wxSpinCtrl* octet(int n)
    {
        return findControl<wxSpinCtrl>(dialog, AutoConfDialog::ID_START_OCTET1 + n - 1);
    }
    wxCheckBox* useDefaults()
    {
        return findControl<wxCheckBox>(dialog, AutoConfDialog::ID_USE_DEFAULTS);
    }
    wxGauge* gauge() { return findControl<wxGauge>(dialog, AutoConfDialog::ID_AUTOCONF_PROGRESS); }
    wxButton* button(wxWindowID id) { return findControl<wxButton>(dialog, id); }

    // The text below the gauge: the explanation, later the summary.
    wxStaticText* infoText()
    {
        bool afterGauge = false;
        for (wxWindow* child : dialog->FindWindow(AutoConfDialog::ID_AUTOCONF_PANEL)->GetChildren())
        {
            if (afterGauge)
                return dynamic_cast<wxStaticText*>(child);
            afterGauge = dynamic_cast<wxGauge*>(child) != nullptr;
        }
        return nullptr;
    }

    DialogState state()
    {
        return {button(wxID_APPLY)->IsEnabled(), button(wxID_CANCEL)->IsEnabled(),
                button(wxID_OK)->IsEnabled(),    gauge()->IsEnabled(),
                gauge()->GetRange(),             gauge()->GetValue(),
                str(infoText()->GetLabel())};
    }

    // The user clicks the box "Use defaults": it toggles, then its event runs.
    void toggleUseDefaults()
    {
        useDefaults()->SetValue(!useDefaults()->GetValue());
        sendCommand(useDefaults(), wxEVT_CHECKBOX, useDefaults()->GetValue() ? 1 : 0);
    }

    void apply() { sendCommand(button(wxID_APPLY), wxEVT_BUTTON); }

    AutoConfDialog* dialog = nullptr;
    std::vector<wxWindow*> others;  // further windows to destroy after the test
};

#endif
