// The manual-configuration form against the simulated cameras: loading a
// camera, the question about edits not applied, Apply and its datagram,
// DHCP, and the refusal of an invalid subnet mask.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>

#include "camerafinder_p.h"
#include "mainwindow_fixture.h"
#include "sim_record.h"

namespace
{

const wxString question =
    "Apply settings? If you choose `No', new settings for this camera will be forgotten.";

class FormTest : public CamsimWindowTest
{
public:
    // Puts `count` default cameras into the simulator and searches. Their
    // rows run from "Camera <count>" (row 0) down to "Camera 1".
    void startWith(const std::vector<SimCamera>& cams)
    {
        sim.setCameras(cams);
        searchAgain();
        sim.clearLog();
    }

    // The user clicks a row.
    void select(int row)
    {
        list()->SetSelection(row);
        sendCommand(list(), wxEVT_LISTBOX, row);
        pumpEvents();
    }

    wxCheckBox* dhcp() { return findControl<wxCheckBox>(window, TarvicTool::ID_USE_DHCP); }

    void setDhcp(bool on)
    {
        dhcp()->SetValue(on);
        sendCommand(dhcp(), wxEVT_CHECKBOX, on);
    }

    void apply()
    {
        sendCommand(findControl<wxButton>(window, wxID_APPLY), wxEVT_BUTTON);
        pumpEvents();
    }

    void set(wxWindowID id, const wxString& value) { field(id)->ChangeValue(value); }
    wxString get(wxWindowID id) { return field(id)->GetValue(); }

    // The settings datagrams the simulator received since its log was cleared.
    std::vector<std::vector<uint8_t>> settingsSent()
    {
        std::vector<std::vector<uint8_t>> sent;
        for (const SimDatagram& d : sim.datagrams())
            if (d.bytes.size() > 6 && std::memcmp(d.bytes.data(), "PCEdit", 6) == 0 &&
                d.bytes[6] == 1)
                sent.push_back(d.bytes);
        return sent;
    }

    // The datagram that carries this record.
    static std::vector<uint8_t> datagramOf(const camera_data& cam)
    {
        tarvic_new_settings settings;
        std::memset(&settings, 0, sizeof settings);
        cameraDataToTarvicSettings(&settings, cam);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&settings);
        return std::vector<uint8_t>(bytes, bytes + sizeof settings);
    }
};

TEST_F(FormTest, SelectingARowLoadsThatCameraIntoTheForm)
{
    std::vector<SimCamera> cams = makeCameras(3);
    SimCamera& door = cams[1];  // row 1
    door.name = "Door";
    door.netmask = "255.255.255.0";
    door.gateway = "10.80.0.254";
    door.httpPort = "8080";
    door.dns1 = "10.80.255.7";
    door.dns2 = "10.80.255.8";
    door.dhcp = true;
    startWith(cams);

    select(1);
    const std::pair<wxWindowID, std::string> expected[] = {
        {TarvicTool::ID_CAMERA_NAME, "Door"},           {TarvicTool::ID_IP_ADDRESS, door.ip},
        {TarvicTool::ID_SUBNET_MASK, "255.255.255.0"},  {TarvicTool::ID_GATEWAY, "10.80.0.254"},
        {TarvicTool::ID_DNS1, "10.80.255.7"},           {TarvicTool::ID_DNS2, "10.80.255.8"},
        {TarvicTool::ID_HTTP_PORT, "8080"},             {TarvicTool::ID_MAC_ADDRESS, door.mac},
    };
    for (const auto& e : expected)
        EXPECT_EQ(str(get(e.first)), e.second) << "field " << e.first;
    EXPECT_TRUE(dhcp()->GetValue());

    // DHCP on: the address fields are disabled, the DNS fields are not.
    for (wxWindowID id : {TarvicTool::ID_IP_ADDRESS, TarvicTool::ID_SUBNET_MASK, TarvicTool::ID_GATEWAY})
        EXPECT_FALSE(field(id)->IsEnabled()) << id;
    for (wxWindowID id : {TarvicTool::ID_CAMERA_NAME, TarvicTool::ID_DNS1, TarvicTool::ID_DNS2})
        EXPECT_TRUE(field(id)->IsEnabled()) << id;

    // Just loaded, so clean: the next row loads without a question.
    select(0);
    EXPECT_EQ(get(TarvicTool::ID_CAMERA_NAME), "Camera 3");
    EXPECT_FALSE(dhcp()->GetValue());
    EXPECT_TRUE(field(TarvicTool::ID_IP_ADDRESS)->IsEnabled());
}

TEST_F(FormTest, EditedFormAsksBeforeAnotherCameraIsLoaded)
{
    // Yes applies the edits first; No, and closing the box any other way,
    // forget them.
    for (int answer : {wxID_YES, wxID_NO, wxID_CANCEL})
    {
        SCOPED_TRACE(answer == wxID_YES ? "Yes" : answer == wxID_NO ? "No" : "Cancel");
        const std::vector<SimCamera> cams = makeCameras(3);
        startWith(cams);
        select(0);
        set(TarvicTool::ID_CAMERA_NAME, "Porch");
        set(TarvicTool::ID_GATEWAY, "10.80.0.1");
        camera_data edited = recordOf(cams[2]);
        edited.name = "Porch";
        edited.gateway = "10.80.0.1";

        wxTEST_DIALOG(select(1), ExpectMessageBox(question, "Porch", wxYES_NO, answer));

        const std::vector<std::vector<uint8_t>> sent = settingsSent();
        if (answer == wxID_YES)
        {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], datagramOf(edited));
            // The list comes from the new search, in which the camera has
            // taken its new name; row 1 is loaded from that search.
            EXPECT_EQ(rows(), (std::vector<std::string>{"Porch", "Camera 2", "Camera 1"}));
        }
        else
        {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_EQ(get(TarvicTool::ID_CAMERA_NAME), "Camera 2");
        EXPECT_EQ(str(get(TarvicTool::ID_GATEWAY)), cams[1].gateway);
        EXPECT_FALSE(window->settingStateChanged());
    }
}

TEST_F(FormTest, AfterYesAPositionTheNewSearchNoLongerHasLoadsNothing)
{
    std::vector<SimCamera> cams = makeCameras(2);
    startWith(cams);
    select(1);
    set(TarvicTool::ID_CAMERA_NAME, "Last");
    cams.pop_back();  // camera 2 (row 0) no longer answers
    sim.setCameras(cams);

    wxTEST_DIALOG(select(1), ExpectMessageBox(question, "Last", wxYES_NO, wxID_YES));
    EXPECT_EQ(settingsSent().size(), 1u);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Last"}));
    EXPECT_EQ(list()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(get(TarvicTool::ID_CAMERA_NAME), "Last");
    EXPECT_FALSE(window->settingStateChanged());
}

// Apply sends the form as it stands, whatever the list shows.
struct ApplyCase
{
    const char* what;
    unsigned cameras;
    std::function<void(FormTest*)> prepare;
    std::function<camera_data()> expected;
};

TEST_F(FormTest, ApplySendsTheFormSearchesAgainAndTakesTheFormAsClean)
{
    const SimCamera cam2 = makeCameras(2)[1];
    const ApplyCase cases[] = {
        {"no row selected", 2,
         [](FormTest* t) {
             t->select(0);
             t->searchAgain();  // leaves no row selected
             t->set(TarvicTool::ID_IP_ADDRESS, "10.80.0.77");
         },
         [&] {
             camera_data c = recordOf(cam2);
             c.ip = "10.80.0.77";
             return c;
         }},
        {"DHCP on", 2,
         [](FormTest* t) {
             t->select(0);
             t->setDhcp(true);  // the disabled fields are sent as they stand
         },
         [&] {
             camera_data c = recordOf(cam2);
             c.dhcp = true;
             return c;
         }},
        {"no camera found", 0,
         [](FormTest* t) {
             for (wxWindowID id : formFields)
                 t->set(id, "");
             t->setDhcp(false);
             t->set(TarvicTool::ID_CAMERA_NAME, "New");
             t->set(TarvicTool::ID_IP_ADDRESS, "10.80.0.50");
             t->set(TarvicTool::ID_SUBNET_MASK, "255.255.0.0");
             t->set(TarvicTool::ID_MAC_ADDRESS, "02:7A:C0:00:00:09");
         },
         [] {
             camera_data c;
             c.name = "New";
             c.ip = "10.80.0.50";
             c.netmask = "255.255.0.0";
             c.mac = "02:7A:C0:00:00:09";
             c.dhcp = false;
             return c;
         }},
    };
    for (const ApplyCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        startWith(makeCameras(c.cameras));
        c.prepare(this);
        sim.clearLog();
        const wxString form = window->stateStr();

        apply();
        const std::vector<std::vector<uint8_t>> sent = settingsSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], datagramOf(c.expected()));
        EXPECT_EQ(list()->GetCount(), window->cameras().size());
        EXPECT_EQ(list()->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(window->stateStr(), form) << "the form is not reloaded";
        EXPECT_FALSE(window->settingStateChanged());
    }
}

TEST_F(FormTest, OnlyIndexesFromZeroTo1000AreProcessed)
{
    // Row 0 is camera 1001, row 1000 camera 1.
    startWith(makeCameras(1001));
    ASSERT_EQ(list()->GetCount(), 1001u);
    select(0);
    const wxString loaded = window->stateStr();

    for (int index : {-1, 1001})
    {
        const std::vector<std::string> trace =
            traceOf([&] { sendCommand(list(), wxEVT_LISTBOX, index); });
        EXPECT_TRUE(linesWith(trace, "w: ").empty()) << index;
        EXPECT_EQ(window->stateStr(), loaded) << index;
    }

    const std::vector<std::string> trace = traceOf([&] { select(1000); });
    EXPECT_EQ(linesWith(trace, "w: ").size(), 1u);
    EXPECT_EQ(get(TarvicTool::ID_CAMERA_NAME), "Camera 1");
}

TEST_F(FormTest, FingerprintIsTheFieldsRunTogether)
{
    set(TarvicTool::ID_CAMERA_NAME, "Door");
    set(TarvicTool::ID_IP_ADDRESS, "10.0.0.5");
    EXPECT_EQ(window->stateStr(), "0Door10.0.0.5");

    const char* order[] = {"n", "i", "m", "k", "g", "p", "d", "e"};
    for (size_t i = 0; i < 8; ++i)
        set(formFields[i], order[i]);
    setDhcp(true);
    EXPECT_EQ(window->stateStr(), "1nimkgpde");
}

// An edit, and whether selecting another camera afterwards asks about it.
struct EditCase
{
    const char* what;
    std::function<void(FormTest*)> edit;
    bool asks;
};

TEST_F(FormTest, OnlyARealChangeOfTheFingerprintIsAnEdit)
{
    // Row 0 is "Camera 3" at 10.80.0.3.
    const EditCase cases[] = {
        {"a character moved across two fields",
         [](FormTest* t) {
             t->set(TarvicTool::ID_CAMERA_NAME, "Camera 31");
             t->set(TarvicTool::ID_IP_ADDRESS, "0.80.0.3");
         },
         false},
        {"DHCP on and off again",
         [](FormTest* t) {
             t->setDhcp(true);
             t->setDhcp(false);
         },
         false},
        {"typed and restored",
         [](FormTest* t) {
             t->set(TarvicTool::ID_DNS1, "1.2.3.4");
             t->set(TarvicTool::ID_DNS1, "10.80.255.1");
         },
         false},
        {"a letter's case", [](FormTest* t) { t->set(TarvicTool::ID_CAMERA_NAME, "camera 3"); }, true},
        {"DHCP on", [](FormTest* t) { t->setDhcp(true); }, true},
        {"a DNS server", [](FormTest* t) { t->set(TarvicTool::ID_DNS2, ""); }, true},
    };
    startWith(makeCameras(3));
    for (const EditCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        select(0);
        const wxString saved = window->stateStr();
        c.edit(this);
        const wxString current = window->stateStr();

        std::vector<std::string> trace;
        if (c.asks)
        {
            wxTEST_DIALOG(trace = traceOf([&] { select(1); }),
                          ExpectMessageBox(question, get(TarvicTool::ID_CAMERA_NAME), wxYES_NO,
                                           wxID_NO));
        }
        else
        {
            trace = traceOf([&] { select(1); });  // a question here fails the test
        }

        EXPECT_EQ(linesWith(trace, "w: "), std::vector<std::string>{"w: " + str(saved)});
        EXPECT_EQ(linesWith(trace, "u: "), std::vector<std::string>{"u: " + str(current)});
        EXPECT_EQ(get(TarvicTool::ID_CAMERA_NAME), "Camera 2");
    }
    EXPECT_TRUE(settingsSent().empty());
}

TEST_F(FormTest, InvalidSubnetMaskIsRefusedAndNothingIsSent)
{
    startWith(makeCameras(2));
    for (const char* mask : {"", "0.255.255.0", "254.255.255.0"})
    {
        SCOPED_TRACE(mask);
        select(0);
        set(TarvicTool::ID_SUBNET_MASK, mask);
        sim.clearLog();
        const wxString refusal = wxString::Format(
            "The settings were not sent: the subnet mask \"%s\" is invalid.\n"
            "Its first number must be 255.",
            mask);

        wxTEST_DIALOG(apply(), ExpectMessageBox(refusal, "Invalid subnet mask", wxOK | wxCENTRE, wxID_OK));
        EXPECT_TRUE(sim.datagrams().empty()) << "neither settings nor a search";
        EXPECT_TRUE(window->settingStateChanged()) << "the edits stay unsaved";

        // Yes to the question runs the same Apply: the edits stay in the
        // form instead of the other camera.
        wxTEST_DIALOG(select(1), ExpectMessageBox(question, "Camera 2", wxYES_NO, wxID_YES),
                      ExpectMessageBox(refusal, "Invalid subnet mask", wxOK | wxCENTRE, wxID_OK));
        EXPECT_TRUE(sim.datagrams().empty());
        EXPECT_EQ(get(TarvicTool::ID_SUBNET_MASK), mask);
        EXPECT_EQ(get(TarvicTool::ID_CAMERA_NAME), "Camera 2");
        EXPECT_EQ(list()->GetSelection(), wxNOT_FOUND);

        // Put the form back to a clean camera for the next mask.
        set(TarvicTool::ID_SUBNET_MASK, "255.255.0.0");
        window->storeSettingState();
    }
}

TEST_F(FormTest, InvalidMaskWithDhcpOnSaysHowToCorrectIt)
{
    // While DHCP is on the mask field is disabled: the box says how to get
    // at it.
    startWith(makeCameras(1));
    select(0);
    set(TarvicTool::ID_SUBNET_MASK, "0.0.0.0");
    setDhcp(true);
    sim.clearLog();

    const wxString refusal =
        "The settings were not sent: the subnet mask \"0.0.0.0\" is invalid.\n"
        "To correct it, uncheck \"Use DHCP\", enter a mask whose first number is 255, then "
        "check \"Use DHCP\" again.";
    wxTEST_DIALOG(apply(), ExpectMessageBox(refusal, "Invalid subnet mask", wxOK | wxCENTRE, wxID_OK));
    EXPECT_TRUE(sim.datagrams().empty());
    EXPECT_TRUE(window->settingStateChanged());
}

// The box that refuses the text of an address field.
wxString addressRefusal(const wxString& label, const wxString& text)
{
    const bool optional = label != "IP address";
    wxString message =
        wxString(text).Strip(wxString::both).empty()
            ? "The settings were not sent: the field \"" + label + "\" is empty."
            : "The settings were not sent: the field \"" + label + "\" holds \"" + text +
                  "\", which is not an address.";
    message << "\nEnter four numbers from 0 to 255 separated by dots, such as 192.168.1.20"
            << (optional ? ", or leave the field empty." : ".");
    return message;
}

// A text in an address field, with DHCP on or off, and whether Apply sends
// it; a sent text goes out as `sentAs`.
struct AddressCase
{
    wxWindowID id;
    const char* label;
    const char* text;
    bool dhcp;
    const char* sentAs;  // null: refused
};

TEST_F(FormTest, AnAddressFieldThatHoldsNoAddressIsRefused)
{
    const wxWindowID ip = TarvicTool::ID_IP_ADDRESS, gw = TarvicTool::ID_GATEWAY,
                     dns1 = TarvicTool::ID_DNS1, dns2 = TarvicTool::ID_DNS2;
    const AddressCase cases[] = {
        // Texts that the datagram's conversion would turn into another
        // address than the one typed.
        {ip, "IP address", "192.168.1.300", false, nullptr},
        {ip, "IP address", "256.1.2.3", false, nullptr},
        {ip, "IP address", "10.0.0", false, nullptr},
        {ip, "IP address", "1.2.3.4x", false, nullptr},
        {ip, "IP address", "", false, nullptr},
        {ip, "IP address", "  ", false, nullptr},
        {ip, "IP address", "1.2.3.4.5", false, nullptr},
        {ip, "IP address", "1..3.4", false, nullptr},
        {ip, "IP address", ".1.2.3", false, nullptr},
        {ip, "IP address", "+1.2.3.4", false, nullptr},
        {ip, "IP address", "1.2.3.-4", false, nullptr},
        {ip, "IP address", "1. 2.3.4", false, nullptr},
        {ip, "IP address", "1.2.3.4 5", false, nullptr},
        {ip, "IP address", "99999999999.1", false, nullptr},
        {gw, "Default gateway", "10.80.0.300", false, nullptr},
        {gw, "Default gateway", "gateway", false, nullptr},
        {dns1, "1st DNS", "8.8.8", false, nullptr},
        {dns2, "2nd DNS", "8.8.8.8.", false, nullptr},
        // The DNS fields stay in use with DHCP on.
        {dns1, "1st DNS", "256.0.0.1", true, nullptr},
        // Sound addresses, blanks around them, and leading zeros, which
        // the datagram reads as decimal.
        {ip, "IP address", "0.0.0.0", false, "0.0.0.0"},
        {ip, "IP address", "255.255.255.255", false, "255.255.255.255"},
        {ip, "IP address", " 10.80.0.9\t", false, "10.80.0.9"},
        {ip, "IP address", "010.080.000.009", false, "10.80.0.9"},
        // No gateway and no DNS server: zeros, as none.
        {gw, "Default gateway", "", false, "0.0.0.0"},
        {dns1, "1st DNS", "", false, "0.0.0.0"},
        {dns2, "2nd DNS", " ", false, "0.0.0.0"},
        // With DHCP on the fields it disables are not checked.
        {ip, "IP address", "192.168.1.300", true, "192.168.1.300"},
        {gw, "Default gateway", "", true, ""},
    };
    const std::vector<SimCamera> cams = makeCameras(2);
    startWith(cams);
    for (const AddressCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.label) + " \"" + c.text + "\"" + (c.dhcp ? ", DHCP on" : ""));
        select(0);
        set(c.id, c.text);
        setDhcp(c.dhcp);
        camera_data expected = recordOf(cams[1]);
        window->fillCameraData(&expected);
        sim.clearLog();

        if (!c.sentAs)
        {
            wxTEST_DIALOG(apply(), ExpectMessageBox(addressRefusal(c.label, c.text),
                                                    "Invalid address", wxOK | wxCENTRE, wxID_OK));
            EXPECT_TRUE(sim.datagrams().empty()) << "neither settings nor a search";
            EXPECT_EQ(get(c.id), c.text);
            EXPECT_TRUE(window->settingStateChanged()) << "the edit stays unsaved";
            window->storeSettingState();  // so that the next row loads without a question
        }
        else
        {
            apply();
            const std::vector<std::vector<uint8_t>> sent = settingsSent();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], datagramOf(expected));
            camera_data asTyped = expected;
            (c.id == ip ? asTyped.ip : c.id == gw ? asTyped.gateway
                                    : c.id == dns1 ? asTyped.dns1 : asTyped.dns2) = c.sentAs;
            EXPECT_EQ(sent[0], datagramOf(asTyped));
            startWith(cams);  // the camera back as it was
        }
    }
}

} // namespace
