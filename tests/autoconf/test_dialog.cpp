// The automatic-configuration dialog as created: its controls and their
// states, its layout, the check box "Use defaults", its class information
// and what it does without the main window as its parent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "autoconf_fixture.h"

namespace
{

using DialogTest = AutoConfTest;

// Sizer flags as readable text, for the layout comparison: wxEXPAND | wxALL gives "EXPAND|ALL",
// and a flag word with none of the listed bits gives "0".
std::string flagNames(int flags)
{
    struct Name
    {
        int flag;
        const char* name;
    };
    // The order of this table fixes the order of the names in the text; border sides always follow
    // the alignment names.
    static const Name names[] = {
        {wxEXPAND, "EXPAND"},
        {wxALIGN_CENTER_VERTICAL, "ALIGN_CENTER_VERTICAL"},
        {wxALIGN_CENTER_HORIZONTAL, "ALIGN_CENTER_HORIZONTAL"},
        {wxALIGN_RIGHT, "ALIGN_RIGHT"},
        {wxALIGN_BOTTOM, "ALIGN_BOTTOM"},
    };
    std::string text;
    for (const Name& n : names)
        if (flags & n.flag)
            text += std::string(text.empty() ? "" : "|") + n.name;
    // All four border sides collapse to "ALL"; otherwise the sides present are named in the order
    // LEFT, RIGHT, TOP, BOTTOM, as in "ALIGN_CENTER_VERTICAL|LEFT|TOP|BOTTOM".
    const int sides = flags & wxALL;
    if (sides == wxALL)
        text += std::string(text.empty() ? "" : "|") + "ALL";
    else
        for (const Name& n : {Name{wxLEFT, "LEFT"}, Name{wxRIGHT, "RIGHT"}, Name{wxTOP, "TOP"},
                              Name{wxBOTTOM, "BOTTOM"}})
            if (sides & n.flag)
                text += std::string(text.empty() ? "" : "|") + n.name;
    return text.empty() ? "0" : text;
}

// A window as its class name, then its id unless it is wxID_STATIC or wxID_ANY, then its label in
// quotes with line breaks written as \n, so each item stays on one line of the tree.
std::string windowText(wxWindow* w)
{
    std::string text = str(w->GetClassInfo()->GetClassName());
    if (w->GetId() != wxID_STATIC && w->GetId() != wxID_ANY)
        text += " " + std::to_string(w->GetId());
    wxString label = w->GetLabel();
    label.Replace("\n", "\\n");
    if (!label.empty())
        text += " \"" + str(label) + "\"";
    return text;
}

// wxStdDialogButtonSizer derives from wxBoxSizer, so it is tested first; otherwise it would print
// as "horizontal" or "vertical". Any sizer that is not a box sizer prints as "?".
std::string sizerText(wxSizer* s)
{
    if (dynamic_cast<wxStdDialogButtonSizer*>(s))
        return "buttons";
    std::string text;
    if (wxStaticBoxSizer* box = dynamic_cast<wxStaticBoxSizer*>(s))
        text = "box \"" + str(box->GetStaticBox()->GetLabel()) + "\" ";
    wxBoxSizer* boxSizer = dynamic_cast<wxBoxSizer*>(s);
    return text + (!boxSizer ? "?" : boxSizer->GetOrientation() == wxVERTICAL ? "vertical"
                                                                             : "horizontal");
}

// The sizer tree, one item a line: what it holds, its proportion, its
// flags and its border.
void describe(wxSizer* sizer, int depth, std::ostringstream& out)
{
    // Each depth indents two more spaces; the button sizer is not descended into, so the tree does
    // not depend on how the buttons inside it are arranged.
    for (wxSizerItem* item : sizer->GetChildren())
    {
        out << std::string(depth * 2, ' ')
            << (item->IsWindow() ? windowText(item->GetWindow()) : sizerText(item->GetSizer()))
            << " | " << item->GetProportion() << " " << flagNames(item->GetFlag()) << " "
            << item->GetBorder() << "\n";
        if (item->IsSizer() && !dynamic_cast<wxStdDialogButtonSizer*>(item->GetSizer()))
            describe(item->GetSizer(), depth + 1, out);
    }
}

// Each line reads: what the item holds, then its proportion, flags and border; a static box sizer
// prints with its label, and indentation shows nesting.
const char kSizerTree[] =
    "box \"Details\" vertical | 0 EXPAND|ALL 5\n"
    "  vertical | 1 0 5\n"
    "    wxCheckBox 10023 \"&Use defaults\" | 0 ALL 5\n"
    "    wxStaticText \"Cameras will be assigned\\nIP addresses starting from\" | 0 ALL 5\n"
    "    horizontal | 0 ALL 5\n"
    "      wxSpinCtrl 10019 | 0 ALIGN_CENTER_VERTICAL|LEFT|TOP|BOTTOM 5\n"
    "      wxStaticText \".\" | 0 ALIGN_CENTER_VERTICAL|ALL 5\n"
    "      wxSpinCtrl 10020 | 0 ALIGN_CENTER_VERTICAL|TOP|BOTTOM 5\n"
    "      wxStaticText \".\" | 0 ALIGN_CENTER_VERTICAL|ALL 5\n"
    "      wxSpinCtrl 10021 | 0 ALIGN_CENTER_VERTICAL|TOP|BOTTOM 5\n"
    "      wxStaticText \".\" | 0 ALIGN_CENTER_VERTICAL|ALL 5\n"
    "      wxSpinCtrl 10022 | 0 ALIGN_CENTER_VERTICAL|TOP|BOTTOM 5\n"
    "wxGauge 10027 | 0 EXPAND|ALL 5\n"
    "wxStaticText \"Default settings do not need to be \\nchanged. Click \"Apply\" to proceed "
    "\\nwith automatic camera configuration.\" | 0 ALL 5\n"
    "vertical | 1 ALIGN_RIGHT 5\n"
    "  horizontal | 1 ALIGN_CENTER_HORIZONTAL|ALL 5\n"
    "    buttons | 1 ALIGN_CENTER_VERTICAL|ALL 5\n";

TEST_F(DialogTest, LayoutOfTheControls)
{
    open();
    wxWindowList& top = dialog->GetChildren();
    // Everything else must hang off this one panel for the checks below to cover it.
    ASSERT_EQ(top.size(), 1u) << "the panel is the dialog's only child";
    wxPanel* panel = dynamic_cast<wxPanel*>(top.front());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->GetId(), AutoConfDialog::ID_AUTOCONF_PANEL);
    EXPECT_TRUE(panel->HasFlag(wxSUNKEN_BORDER));
    EXPECT_TRUE(panel->HasFlag(wxTAB_TRAVERSAL));

    std::ostringstream tree;
    describe(panel->GetSizer(), 0, tree);
    EXPECT_EQ(tree.str(), kSizerTree);

    // Every control is the panel's, none the box's.
    for (wxWindow* child : panel->GetChildren())
        EXPECT_TRUE(child->GetChildren().empty()) << windowText(child);

    // The path follows the tree: the fourth top-level item ("vertical"), its first item
    // ("horizontal"), then that item's first ("buttons"). size_t(0) picks GetItem's index
    // overload, since a plain 0 could also convert to a pointer.
    wxStdDialogButtonSizer* buttons = dynamic_cast<wxStdDialogButtonSizer*>(
        panel->GetSizer()->GetItem(3)->GetSizer()->GetItem(size_t(0))->GetSizer()->GetItem(
            size_t(0))->GetSizer());
    ASSERT_TRUE(buttons);
    EXPECT_EQ(buttons->GetCancelButton(), button(wxID_CANCEL));
    EXPECT_EQ(buttons->GetApplyButton(), button(wxID_APPLY));
    EXPECT_EQ(buttons->GetAffirmativeButton(), button(wxID_OK));
    EXPECT_EQ(str(button(wxID_CANCEL)->GetLabel()), "&Cancel");
    EXPECT_EQ(str(button(wxID_APPLY)->GetLabel()), "&Apply");
    EXPECT_EQ(str(button(wxID_OK)->GetLabel()), "&OK");
}

// One octet's spin control: its position 1 to 4, its starting value and its minimum.
struct SpinCase
{
    int n;
    int value;
    int min;
};

TEST_F(DialogTest, InitialState)
{
    open();
    EXPECT_EQ(dialog->GetId(), AutoConfDialog::ID_AUTOCONF_DIALOG);
    EXPECT_EQ(dialog->GetTitle(), "Automatic configuration");
    EXPECT_EQ(state(), readyState());
    EXPECT_TRUE(useDefaults()->GetValue());
    EXPECT_TRUE(useDefaults()->IsEnabled());
    // Cancel, not Apply, is the default button.
    EXPECT_EQ(dialog->GetDefaultItem(), button(wxID_CANCEL));

    for (const SpinCase& c : {SpinCase{1, 192, 1}, SpinCase{2, 168, 0}, SpinCase{3, 38, 0},
                              SpinCase{4, 70, 1}})
    {
        wxSpinCtrl* spin = octet(c.n);
        ASSERT_TRUE(spin);
        EXPECT_EQ(spin->GetValue(), c.value) << "octet " << c.n;
        EXPECT_EQ(spin->GetMin(), c.min) << "octet " << c.n;
        EXPECT_EQ(spin->GetMax(), 254) << "octet " << c.n;
        EXPECT_FALSE(spin->IsEnabled()) << "octet " << c.n;
        EXPECT_TRUE(spin->HasFlag(wxSP_ARROW_KEYS)) << "octet " << c.n;
    }

    // The dialog's own controls' events stay in the dialog; the toolkit
    // marks it a dialog besides.
    EXPECT_EQ(dialog->GetExtraStyle() & ~wxTOPLEVEL_EX_DIALOG, wxWS_EX_BLOCK_EVENTS);
}

TEST_F(DialogTest, OpensAtItsFittedSizeCentredOnTheMainWindow)
{
    open();
    const wxSize size = dialog->GetSize();
    // The dialog is built with 400x300, so a different size shows it was fitted to its contents.
    EXPECT_NE(size, wxSize(400, 300));
    EXPECT_EQ(dialog->GetMinSize(), size);
    // The panel, sunken border and all, fills the dialog, and no control
    // gets less than it needs.
    wxWindow* panel = dialog->FindWindow(AutoConfDialog::ID_AUTOCONF_PANEL);
    EXPECT_EQ(dialog->GetClientSize(), panel->GetBestSize());
    EXPECT_EQ(panel->GetClientSize(), panel->GetSizer()->GetMinSize());
    for (wxWindow* child : panel->GetChildren())
    {
        EXPECT_GE(child->GetSize().x, child->GetBestSize().x) << windowText(child);
        EXPECT_GE(child->GetSize().y, child->GetBestSize().y) << windowText(child);
    }

    // The two centres are compared with a tolerance of one pixel, since halving an odd width or
    // height drops the half.
    const wxPoint mine = dialog->GetScreenRect().GetPosition() + size / 2;
    const wxPoint parent = window->GetScreenRect().GetPosition() + window->GetSize() / 2;
    EXPECT_LE(std::abs(mine.x - parent.x), 1) << mine.x << " " << parent.x;
    EXPECT_LE(std::abs(mine.y - parent.y), 1) << mine.y << " " << parent.y;

    // The spin controls of all four octets keep their values within the range.
    octet(3)->SetValue(255);
    // 255 is above octet 3's maximum of 254, and 0 is below octet 4's minimum of 1, so the
    // controls clamp them to 254 and 1.
    octet(4)->SetValue(0);
    EXPECT_EQ(octet(3)->GetValue(), 254);
    EXPECT_EQ(octet(4)->GetValue(), 1);
}

TEST_F(DialogTest, UseDefaultsUnlocksOnlyTheLastTwoOctetsAndKeepsTheirValues)
{
    open();
    // Unchecking enables only octets 3 and 4; the gauge, buttons and text are unchanged, still
    // readyState.
    toggleUseDefaults();
    EXPECT_FALSE(useDefaults()->GetValue());
    EXPECT_FALSE(octet(1)->IsEnabled());
    EXPECT_FALSE(octet(2)->IsEnabled());
    EXPECT_TRUE(octet(3)->IsEnabled());
    EXPECT_TRUE(octet(4)->IsEnabled());
    EXPECT_EQ(state(), readyState());

    // Both values lie within their ranges; rechecking the box must disable all four octets without
    // setting these back to 38 and 70.
    octet(3)->SetValue(0);
    octet(4)->SetValue(200);
    toggleUseDefaults();
    EXPECT_TRUE(useDefaults()->GetValue());
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(octet(n)->IsEnabled()) << "octet " << n;
    EXPECT_EQ(octet(1)->GetValue(), 192);
    EXPECT_EQ(octet(2)->GetValue(), 168);
    EXPECT_EQ(octet(3)->GetValue(), 0);
    EXPECT_EQ(octet(4)->GetValue(), 200);
    EXPECT_EQ(state(), readyState());
}

// A dialog made from its class name alone, then created in a second step, must end up the same as
// one built by the creating constructor.
TEST_F(DialogTest, CreatedByClassNameItHasNoWindowUntilCreate)
{
    wxClassInfo* info = wxClassInfo::FindClass("AutoConfDialog");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->IsKindOf(wxCLASSINFO(wxDialog)));
    EXPECT_STREQ(info->GetBaseClassName1(), wxT("wxDialog"));

    // CreateObject makes the dialog through its default constructor: it has no native window and
    // no controls until Create runs.
    wxObject* object = info->CreateObject();
    AutoConfDialog* made = dynamic_cast<AutoConfDialog*>(object);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetHandle(), nullptr);
    EXPECT_TRUE(made->GetChildren().empty());
    EXPECT_EQ(made->GetClassInfo(), info);

    // Its second phase builds the same dialog as the creating constructor.
    made->Create(window, AutoConfDialog::ID_AUTOCONF_DIALOG, "Automatic configuration",
                 wxDefaultPosition, wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    // Recorded in the fixture so that state() reads this dialog and TearDown destroys it.
    dialog = made;
    EXPECT_NE(made->GetHandle(), nullptr);
    EXPECT_EQ(state(), readyState());
}

// Apply in a dialog whose parent is not the main window, or that has no
// parent, does nothing: it has no cameras to configure.
TEST_F(DialogTest, WithoutTheMainWindowApplyDoesNothing)
{
    // One camera is listed, so Apply would have work if it reached the main window's list.
    listCameras(makeCameras(1));
    wxFrame* frame = new wxFrame(NULL, wxID_ANY, "Not the main window");
    // Kept in others so TearDown destroys the frame.
    others.push_back(frame);

    for (wxWindow* parent : {static_cast<wxWindow*>(frame), static_cast<wxWindow*>(nullptr)})
    {
        SCOPED_TRACE(parent ? "a plain frame as parent" : "no parent");
        open(parent);
        apply();
        EXPECT_EQ(state(), readyState());
        // Each pass opens a new dialog into the same pointer, so the one before is destroyed
        // first.
        closeDialog();
    }
    EXPECT_TRUE(sim.datagrams().empty());
    EXPECT_TRUE(sim.httpRequests().empty());

    // The same camera list with the main window as parent is configured.
    open();
    // The same steps with the main window as parent do send a settings datagram, so the silence
    // above comes from the parent alone.
    apply();
    EXPECT_EQ(state(), doneState(1, "1 camera auto-configured."));
    EXPECT_EQ(settingsDatagrams(sim.datagrams()).size(), 1u);
}

} // namespace
