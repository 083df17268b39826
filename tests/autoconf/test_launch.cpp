// "Auto-configure all" in the main window: the dialog it opens, and the
// search that follows however the dialog ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/toplevel.h>

#include "autoconf_fixture.h"

namespace
{

using LaunchTest = AutoConfTest;

void clickAutoconfAll(TarvicTool* window)
{
    sendCommand(findControl<wxButton>(window, TarvicTool::ID_AUTOCONF_ALL), wxEVT_BUTTON);
}

bool anyAutoConfDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<AutoConfDialog*>(w))
            return true;
    return false;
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

} // namespace
