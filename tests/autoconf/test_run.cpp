// The run behind Apply against simulated cameras: the settings datagrams
// and HTTP requests each camera gets, in list order, the warning for a
// camera whose adjustments fail, the gauge and the summary, and the
// refusal of a start address too high for the number of cameras.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "autoconf_fixture.h"
#include "scoped_env.h"

namespace
{

using RunTest = AutoConfTest;

TEST_F(RunTest, ThreeCamerasWithTheDefaultStartAddress)
{
    // The camera login setting is both user and password.
    ScopedEnv login("TARVICTOOL_CAMERA_LOGIN", "geheim");
    std::vector<SimCamera> cams = makeCameras(3);
    cams[0].name = "Hof";
    cams[2].dns1 = "9.9.9.9";
    for (SimCamera& cam : cams)
        cam.httpUser = cam.httpPassword = "geheim";
    listCameras(cams);
    const std::vector<SimCamera> listed = inListOrder(cams);
    const std::vector<std::string> ips = addressesFrom("192.168.38.", 70, 3);

    open();
    apply();

    expectRun(sim, listed, ips);
    const std::vector<SimDatagram> settings = settingsDatagrams(sim.datagrams());
    const std::vector<SimHttpRequest> http = sim.httpRequests();
    ASSERT_EQ(settings.size(), 3u);
    ASSERT_EQ(http.size(), 6u);
    for (const SimHttpRequest& r : http)
        EXPECT_EQ(r.credentials, "geheim:geheim");

    // Each camera is addressed, then adjusted, then given half a second
    // before the next one is addressed.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_LT(settings[i].ms, http[2 * i].ms) << "camera " << i;
        if (i > 0)
        {
            EXPECT_GE(settings[i].ms, http[2 * i - 1].ms + 499) << "camera " << i;
        }
    }

    EXPECT_EQ(state(), doneState(3, "3 cameras auto-configured."));

    // The cameras took their addresses; the main window still lists the
    // old ones until it searches again.
    std::vector<std::string> taken;
    for (const SimCamera& cam : inListOrder(sim.cameras()))
        taken.push_back(cam.ip);
    EXPECT_EQ(taken, ips);
    for (const camera_data& cam : window->cameras())
        EXPECT_EQ(str(cam.ip).compare(0, 6, "10.80."), 0) << str(cam.ip);
}

TEST_F(RunTest, ACameraThatRefusesTheLoginIsWarnedAboutAndTheRunGoesOn)
{
    std::vector<SimCamera> cams = makeCameras(3);
    cams[1].httpAnswers = {HttpAnswer::Status401};  // the second in list order too
    listCameras(cams);
    const std::vector<SimCamera> listed = inListOrder(cams);
    ASSERT_EQ(listed[1].mac, cams[1].mac);

    open();
    DialogState during = readyState();
    wxTEST_DIALOG(apply(), ExpectMessageBoxThen(warningFor("Camera 2", "02:7A:C0:00:00:02"),
                                                "Warning", wxOK | wxCENTRE, wxID_OK, [&] {
                                                    during = state();
                                                    // Too late for this run.
                                                    octet(4)->SetValue(100);
                                                }));

    // The box comes before the camera's step on the gauge.
    EXPECT_EQ(during, runningState(3, 1));
    EXPECT_EQ(state(), doneState(3, "3 cameras auto-configured."));

    const std::vector<std::string> ips = addressesFrom("192.168.38.", 70, 3);
    const std::vector<SimDatagram> settings = settingsDatagrams(sim.datagrams());
    ASSERT_EQ(settings.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bytesOf(settings[i]), runSettingsFor(listed[i], ips[i])) << "camera " << i;

    // No time zone for the camera whose frame rate was refused.
    std::vector<std::string> expected = adjustmentsOf(listed, ips);
    expected[2] += " 401";
    expected.erase(expected.begin() + 3);
    EXPECT_EQ(camerasInLog(sim.httpRequests()), expected);
}

struct SummaryCase
{
    unsigned cameras;
    const char* summary;
};

TEST_F(RunTest, SummaryCountsTheCamerasOfTheList)
{
    for (const SummaryCase& c : {SummaryCase{0, "0 cameras auto-configured."},
                                 SummaryCase{1, "1 camera auto-configured."}})
    {
        SCOPED_TRACE(c.summary);
        listCameras(makeCameras(c.cameras));
        open();
        const auto start = std::chrono::steady_clock::now();
        apply();
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_EQ(state(), doneState(c.cameras, c.summary));
        EXPECT_EQ(settingsDatagrams(sim.datagrams()).size(), c.cameras);
        EXPECT_EQ(sim.httpRequests().size(), 2 * c.cameras);
        if (c.cameras == 0)
        {
            // Nothing sent at all, not even a search, and no pause.
            EXPECT_TRUE(sim.datagrams().empty());
            EXPECT_LT(took, std::chrono::milliseconds(450));
        }
        closeDialog();
    }
}

TEST_F(RunTest, EditedOctetsAreUsedAfterUseDefaultsIsSetAgain)
{
    const std::vector<SimCamera> cams = makeCameras(2);
    listCameras(cams);
    const std::vector<SimCamera> listed = inListOrder(cams);

    open();
    toggleUseDefaults();
    octet(3)->SetValue(0);
    octet(4)->SetValue(253);  // the last camera gets 254, the highest host number
    toggleUseDefaults();
    EXPECT_TRUE(useDefaults()->GetValue());
    apply();

    expectRun(sim, listed, {"192.168.0.253", "192.168.0.254"});
    EXPECT_EQ(state(), doneState(2, "2 cameras auto-configured."));
}

struct RefusalCase
{
    unsigned cameras;
    int start;
    bool useDefaults;  // checked again after the start was changed
    const char* message;
};

const RefusalCase refusals[] = {
    {3, 253, false,
     "3 cameras need addresses, but the start host number 253 is too high: host numbers end at "
     "254.\nChoose a start host number of 252 or lower."},
    // The start host number cannot be changed while "Use defaults" is checked.
    {3, 253, true,
     "3 cameras need addresses, but the start host number 253 is too high: host numbers end at "
     "254.\nUncheck \"Use defaults\", then choose a start host number of 252 or lower."},
    {255, 1, false,
     "255 cameras need addresses, but the start host number 1 is too high: host numbers end at "
     "254.\nThere are more cameras than host numbers."},
};

TEST_F(RunTest, StartTooHighForTheCamerasIsRefusedBeforeAnythingIsSent)
{
    for (const RefusalCase& c : refusals)
    {
        SCOPED_TRACE(c.message);
        listCameras(makeCameras(c.cameras));
        open();
        toggleUseDefaults();
        octet(4)->SetValue(c.start);
        if (c.useDefaults)
            toggleUseDefaults();
        wxTEST_DIALOG(apply(), ExpectMessageBox(c.message, "Start address too high",
                                                wxOK | wxCENTRE, wxID_OK));
        EXPECT_EQ(state(), readyState());
        EXPECT_EQ(octet(4)->IsEnabled(), !c.useDefaults);
        EXPECT_TRUE(sim.datagrams().empty());
        EXPECT_TRUE(sim.httpRequests().empty());
        closeDialog();
    }
}

TEST_F(RunTest, AfterARefusalALowerStartRuns)
{
    const std::vector<SimCamera> cams = makeCameras(3);
    listCameras(cams);
    open();
    toggleUseDefaults();
    octet(4)->SetValue(253);
    wxTEST_DIALOG(apply(), wxExpectModal<wxMessageDialog>(wxOK));

    octet(4)->SetValue(252);
    apply();
    expectRun(sim, inListOrder(cams), addressesFrom("192.168.38.", 252, 3));
    EXPECT_EQ(state(), doneState(3, "3 cameras auto-configured."));
}

// The run locks the start address it read, and ends with OK as the
// default button. A field that "Use defaults" locks again after an invalid
// entry is named with the way to reach it.
TEST_F(RunTest, TheRunLocksTheStartAddressAndEndsWithOkAsTheDefault)
{
    std::vector<SimCamera> cams = makeCameras(2);
    cams[0].httpAnswers = {HttpAnswer::Status401};  // the last in list order
    listCameras(cams);
    open();
    toggleUseDefaults();
    // As typed: the toolkit's SetValue would make a number of it.
    gtk_entry_set_text(GTK_ENTRY(octet(4)->GetHandle()), "7x");
    toggleUseDefaults();
    wxTEST_DIALOG(apply(), ExpectMessageBox("The fourth number of the start address (the first "
                                            "camera's host number) must be a whole number from 1 "
                                            "to 254.\nUncheck \"Use defaults\" to correct it.",
                                            "Invalid start address", wxOK | wxCENTRE, wxID_OK));
    EXPECT_TRUE(sim.datagrams().empty());

    toggleUseDefaults();
    octet(4)->SetValue("80");
    const auto enabledControls = [&] {
        std::vector<bool> enabled{useDefaults()->IsEnabled()};
        for (int n = 1; n <= 4; ++n)
            enabled.push_back(octet(n)->IsEnabled());
        return enabled;
    };
    EXPECT_EQ(enabledControls(), (std::vector<bool>{true, false, false, true, true}));
    std::vector<bool> during;
    wxTEST_DIALOG(apply(), ExpectMessageBoxThen(warningFor("Camera 1", cams[0].mac), "Warning",
                                                wxOK | wxCENTRE, wxID_OK,
                                                [&] { during = enabledControls(); }));
    EXPECT_EQ(during, std::vector<bool>(5, false));
    EXPECT_EQ(enabledControls(), std::vector<bool>(5, false));
    EXPECT_EQ(state(), doneState(2, "2 cameras auto-configured."));
    EXPECT_EQ(dialog->GetDefaultItem(), button(wxID_OK));
    EXPECT_EQ(settingsDatagrams(sim.datagrams()).size(), 2u);
}

} // namespace
