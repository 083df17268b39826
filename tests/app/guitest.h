// Support for tests that create real windows: the toolkit is started once
// for the whole test program (see guitest_main.cpp), toolkit assertions
// become test failures, and a modal dialog that no wxTEST_DIALOG expects
// fails the test and is answered with Cancel instead of waiting for a user.
#ifndef TARVIC_GUITEST_H
#define TARVIC_GUITEST_H

#include <string>

#include <gtest/gtest.h>

#include <wx/msgdlg.h>
#include <wx/string.h>
#include <wx/testing.h>
#include <wx/window.h>

// Handles pending toolkit events for about `ms` milliseconds (at least one
// pass), and deletes windows whose destruction is pending.
void pumpEvents(int ms = 50);

// The child of `parent` with this identifier, as a T; fails the test
// (and returns null) when there is none or it is of another class.
template <class T>
T* findControl(wxWindow* parent, wxWindowID id)
{
    wxWindow* found = parent->FindWindow(id);
    T* control = dynamic_cast<T*>(found);
    if (!control)
        ADD_FAILURE() << "no control of the expected class with id " << id;
    return control;
}

// Sends a command event from a control as a click or selection of the
// user would, so that it travels up to the frame's event table.
void sendCommand(wxWindow* control, wxEventType type, int selection = -1);

// A message box with exactly this message, caption and buttons, answered
// with `answer` (wxID_OK, wxID_YES, wxID_NO, ...). For wxTEST_DIALOG.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox>
{
public:
    ExpectMessageBox(const wxString& message, const wxString& caption, long buttons, int answer)
        : m_message(message), m_caption(caption), m_buttons(buttons), m_answer(answer)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_EQ(box->GetMessage(), m_message);
        EXPECT_EQ(box->GetCaption(), m_caption);
        const long kinds = wxOK | wxYES_NO | wxCANCEL | wxCENTRE;
        EXPECT_EQ(box->GetMessageDialogStyle() & kinds, m_buttons);
        return m_answer;
    }

    wxString GetDefaultDescription() const override
    {
        return "message box \"" + m_message + "\"";
    }

private:
    wxString m_message;
    wxString m_caption;
    long m_buttons;
    int m_answer;
};

// While an object of this class lives, a modal dialog that no wxTEST_DIALOG
// expects runs its real modal loop (ShowModal() returns when the dialog
// ends) instead of failing the test: for tests that drive a dialog through
// the toolkit's own event path.
class RealModalLoops
{
public:
    RealModalLoops();
    ~RealModalLoops();
    RealModalLoops(const RealModalLoops&) = delete;
    RealModalLoops& operator=(const RealModalLoops&) = delete;
};

inline std::string str(const wxString& s)
{
    return std::string(s.utf8_str());
}

#endif
