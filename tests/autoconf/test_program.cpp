// The real program under Xvfb, driven from the keyboard as a user drives
// it: "Auto-configure all", Apply, OK, then the simulator's records show the
// whole automatic configuration and the program lists the cameras again.
//
// Without a window manager a window takes the keyboard once xdotool has
// given it the input focus; the keys then reach GTK as typed keys, and
// Alt+letter presses the button with that mnemonic.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "camsim_client.h"
#include "desktop_driver.h"
#include "run_records.h"

namespace
{

class ProgramAutoConf : public testing::Test
{
protected:
    void SetUp() override
    {
        requireHarnessNamespace();
        ASSERT_TRUE(display.ok()) << "no X display: run through netns-run --xvfb";
        ASSERT_TRUE(haveXdotool()) << "xdotool is missing (Debian package: xdotool)";
    }

    XWindowId waitForWindow(const std::string& title)
    {
        return waitForProgramWindow(display, program, title);
    }

    CamsimClient sim;
    DesktopDisplay display;
    ProgramRun program{TARVICTOOL_PATH};
};

TEST_F(ProgramAutoConf, AutoConfiguresEveryListedCameraFromTheKeyboard)
{
    const std::vector<SimCamera> cams = makeCameras(3);
    sim.setCameras(cams);
    ASSERT_TRUE(program.start());
    const XWindowId main = waitForWindow("Tarvic Tool");
    ASSERT_NE(main, 0u) << program.log();
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 3; },
                        std::chrono::seconds(10)))
        << program.log();
    sim.clearLog();

    pressKeys(main, "alt+o");  // "Aut&o-configure all"
    const XWindowId dialog = waitForWindow("Automatic configuration");
    ASSERT_NE(dialog, 0u) << program.log();
    pressKeys(dialog, "alt+a");  // "&Apply"

    // A camera takes about a second; after the last one's requests comes
    // its pause, and then OK is enabled.
    ASSERT_TRUE(
        waitFor([&] { return sim.httpRequests().size() >= 6; }, std::chrono::seconds(30)))
        << program.log();
    ASSERT_TRUE(waitFor(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            if (display.find("Automatic configuration") == 0)
                return true;
            pressKeys(dialog, "alt+o");  // "&OK"
            return false;
        },
        std::chrono::seconds(15), std::chrono::milliseconds(0)))
        << "the dialog did not end with OK\n"
        << program.log();

    // The main window searches again and lists the cameras at their new
    // addresses.
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 6; },
                        std::chrono::seconds(10)))
        << program.log();

    const std::vector<SimCamera> listed = inListOrder(cams);
    const std::vector<std::string> ips = addressesFrom("192.168.38.", 70, 3);
    expectRun(sim, listed, ips);
    std::vector<std::string> sent;
    for (size_t i = 0; i < listed.size(); ++i)
        sent.push_back("sending: " + ips[i] + " [" + listed[i].mac + "]");
    EXPECT_EQ(program.logLines("sending: "), sent);
    for (const SimCamera& cam : sim.cameras())
        EXPECT_EQ(cam.ip.compare(0, 11, "192.168.38."), 0) << cam.mac << " " << cam.ip;

    pressKeys(main, "alt+c");  // "&Close"
    ASSERT_TRUE(program.waitForExit(std::chrono::seconds(15))) << "still running";
    ASSERT_TRUE(WIFEXITED(program.status())) << program.status();
    EXPECT_EQ(WEXITSTATUS(program.status()), 0);
}

} // namespace
