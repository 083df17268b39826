// The main window as created: its controls, their initial state, the fit
// and the mode switch. Creating the window does not search, so these tests
// need a display but no cameras.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <gtk/gtk.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "camerafinder_p.h"
#include "guitest.h"
#include "mainwindow_fixture.h"

namespace
{

class LayoutTest : public MainWindowTest
{
public:
    // The frame's client area holds the whole main panel: nothing of it is
    // squeezed or cut off.
    void expectTheWholePanelFits()
    {
        const wxSize client = window->GetClientSize();
        const wxSize needed = panel(TarvicTool::ID_MAIN_PANEL)->GetBestSize();
        EXPECT_GE(client.x, needed.x);
        EXPECT_GE(client.y, needed.y);
    }
};

TEST_F(LayoutTest, FitsItsContentAndCannotShrinkBelowIt)
{
    const wxSize size = window->GetSize();
    EXPECT_NE(size, wxSize(640, 500)) << "the requested size must give way to the fitted one";
    EXPECT_EQ(window->GetMinSize(), size);
    expectTheWholePanelFits();
    EXPECT_FALSE(panel(TarvicTool::ID_MANUAL_PANEL)->IsShown());
    EXPECT_EQ(window->GetTitle(), "Tarvic Tool");

    window->SetSize(100, 100);
    pumpEvents();
    EXPECT_GE(window->GetSize().x, size.x);
    EXPECT_GE(window->GetSize().y, size.y);
}

TEST_F(LayoutTest, InitialStateOfTheControls)
{
    wxButton* autoconfAll = findControl<wxButton>(window, TarvicTool::ID_AUTOCONF_ALL);
    wxButton* autoconfNew = findControl<wxButton>(window, TarvicTool::ID_AUTOCONF_NEW);
    ASSERT_TRUE(autoconfAll && autoconfNew);
    EXPECT_EQ(window->GetDefaultItem(), autoconfAll);
    EXPECT_TRUE(autoconfNew->IsShown());
    EXPECT_FALSE(autoconfNew->IsEnabled());

    EXPECT_TRUE(findControl<wxRadioButton>(window, TarvicTool::ID_MODE_AUTOMATIC)->GetValue());
    EXPECT_FALSE(findControl<wxRadioButton>(window, TarvicTool::ID_MODE_MANUAL)->GetValue());
    EXPECT_EQ(list()->GetCount(), 0u);
    EXPECT_EQ(status(), "No cameras found.");

    EXPECT_FALSE(findControl<wxCheckBox>(window, TarvicTool::ID_USE_DHCP)->GetValue());
    for (wxWindowID id : formFields)
    {
        EXPECT_TRUE(field(id)->IsEmpty()) << id;
        EXPECT_TRUE(field(id)->IsEnabled()) << id;
    }
    EXPECT_FALSE(field(TarvicTool::ID_HTTP_PORT)->IsEditable());
    EXPECT_FALSE(field(TarvicTool::ID_MAC_ADDRESS)->IsEditable());

    wxTextCtrl* hint = field(TarvicTool::ID_HINT_TEXT);
    EXPECT_EQ(hint->GetValue(), "Please press \"Auto-configure all\".");
    EXPECT_TRUE(hint->IsMultiLine());
    EXPECT_FALSE(hint->IsEditable());
}

// Every labelled control, by identifier, with its label as the user sees
// it including the mnemonic.
struct Labelled
{
    wxWindowID id;
    const char* label;
};

const Labelled labelled[] = {
    {TarvicTool::ID_MODE_AUTOMATIC, "A&utomatic"},
    {TarvicTool::ID_MODE_MANUAL, "&Manual"},
    {TarvicTool::ID_AUTOCONF_ALL, "Aut&o-configure all"},
    {TarvicTool::ID_AUTOCONF_NEW, "Auto-configure &new"},
    {TarvicTool::ID_SEARCH_AGAIN, "S&earch again"},
    {TarvicTool::ID_USE_DHCP, "Use &DHCP"},
    {wxID_APPLY, "&Apply"},
    {wxID_CLOSE, "&Close"},
};

TEST_F(LayoutTest, LabelsAndMnemonics)
{
    std::set<wxChar> mnemonics;
    for (const Labelled& item : labelled)
    {
        wxControl* control = findControl<wxControl>(window, item.id);
        ASSERT_TRUE(control) << item.label;
        EXPECT_EQ(control->GetLabel(), item.label);
        const wxString label = control->GetLabel();
        const size_t amp = label.find('&');
        ASSERT_NE(amp, wxString::npos) << item.label;
        EXPECT_TRUE(mnemonics.insert(wxTolower(label[amp + 1])).second)
            << "mnemonic of " << item.label << " is used twice";
    }

    // The static texts: box titles, field labels and the count label.
    std::set<wxString> texts;
    wxWindowList all;
    std::vector<wxWindow*> todo{window};
    while (!todo.empty())
    {
        wxWindow* w = todo.back();
        todo.pop_back();
        if (wxStaticText* t = dynamic_cast<wxStaticText*>(w))
            texts.insert(t->GetLabel());
        if (wxStaticBox* b = dynamic_cast<wxStaticBox*>(w))
            texts.insert(b->GetLabel());
        for (wxWindow* child : w->GetChildren())
            todo.push_back(child);
    }
    for (const char* text : {"Discovered cameras", "Configuration mode", "Manual configuration",
                             "Camera name", "IP address", "Subnet mask", "Default gateway",
                             "1st DNS", "2nd DNS", "HTTP port", "MAC", "No cameras found."})
        EXPECT_EQ(texts.count(text), 1u) << text;
}

// Each field, the most it takes, and whether the user may type into it.
struct Limit
{
    wxWindowID id;
    size_t maxLength;  // 0: no limit
};

const Limit limits[] = {
    {TarvicTool::ID_CAMERA_NAME, 18}, {TarvicTool::ID_IP_ADDRESS, 15},
    {TarvicTool::ID_SUBNET_MASK, 15}, {TarvicTool::ID_GATEWAY, 15},
    {TarvicTool::ID_DNS1, 15},        {TarvicTool::ID_DNS2, 15},
    {TarvicTool::ID_HTTP_PORT, 5},    {TarvicTool::ID_MAC_ADDRESS, 0},
};

TEST_F(LayoutTest, FieldLengthLimits)
{
    const size_t typed = 60;
    for (const Limit& limit : limits)
    {
        wxTextCtrl* f = field(limit.id);
        ASSERT_TRUE(f);
        f->SetEditable(true);  // the read-only fields keep their limit too
        for (size_t i = 0; i < typed; ++i)  // one key at a time, as typed
            f->AppendText("9");
        EXPECT_EQ(f->GetValue().length(), limit.maxLength ? limit.maxLength : typed)
            << "field " << limit.id;
    }
}

// The name field holds no more than the 18 bytes a camera keeps, in whole
// characters, however the text comes in: typed one character at a time,
// pasted at once, or replacing a selection.
TEST_F(LayoutTest, TheNameFieldHoldsNoMoreThanACameraKeeps)
{
    const struct
    {
        const char* what;
        const char* held;      // UTF-8
        const char* inserted;  // UTF-8
        bool typed;            // one character at a time, else at once
        const char* result;    // UTF-8
    } cases[] = {
        {"long name pasted", "", "Parking-North-Entrance-Camera-01", false, "Parking-North-Entr"},
        {"long name typed", "", "Parking-North-Entrance-Camera-01", true, "Parking-North-Entr"},
        {"two-byte character past the end", "Parking-North-Ent", "\xC3\xBC", false,
         "Parking-North-Ent"},
        {"one byte still fits", "Parking-North-Ent", "x", false, "Parking-North-Entx"},
        {"umlauts typed", "", "K\xC3\xBC" "che-\xC3\x9C" "berwachung-S\xC3\xBC" "d", true,
         "K\xC3\xBC" "che-\xC3\x9C" "berwachun"},
        {"CJK pasted: six of seven fit",
         "", "\xE7\x9B\xA3\xE8\xA6\x96\xE3\x82\xAB\xE3\x83\xA1\xE3\x83\xA9\xE5\x8C\x97\xE5\x8F\xA3",
         false, "\xE7\x9B\xA3\xE8\xA6\x96\xE3\x82\xAB\xE3\x83\xA1\xE3\x83\xA9\xE5\x8C\x97"},
    };
    wxTextCtrl* name = field(TarvicTool::ID_CAMERA_NAME);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        name->ChangeValue(wxString::FromUTF8(c.held));
        name->SetInsertionPointEnd();
        const wxString inserted = wxString::FromUTF8(c.inserted);
        if (c.typed)
            for (const wxUniChar ch : inserted)
                name->WriteText(wxString(ch));
        else
            name->WriteText(inserted);
        EXPECT_EQ(wxString::FromUTF8(c.result), name->GetValue());
    }

    // Pasted over the whole text, the selection goes first.
    name->ChangeValue("Parking-North-Entr");
    name->SelectAll();
    name->WriteText("Gate 2");
    EXPECT_EQ("Gate 2", name->GetValue());

    // Bytes kept from a name that was not UTF-8 count one byte each.
    const unsigned char bad[] = "Bad-\xFF\xFE-Name-01";  // 14 bytes
    name->ChangeValue(cameraNameFromBytes(bad, sizeof bad - 1));
    name->SetInsertionPointEnd();
    name->WriteText("12345");
    EXPECT_EQ("Bad-\xFF\xFE-Name-011234", cameraNameBytes(name->GetValue()));
}

TEST_F(LayoutTest, ManualModeGrowsTheFrameAndAutomaticKeepsTheSize)
{
    const wxSize automatic = window->GetSize();
    wxPanel* manualPanel = panel(TarvicTool::ID_MANUAL_PANEL);
    field(TarvicTool::ID_CAMERA_NAME)->ChangeValue("kept");

    selectMode(TarvicTool::ID_MODE_MANUAL);
    const wxSize manual = window->GetSize();
    EXPECT_TRUE(manualPanel->IsShown());
    EXPECT_GT(manual.y, automatic.y);
    EXPECT_GE(manual.x, automatic.x);
    EXPECT_EQ(window->GetMinSize(), manual);
    expectTheWholePanelFits();

    selectMode(TarvicTool::ID_MODE_AUTOMATIC);
    EXPECT_FALSE(manualPanel->IsShown());
    EXPECT_EQ(window->GetSize(), manual);
    EXPECT_EQ(window->GetMinSize(), manual);
    expectTheWholePanelFits();
    EXPECT_EQ(field(TarvicTool::ID_CAMERA_NAME)->GetValue(), "kept");
    EXPECT_TRUE(window->settingStateChanged()) << "the edit must still count as not applied";

    // An enlarged frame shrinks back to the fitted size at the next switch.
    window->SetSize(manual.x + 150, manual.y + 150);
    pumpEvents();
    selectMode(TarvicTool::ID_MODE_MANUAL);
    EXPECT_EQ(window->GetSize(), manual);
}

TEST_F(LayoutTest, TheMacFieldShowsAWholeMac)
{
    selectMode(TarvicTool::ID_MODE_MANUAL);
    wxTextCtrl* mac = field(TarvicTool::ID_MAC_ADDRESS);
    ASSERT_TRUE(mac);
    GtkEntry* entry = GTK_ENTRY(mac->GetHandle());

    // Each hexadecimal digit throughout, so that the widest one is among them.
    for (const char digit : std::string("0123456789ABCDEF"))
    {
        const std::string pair(2, digit);
        const std::string text = pair + ":" + pair + ":" + pair + ":" + pair + ":" + pair + ":" + pair;
        mac->ChangeValue(text);
        pumpEvents();

        // What GTK itself lays out, against the room it gives the text.
        GdkRectangle room;
        gtk_entry_get_text_area(entry, &room);
        int width = 0;
        pango_layout_get_pixel_size(gtk_entry_get_layout(entry), &width, nullptr);
        EXPECT_LE(width, room.width) << text << " does not show completely";
    }
}

TEST_F(LayoutTest, ExtraHeightGoesBelowTheBoxes)
{
    const int listHeight = list()->GetSize().y;
    const wxSize size = window->GetSize();
    window->SetSize(size.x + 200, size.y + 200);
    pumpEvents();
    EXPECT_EQ(list()->GetSize().y, listHeight);
}

TEST_F(LayoutTest, CloseButtonAndCloseRequestBothDestroyTheWindow)
{
    field(TarvicTool::ID_CAMERA_NAME)->ChangeValue("edited, not applied");
    sendCommand(findControl<wxButton>(window, wxID_CLOSE), wxEVT_BUTTON);
    pumpEvents();
    EXPECT_EQ(wxTopLevelWindows.Find(window), nullptr);

    window = new TarvicTool(NULL, TarvicTool::ID_MAIN_FRAME, "Tarvic Tool", wxDefaultPosition,
                            wxSize(640, 500), wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU);
    window->Show(true);
    pumpEvents();
    EXPECT_TRUE(window->Close(true));
    pumpEvents();
    EXPECT_EQ(wxTopLevelWindows.Find(window), nullptr);
    window = nullptr;
}

} // namespace
