// "Auto-configure all" in the main window: the dialog it opens, and the
// search that follows however the dialog ends.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "autoconf_fixture.h"
#include "desktop_driver.h"

namespace
{

using LaunchTest = AutoConfTest;

void clickAutoconfAll(TarvicTool* window)
{
    sendCommand(findControl<wxButton>(window, TarvicTool::ID_AUTOCONF_ALL), wxEVT_BUTTON);
}

AutoConfDialog* shownAutoConfDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (AutoConfDialog* found = dynamic_cast<AutoConfDialog*>(w))
            return found;
    return nullptr;
}

bool anyAutoConfDialog()
{
    return shownAutoConfDialog() != nullptr;
}

TEST_F(LaunchTest, AfterOkTheListShowsTheCamerasAsTheyAnswerNow)
{
    listCameras(makeCameras(2));
    std::vector<std::string> before;
    for (const camera_data& cam : window->cameras())
        before.push_back(str(cam.mac) + " " + str(cam.ip));

    wxTEST_DIALOG(clickAutoconfAll(window), ExpectAutoConf([&](AutoConfDialog* shown) {
                      dialog = shown;
                      EXPECT_EQ(shown->GetParent(), window);
                      EXPECT_EQ(shown->GetId(), AutoConfDialog::ID_AUTOCONF_DIALOG);
                      EXPECT_EQ(shown->GetTitle(), "Automatic configuration");
                      const long frame = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;
                      EXPECT_EQ(shown->GetWindowStyleFlag() & frame,
                                wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
                      apply();
                      EXPECT_EQ(state(), doneState(2, "2 cameras auto-configured."));
                      dialog = nullptr;
                      return wxID_OK;
                  }));
    pumpEvents();
    EXPECT_FALSE(anyAutoConfDialog()) << "the dialog is destroyed after it is shown";

    std::vector<std::string> after;
    for (const camera_data& cam : window->cameras())
        after.push_back(str(cam.mac) + " " + str(cam.ip));
    EXPECT_EQ(before, (std::vector<std::string>{"02:7A:C0:00:00:02 10.80.0.2",
                                                "02:7A:C0:00:00:01 10.80.0.1"}));
    EXPECT_EQ(after, (std::vector<std::string>{"02:7A:C0:00:00:02 192.168.38.70",
                                               "02:7A:C0:00:00:01 192.168.38.71"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Camera 2", "Camera 1"}));
    EXPECT_EQ(str(status()), "2 cameras found.");
}

TEST_F(LaunchTest, ClosedWithoutARunTheMainWindowStillSearchesAgain)
{
    // An empty list opens the dialog all the same.
    listCameras({});
    wxTEST_DIALOG(clickAutoconfAll(window), ExpectAutoConf([&](AutoConfDialog*) {
                      // Cameras come while the dialog is open.
                      sim.setCameras(makeCameras(2));
                      return wxID_CANCEL;
                  }));
    pumpEvents();
    EXPECT_FALSE(anyAutoConfDialog());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Camera 2", "Camera 1"}));
    EXPECT_EQ(str(status()), "2 cameras found.");
    EXPECT_TRUE(settingsDatagrams(sim.datagrams()).empty());
    EXPECT_TRUE(sim.httpRequests().empty());
}

// The close box while the run waits for a camera, sent as the X server
// sends it, with the dialog in its real modal loop: the run goes on to the
// last camera with the dialog shown and modal, the main window does not
// search meanwhile, and the close box ends the dialog once the run is over.
TEST_F(LaunchTest, CloseRequestDuringTheRunWaitsForItsEnd)
{
    DesktopDisplay display;
    ASSERT_TRUE(display.ok()) << "no X display: run through netns-run --xvfb";
    std::vector<SimCamera> cams = makeCameras(3);
    // In list order: the first camera holds its frame-rate answer for 2 s,
    // the last refuses the login, which gives a warning box.
    cams[2].httpAnswers = {HttpAnswer::Slow, HttpAnswer::Ok};
    cams[2].httpDelayMs = 2000;
    cams[0].httpAnswers = {HttpAnswer::Status401};
    listCameras(cams);
    const std::vector<SimCamera> listed = inListOrder(cams);
    const std::vector<std::string> ips = addressesFrom("192.168.38.", 70, 3);

    // The user clicks the close box while the first camera holds the run.
    std::atomic<bool> sent{false};
    std::thread user([&] {
        CamsimClient camsim;
        DesktopDisplay own;
        if (!waitFor([&] { return !camsim.httpRequests().empty(); }, std::chrono::seconds(20)))
            return;
        own.requestClose(own.find("Automatic configuration"));
        sent = true;
    });

    RealModalLoops real;
    bool shownThroughout = false;
    std::vector<std::string> listedDuringRun;
    // The run starts inside the dialog's modal loop, as Apply would start it.
    wxTheApp->CallAfter([&] {
        dialog = shownAutoConfDialog();
        ASSERT_TRUE(dialog);
        wxTEST_DIALOG(apply(), ExpectMessageBoxThen(
                                   warningFor("Camera 1", listed[2].mac), "Warning",
                                   wxOK | wxCENTRE, wxID_OK, [&] {
                                       // The close request is handled here at the
                                       // latest, as in the box's own modal loop.
                                       pumpEvents(500);
                                       shownThroughout =
                                           sent && dialog->IsShown() && dialog->IsModal();
                                       for (const camera_data& cam : window->cameras())
                                           listedDuringRun.push_back(str(cam.ip));
                                   }));
        EXPECT_EQ(state(), doneState(3, "3 cameras auto-configured."));
        shownThroughout = shownThroughout && dialog->IsShown() && dialog->IsModal();
        dialog = nullptr;
        display.requestClose(display.find("Automatic configuration"));
    });
    // Should the close box not end the dialog, the test must still end.
    wxTimer watchdog;
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (AutoConfDialog* left = shownAutoConfDialog())
        {
            ADD_FAILURE() << "the close box did not end the dialog after the run";
            left->EndModal(wxID_CANCEL);
        }
    });
    watchdog.StartOnce(30000);
    clickAutoconfAll(window);
    watchdog.Stop();
    user.join();
    pumpEvents();

    EXPECT_TRUE(shownThroughout) << "the close request ended or hid the dialog during the run";
    EXPECT_FALSE(anyAutoConfDialog());
    // Until the dialog ended, the main window listed the old addresses.
    EXPECT_EQ(listedDuringRun,
              (std::vector<std::string>{listed[0].ip, listed[1].ip, listed[2].ip}));
    const std::vector<SimDatagram> settings = settingsDatagrams(sim.datagrams());
    ASSERT_EQ(settings.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bytesOf(settings[i]), runSettingsFor(listed[i], ips[i])) << "camera " << i;
    std::vector<std::string> requests = adjustmentsOf(listed, ips);
    requests.pop_back();  // no time request after the refused login
    requests.back() += " 401";
    EXPECT_EQ(camerasInLog(sim.httpRequests()), requests);
    // The search after the dialog lists the cameras at their new addresses.
    std::vector<std::string> listedNow;
    for (const camera_data& cam : window->cameras())
        listedNow.push_back(str(cam.ip));
    EXPECT_EQ(listedNow, ips);
}

std::vector<std::string> addressesOf(const camera_set& cams)
{
    std::vector<std::string> ips;
    for (const camera_data& cam : cams)
        ips.push_back(str(cam.ip));
    return ips;
}

// Whatever reaches the main window while the run waits (here while a
// camera's warning box is open) is refused: Search again, Auto-configure
// all, Apply of a valid form, Close and a close request. A close request
// that cannot be refused is carried out once the dialog has ended, in place
// of the search that would follow it.
TEST_F(LaunchTest, DuringTheRunTheMainWindowRefusesEveryRequest)
{
    std::vector<SimCamera> cams = makeCameras(3);
    cams[1].httpAnswers = {HttpAnswer::Status401};  // the second in list order too
    listCameras(cams);
    const std::vector<SimCamera> listed = inListOrder(cams);
    const std::vector<std::string> ips = addressesFrom("192.168.38.", 70, 3);
    const std::vector<std::string> before = addressesOf(window->cameras());
    // A form that Apply would send.
    field(TarvicTool::ID_CAMERA_NAME)->SetValue("Tor");
    field(TarvicTool::ID_IP_ADDRESS)->SetValue("10.80.0.9");
    field(TarvicTool::ID_MAC_ADDRESS)->SetValue(listed[0].mac);
    field(TarvicTool::ID_SUBNET_MASK)->SetValue("255.255.255.0");
    field(TarvicTool::ID_GATEWAY)->SetValue("0.0.0.0");

    bool closed = true;
    wxTEST_DIALOG(
        clickAutoconfAll(window), ExpectAutoConf([&](AutoConfDialog* shown) {
            dialog = shown;
            wxTEST_DIALOG(apply(), ExpectMessageBoxThen(
                                       warningFor("Camera 2", listed[1].mac), "Warning",
                                       wxOK | wxCENTRE, wxID_OK, [&] {
                                           for (wxWindowID id :
                                                {int(TarvicTool::ID_SEARCH_AGAIN),
                                                 int(TarvicTool::ID_AUTOCONF_ALL), int(wxID_APPLY),
                                                 int(wxID_CLOSE)})
                                               sendCommand(findControl<wxButton>(window, id),
                                                           wxEVT_BUTTON);
                                           closed = window->Close();
                                           window->Close(true);
                                           pumpEvents();
                                           EXPECT_FALSE(
                                               wxTheApp->IsScheduledForDestruction(window));
                                       }));
            EXPECT_EQ(state(), doneState(3, "3 cameras auto-configured."));
            dialog = nullptr;
            return wxID_OK;
        }));
    EXPECT_FALSE(closed) << "the close request was not refused";
    // Nothing but the run reached the cameras, and the list was not searched.
    std::vector<std::string> requests = adjustmentsOf(listed, ips);
    requests.erase(requests.begin() + 3);  // no time request after the refused login
    requests[2] += " 401";
    EXPECT_EQ(camerasInLog(sim.httpRequests()), requests);
    const std::vector<SimDatagram> settings = settingsDatagrams(sim.datagrams());
    ASSERT_EQ(settings.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bytesOf(settings[i]), runSettingsFor(listed[i], ips[i])) << "camera " << i;
    EXPECT_EQ(addressesOf(window->cameras()), before);
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(window))
        << "the close that could not be refused was lost";
    // The toolkit deletes the window.
    window = nullptr;
    pumpEvents();
    EXPECT_FALSE(anyAutoConfDialog());
}

} // namespace
