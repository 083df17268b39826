// The real program under Xvfb, driven from the keyboard as a user drives
// it: "Auto-configure all", Apply, OK, then the simulator's records show the
// whole automatic configuration and the program lists the cameras again;
// the close box during a run, and cameras that drop the connection.
//
// Without a window manager a window takes the keyboard once xdotool has
// given it the input focus; the keys then reach GTK as typed keys, and
// Alt+letter presses the button with that mnemonic.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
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
        ASSERT_TRUE(haveXdotool()) << "xdotool is missing (Debian package xdotool)";
    }

    XWindowId waitForWindow(const std::string& title)
    {
        return waitForProgramWindow(display, program, title);
    }

    // Starts the program among `cams` once they answer searches, waits
    // until its first search has ended and listed them all and its event
    // loop runs, and clears the simulator's logs; returns the main window.
    XWindowId startAmong(const std::vector<SimCamera>& cams)
    {
        sim.setCameras(cams);
        sim.awaitAnswers();
        EXPECT_TRUE(program.start());
        const XWindowId main = waitForWindow("Tarvic Tool");
        EXPECT_NE(main, 0u) << program.log();
        // A search drains the replies five times, each drain ending with a
        // "recvfrom" line, and lists the cameras right after.
        EXPECT_TRUE(waitFor(
            [&] {
                return program.logLines("recvfrom: ").size() >= 5 &&
                       program.logLines("mac: ").size() == cams.size();
            },
            std::chrono::seconds(20)))
            << program.log();
        EXPECT_TRUE(display.answersPing(main, std::chrono::seconds(15))) << program.log();
        sim.clearLog();
        return main;
    }

    // Waits until the main window's next search has ended: `before` drain
    // lines and five more.
    bool searchEnded(size_t before)
    {
        return waitFor([&] { return program.logLines("recvfrom: ").size() >= before + 5; },
                       std::chrono::seconds(20));
    }

    // "Auto-configure all"; returns the dialog.
    XWindowId openDialog(XWindowId main)
    {
        pressKeys(main, "alt+o");  // "Aut&o-configure all"
        const XWindowId dialog = waitForWindow("Automatic configuration");
        EXPECT_NE(dialog, 0u) << program.log();
        return dialog;
    }

    // "Auto-configure all", then Apply in the dialog; returns the dialog.
    XWindowId startRun(XWindowId main)
    {
        const XWindowId dialog = openDialog(main);
        pressKeys(dialog, "alt+a");  // "&Apply"
        return dialog;
    }

    // Waits until the run has asked the second camera for its frame rate
    // (after the first camera's two requests); false when it never did.
    bool waitForSecondCamera()
    {
        return waitFor([&] { return sim.httpRequests().size() == 3; }, std::chrono::seconds(10));
    }

    // Answers the next warning box with Return once it has come (within
    // `limit`) and waits until it has gone; false when none came.
    bool answerWarning(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const XWindowId box = display.waitForWindow("Warning", limit);
        if (box == 0)
            return false;
        pressKeys(box, "Return");
        // A window manager then gives the focus to another window, which
        // changes how the program's windows look.
        return waitFor([&] { return !display.isShown(box); }, std::chrono::seconds(10)) &&
               display.waitUntilUnmanaged(box, std::chrono::seconds(10));
    }

    // Ends the dialog once the run is over: `request` (OK, the close box) is
    // repeated until the dialog is gone, since it has no effect before.
    bool endDialogAfterRun(const std::function<void()>& request)
    {
        return waitFor(
            [&] {
                request();
                return waitFor([&] { return display.find("Automatic configuration") == 0; },
                               std::chrono::seconds(2));
            },
            std::chrono::seconds(20), std::chrono::milliseconds(0));
    }

    // Closes the main window with its Close button; the program must end well.
    void closeProgram(XWindowId main)
    {
        pressKeys(main, "alt+c");  // "&Close"
        ASSERT_TRUE(program.waitForExit(std::chrono::seconds(15))) << "still running";
        ASSERT_TRUE(WIFEXITED(program.status())) << program.status();
        EXPECT_EQ(WEXITSTATUS(program.status()), 0);
    }

    // The settings datagram of every camera, in list order, at its new address.
    void expectSettingsOfEveryCamera(const std::vector<SimCamera>& listed,
                                     const std::vector<std::string>& ips)
    {
        const std::vector<SimDatagram> settings = settingsDatagrams(sim.datagrams());
        ASSERT_EQ(settings.size(), listed.size());
        for (size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(bytesOf(settings[i]), runSettingsFor(listed[i], ips[i])) << "camera " << i;
    }

    CamsimClient sim;
    DesktopDisplay display;
    ProgramRun program{TARVICTOOL_PATH};
};

TEST_F(ProgramAutoConf, AutoConfiguresEveryListedCameraFromTheKeyboard)
{
    const std::vector<SimCamera> cams = makeCameras(3);
    const XWindowId main = startAmong(cams);
    const XWindowId dialog = startRun(main);

    // A camera takes about a second; after the last one's requests comes
    // its pause, and then OK is enabled.
    ASSERT_TRUE(
        waitFor([&] { return sim.httpRequests().size() >= 6; }, std::chrono::seconds(30)))
        << program.log();
    ASSERT_TRUE(endDialogAfterRun([&] { pressKeys(dialog, "alt+o"); }))  // "&OK"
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

    closeProgram(main);
}

// Names that another tool wrote in Latin-1, or with stray bytes, go back to
// the cameras byte for byte: the run takes nobody's name away.
TEST_F(ProgramAutoConf, NamesThatAreNotUtf8GoBackUnchanged)
{
    std::vector<SimCamera> cams = makeCameras(3);
    cams[0].name = "K\xFC" "che";
    cams[1].name = "Bad-\xFF\xFE-Name";
    cams[2].name = "\xE9t\xE9-Garage-01-Nord";  // 18 bytes, Latin-1
    const XWindowId main = startAmong(cams);
    const XWindowId dialog = startRun(main);
    ASSERT_TRUE(
        waitFor([&] { return sim.httpRequests().size() >= 6; }, std::chrono::seconds(30)))
        << program.log();
    ASSERT_TRUE(endDialogAfterRun([&] { pressKeys(dialog, "alt+o"); })) << program.log();
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 6; },
                        std::chrono::seconds(10)))
        << program.log();

    const std::vector<SimCamera> listed = inListOrder(cams);
    expectRun(sim, listed, addressesFrom("192.168.38.", 70, 3));
    for (const SimCamera& cam : sim.cameras())
    {
        const auto given = std::find_if(cams.begin(), cams.end(),
                                        [&](const SimCamera& c) { return c.mac == cam.mac; });
        EXPECT_EQ(cam.name, given->name) << cam.mac;
    }
    closeProgram(main);
}

// The close box during the run: the dialog stays shown and modal, the run
// goes on to the last camera, and the main window takes no input (here its
// "Search again") until the dialog has ended.
TEST_F(ProgramAutoConf, CloseRequestDuringTheRunWaitsForItsEnd)
{
    std::vector<SimCamera> cams = makeCameras(3);
    // In list order (descending MAC): the first camera holds its frame-rate
    // answer for 3 s, the second closes that connection unanswered.
    cams[2].httpAnswers = {HttpAnswer::Slow, HttpAnswer::Ok};
    cams[2].httpDelayMs = 3000;
    cams[1].httpAnswers = {HttpAnswer::Drop};
    const std::vector<SimCamera> listed = inListOrder(cams);
    const std::vector<std::string> ips = addressesFrom("192.168.38.", 70, 3);
    const XWindowId main = startAmong(cams);
    const XWindowId dialog = startRun(main);

    ASSERT_TRUE(waitFor([&] { return sim.httpRequests().size() == 1; }, std::chrono::seconds(10)))
        << program.log();
    display.requestClose(dialog);
    pressKeys(main, "alt+e");  // "S&earch again"

    // The close request and the keys are taken while the first camera's
    // request waits, or at the latest in the second camera's warning box.
    // The box answers a ping sent after them only once they have been
    // taken, and a dialog that the close request hid has then gone.
    const XWindowId box = display.waitForWindow("Warning", std::chrono::seconds(15));
    ASSERT_NE(box, 0u) << program.log();
    ASSERT_TRUE(display.answersPing(box, std::chrono::seconds(5)));
    EXPECT_TRUE(display.isShown(dialog)) << "the close request hid the dialog";
    ASSERT_TRUE(answerWarning());

    ASSERT_TRUE(waitFor([&] { return sim.httpRequests().size() >= 5; }, std::chrono::seconds(15)))
        << program.log();
    EXPECT_TRUE(display.isShown(dialog));
    expectSettingsOfEveryCamera(listed, ips);
    EXPECT_EQ(camerasInLog(sim.httpRequests()),
              (std::vector<std::string>{ips[0] + "/SetMultimedia.cgi " + listed[0].mac,
                                        ips[0] + "/SetTime.cgi " + listed[0].mac,
                                        ips[1] + "/SetMultimedia.cgi " + listed[1].mac + " 0",
                                        ips[2] + "/SetMultimedia.cgi " + listed[2].mac,
                                        ips[2] + "/SetTime.cgi " + listed[2].mac}));

    // After the run the close box ends the dialog, and only then does the
    // main window search again: a search takes half a second before it
    // lists anything, so one made during the run has listed by now.
    ASSERT_TRUE(endDialogAfterRun([&] { display.requestClose(dialog); })) << program.log();
    EXPECT_EQ(program.logLines("mac: ").size(), 3u) << "the main window searched during the run";
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 6; },
                        std::chrono::seconds(10)))
        << program.log();
    closeProgram(main);
}

// Cameras that end the connection before answering, as cameras do when they
// restart their network for a new address: each gets its warning box soon
// after the connection ended, long before the client's time-out (60 s),
// and the run goes on.
TEST_F(ProgramAutoConf, CamerasThatEndTheConnectionUnansweredAreWarnedAboutSoon)
{
    std::vector<SimCamera> cams = makeCameras(3);
    // In list order: the first closes the connection 2 s after the request,
    // the second resets it at once.
    cams[2].httpAnswers = {HttpAnswer::SlowDrop};
    cams[2].httpDelayMs = 2000;
    cams[1].httpAnswers = {HttpAnswer::Reset};
    const std::vector<SimCamera> listed = inListOrder(cams);
    const std::vector<std::string> ips = addressesFrom("192.168.38.", 70, 3);
    const XWindowId main = startAmong(cams);
    const XWindowId dialog = startRun(main);

    for (size_t camera = 1; camera <= 2; ++camera)
    {
        SCOPED_TRACE("camera " + std::to_string(camera));
        ASSERT_NE(display.waitForWindow("Warning", std::chrono::seconds(10)), 0u)
            << "no warning box within 10 s\n"
            << program.log();
        // The box belongs to this camera: nothing further was asked.
        EXPECT_EQ(sim.httpRequests().size(), camera);
        ASSERT_TRUE(answerWarning());
    }

    ASSERT_TRUE(waitFor([&] { return sim.httpRequests().size() >= 4; }, std::chrono::seconds(15)))
        << program.log();
    ASSERT_TRUE(endDialogAfterRun([&] { pressKeys(dialog, "alt+o"); })) << program.log();
    EXPECT_EQ(display.find("Warning"), 0u) << "a warning for the camera that answered";
    expectSettingsOfEveryCamera(listed, ips);
    EXPECT_EQ(camerasInLog(sim.httpRequests()),
              (std::vector<std::string>{ips[0] + "/SetMultimedia.cgi " + listed[0].mac + " 0",
                                        ips[1] + "/SetMultimedia.cgi " + listed[1].mac + " 0",
                                        ips[2] + "/SetMultimedia.cgi " + listed[2].mac,
                                        ips[2] + "/SetTime.cgi " + listed[2].mac}));
    closeProgram(main);
}

// While a request waits for a camera (here for its status line, then for
// the answer to a SYN), the program handles window events: the dialog and
// the main window answer the window manager's ping, and the dialog draws
// itself again once uncovered. The run goes on as before.
TEST_F(ProgramAutoConf, WindowsStayLiveWhileARequestWaits)
{
    std::vector<SimCamera> cams = makeCameras(2);
    // In list order: the first answers each request after 6 s, the second
    // never answers the SYN of its first request.
    cams[1].httpAnswers = {HttpAnswer::Slow};
    cams[1].httpDelayMs = 6000;
    cams[0].httpAnswers = {HttpAnswer::NoSyn};
    const XWindowId main = startAmong(cams);
    const XWindowId dialog = openDialog(main);
    // Without a window manager the dialog may lie over the main window; the
    // cover below must show nothing of another window of the program.
    moveWindow(main, 1000, 700);
    pressKeys(dialog, "alt+a");  // "&Apply"

    // The program answers pings and draws the dialog's next frame while the
    // request waits; once uncovered, the dialog shows again what it showed.
    const auto expectLive = [&](const char* wait) {
        SCOPED_TRACE(wait);
        EXPECT_TRUE(display.answersPing(dialog, std::chrono::seconds(5)));
        EXPECT_TRUE(display.answersPing(main, std::chrono::seconds(5)));
        ASSERT_TRUE(display.framePainted(dialog, std::chrono::seconds(5)))
            << "the dialog drew no frame";
        const std::vector<unsigned char> before = display.pixels(dialog);
        ASSERT_FALSE(before.empty());
        display.cover(dialog, std::chrono::seconds(5));
        EXPECT_TRUE(waitFor([&] { return display.pixels(dialog) == before; },
                            std::chrono::seconds(5)))
            << "the dialog was not drawn again";
    };

    ASSERT_TRUE(waitFor([&] { return sim.httpRequests().size() == 1; }, std::chrono::seconds(10)))
        << program.log();
    expectLive("status line");
    ASSERT_TRUE(waitFor([&] { return sim.httpRequests().size() == 3; }, std::chrono::seconds(20)))
        << program.log();
    EXPECT_EQ(sim.httpRequests()[2].answer, "no-syn");
    expectLive("connection");

    // The unanswered SYN ends with the client's time-out and a warning.
    ASSERT_TRUE(answerWarning(std::chrono::seconds(70))) << program.log();
    ASSERT_TRUE(endDialogAfterRun([&] { pressKeys(dialog, "alt+o"); })) << program.log();
    closeProgram(main);
}

// What the run disables is drawn disabled before its first blocking step:
// while the first camera's settings search holds up the event loop, the
// screen shows the dialog as it looks later in the run, when the event
// loop draws it during an HTTP wait.
TEST_F(ProgramAutoConf, TheRunsDisabledButtonsAreDrawnBeforeItsFirstCamera)
{
    std::vector<SimCamera> cams = makeCameras(1);
    // The camera holds its answer long enough for the screen to be compared.
    cams[0].httpAnswers = {HttpAnswer::Slow};
    cams[0].httpDelayMs = 8000;
    const XWindowId main = startAmong(cams);
    const XWindowId dialog = openDialog(main);
    moveWindow(main, 1000, 700);
    pressKeys(dialog, "alt+a");  // "&Apply"

    // The settings search lasts half a second after its datagram.
    ASSERT_TRUE(waitFor([&] { return !settingsDatagrams(sim.datagrams()).empty(); },
                        std::chrono::seconds(10), std::chrono::milliseconds(5)))
        << program.log();
    const std::vector<unsigned char> blocked = display.pixels(dialog);
    EXPECT_TRUE(sim.httpRequests().empty()) << "taken too late to show the search";

    ASSERT_TRUE(waitFor([&] { return sim.httpRequests().size() == 1; }, std::chrono::seconds(10)))
        << program.log();
    // While the request waits the event loop draws the dialog as the run
    // has it: the screen comes to show what it showed during the search.
    ASSERT_FALSE(blocked.empty());
    EXPECT_TRUE(waitFor([&] { return display.pixels(dialog) == blocked; },
                        std::chrono::seconds(6)))
        << "the screen showed the dialog as it was before the run";
    EXPECT_EQ(sim.httpRequests().size(), 1u) << "the comparison outlasted the request";

    ASSERT_TRUE(endDialogAfterRun([&] { pressKeys(dialog, "alt+o"); })) << program.log();
    closeProgram(main);
}

// What Search again disables is drawn disabled before the search holds up
// the event loop. The screen during the search is compared with the main
// window as the event loop draws it disabled: while the "Network error" box
// of a search that could not run (its port held) is open, Search again's
// handler has not enabled it again, and the event loop runs.
TEST_F(ProgramAutoConf, SearchAgainDrawsTheMainWindowDisabledBeforeItSearches)
{
    // No camera: the count reads the same after a failed search and during
    // a search.
    const XWindowId main = startAmong({});
    moveWindow(main, 0, 0);

    const size_t drains = program.logLines("recvfrom: ").size();
    pressKeys(main, "alt+e");  // "S&earch again"
    // The search lasts half a second after its first request.
    ASSERT_TRUE(waitFor([&] { return !sim.datagrams().empty(); }, std::chrono::seconds(10),
                        std::chrono::milliseconds(5)))
        << program.log();
    const std::vector<unsigned char> searching = display.pixels(main);
    EXPECT_LT(sim.datagrams().size(), 5u) << "taken too late to show the search";
    ASSERT_FALSE(searching.empty());
    ASSERT_TRUE(searchEnded(drains)) << program.log();

    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(4022);
    ASSERT_EQ(0, bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local));
    pressKeys(main, "alt+e");
    const XWindowId box = display.waitForWindow("Network error", std::chrono::seconds(10));
    ASSERT_NE(box, 0u) << program.log();
    moveWindow(box, 700, 600);  // off the main window
    // The main window has the keyboard focus, as when the user searches;
    // being disabled, it takes no key.
    pressKeys(main, "shift");
    EXPECT_TRUE(waitFor([&] { return display.pixels(main) == searching; }, std::chrono::seconds(10)))
        << "the main window did not look disabled during the search";
    pressKeys(box, "Return");
    ASSERT_TRUE(waitFor([&] { return !display.isShown(box); }, std::chrono::seconds(5)));
    close(holder);

    closeProgram(main);
}

// The pixels that differ between two pictures of a window, among the rows
// from `fromRow` down: their number and bounding box (right < 0: none).
struct Change
{
    size_t pixels = 0;
    int left, right = -1, top = -1, bottom = -1;
};
Change changeBetween(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                     int width, int fromRow)
{
    const size_t rowBytes = size_t(width) * 4;
    Change c;
    c.left = width;
    for (size_t i = size_t(fromRow) * rowBytes; i + 4 <= a.size() && i + 4 <= b.size(); i += 4)
    {
        if (std::equal(a.begin() + long(i), a.begin() + long(i) + 4, b.begin() + long(i)))
            continue;
        ++c.pixels;
        const int x = int((i % rowBytes) / 4), y = int(i / rowBytes);
        c.left = std::min(c.left, x);
        c.right = std::max(c.right, x);
        if (c.top < 0)
            c.top = y;
        c.bottom = y;
    }
    return c;
}

// The centre of the pixels that differ between two pictures of a window,
// among the rows from `fromRow` down; {-1, -1} when none differ.
std::pair<int, int> centreOfChange(const std::vector<unsigned char>& a,
                                   const std::vector<unsigned char>& b, int width, int fromRow)
{
    const Change c = changeBetween(a, b, width, fromRow);
    if (c.right < 0)
        return {-1, -1};
    return {(c.left + c.right) / 2, (c.top + c.bottom) / 2};
}

// Where two pictures of a window differ, for a failure message.
std::string whereTheyDiffer(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                            int width)
{
    if (a.size() != b.size())
        return "pictures of different sizes";
    const Change c = changeBetween(a, b, width, 0);
    return std::to_string(c.pixels) + " pixels differ within x " + std::to_string(c.left) + "-" +
           std::to_string(c.right) + ", y " + std::to_string(c.top) + "-" +
           std::to_string(c.bottom);
}

// Presses the keys one after the other.
void pressEach(XWindowId window, const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
        pressKeys(window, key);
}

// With "Use defaults" unchecked, a fourth number that is not a whole number
// from 1 to 254 starts nothing, whether Apply is clicked (the field loses
// the focus to the click, and GTK rewrites its text to a bound first) or
// pressed with Alt+A: a box names the field and its range, nothing is sent
// and the dialog stays for a correction. A valid number then starts the run
// from exactly that number.
TEST_F(ProgramAutoConf, OnlyTheStartAddressTheFieldsShowStartsARun)
{
    // Focus marks compared on the screen: each frame drawn is final.
    program.animations = false;
    program.env.push_back("GTK_MODULES=" FOCUS_PROBE_PATH);
    const std::vector<SimCamera> cams = makeCameras(1);
    const XWindowId main = startAmong(cams);
    const XWindowId dialog = openDialog(main);
    moveWindow(main, 1000, 700);

    // What the screen shows once the keys so far have been handled.
    const auto shown = [&] {
        EXPECT_TRUE(waitForIdle(display, program, dialog)) << program.log();
        EXPECT_TRUE(display.framePainted(dialog, std::chrono::seconds(5)));
        return display.pixels(dialog);
    };
    // The dialog's control that has the keyboard focus, as GTK last said.
    const auto focused = [&] {
        const std::string prefix = "focus: Automatic configuration: ";
        const std::vector<std::string> lines = program.logLines(prefix);
        return lines.empty() ? std::string() : lines.back().substr(prefix.size());
    };

    // Focus order: the check box, the third and fourth numbers, then the two
    // enabled buttons (OK is disabled). Each button is found where its focus
    // mark appears; Apply is the left one, in GTK's order Apply, Cancel, OK.
    pressKeys(dialog, "alt+u");  // "&Use defaults", now unchecked
    pressEach(dialog, {"Tab", "Tab"});
    const std::vector<unsigned char> fieldFocused = shown();
    const std::string field = focused();
    const std::pair<int, int> size = windowSize(dialog);
    std::vector<std::pair<int, int>> buttons;
    for (int i = 0; i < 2; ++i)
    {
        pressKeys(dialog, "Tab");
        buttons.push_back(centreOfChange(fieldFocused, shown(), size.first, size.second * 2 / 3));
    }
    const std::pair<int, int> apply = std::min(buttons[0], buttons[1]);
    ASSERT_GE(apply.first, 0) << "Apply's focus mark was not found";
    pressEach(dialog, {"shift+Tab", "shift+Tab"});  // back to the fourth number
    ASSERT_TRUE(waitFor([&] { return focused() == field; }, std::chrono::seconds(5)))
        << "the focus is on " << focused() << ", not on " << field;

    const struct
    {
        std::vector<std::string> keys;  // typed over the field's selected text
        const char* shows;
    } entries[] = {{{"BackSpace"}, "empty"}, {{"a", "b", "c"}, "abc"}, {{"minus", "5"}, "-5"},
                   {{"2", "5", "5"}, "255"}, {{"0"}, "0"}};
    for (const auto& e : entries)
        for (const bool click : {true, false})
        {
            SCOPED_TRACE(std::string(e.shows) + (click ? ", click" : ", Alt+A"));
            pressKeys(dialog, "ctrl+a");
            pressEach(dialog, e.keys);
            if (click)
                clickAt(dialog, apply.first, apply.second);
            else
                pressKeys(dialog, "alt+a");
            const XWindowId box = display.waitForWindow("Invalid start address",
                                                        std::chrono::seconds(10));
            ASSERT_NE(box, 0u) << program.log();
            pressKeys(box, "Return");
            ASSERT_TRUE(waitFor([&] { return !display.isShown(box); }, std::chrono::seconds(5)));
            EXPECT_TRUE(display.isShown(dialog));
            // The box hands the focus back to the field it names, also when
            // the click gave it to Apply.
            EXPECT_TRUE(waitFor([&] { return focused() == field; }, std::chrono::seconds(5)))
                << "the focus is on " << focused() << ", not on " << field;
        }
    // A settings datagram would have left before the box came.
    EXPECT_TRUE(settingsDatagrams(sim.datagramsBeforeMarker()).empty());
    EXPECT_TRUE(program.logLines("sending: ").empty()) << program.log();

    // A valid entry, clicked: the run starts from it.
    pressKeys(dialog, "ctrl+a");
    pressEach(dialog, {"9", "9"});
    clickAt(dialog, apply.first, apply.second);
    ASSERT_TRUE(waitFor([&] { return sim.httpRequests().size() >= 2; }, std::chrono::seconds(15)))
        << program.log();
    EXPECT_EQ(program.logLines("sending: "),
              std::vector<std::string>{"sending: 192.168.38.99 [" + cams[0].mac + "]"});
    ASSERT_TRUE(endDialogAfterRun([&] { pressKeys(dialog, "alt+o"); })) << program.log();
    closeProgram(main);
}

// After a run in which warning boxes came and went, the screen shows the
// gauge's last step: the dialog as the screen shows it equals the dialog
// drawn afresh.
TEST_F(ProgramAutoConf, AfterTheRunTheScreenShowsTheFullGauge)
{
    // Without animations the frame that draws the end shows all of it.
    program.animations = false;
    program.env.push_back("GTK_MODULES=" FOCUS_PROBE_PATH);
    std::vector<SimCamera> cams = makeCameras(3);
    // The last two in list order fail: one refuses the login, one the connection.
    cams[1].httpAnswers = {HttpAnswer::Status401};
    cams[0].httpAnswers = {HttpAnswer::Refuse};
    const XWindowId main = startAmong(cams);
    const XWindowId dialog = openDialog(main);
    // Without a window manager the warning boxes raise the main window;
    // out of the way it cannot cover the dialog.
    moveWindow(main, 1000, 700);
    pressKeys(dialog, "alt+a");  // "&Apply"

    for (int camera = 2; camera <= 3; ++camera)
        ASSERT_TRUE(answerWarning()) << "camera " << camera << "\n" << program.log();
    // The last box's own event loop has ended, and the last camera's
    // requests came before its box: the run takes no events after it, so
    // the dialog answers a ping only once the run has ended and the main
    // loop runs again.
    ASSERT_TRUE(display.answersPing(dialog, std::chrono::seconds(15)))
        << "the run did not end\n"
        << program.log();
    // A window shows whether it is the active one (GTK draws an inactive
    // window in paler colours): the dialog becomes it, as when the user
    // clicks on it, and the program has taken that in.
    pressKeys(dialog, "shift");
    const std::string active = "active: Automatic configuration: ";
    ASSERT_TRUE(waitFor(
        [&] {
            const std::vector<std::string> lines = program.logLines(active);
            return !lines.empty() && lines.back() == active + "1";
        },
        std::chrono::seconds(10)))
        << program.log();
    ASSERT_TRUE(waitForIdle(display, program, dialog)) << program.log();
    // Then the program draws the end (OK enabled, the count) in its next
    // frame: the screen shows it once a frame asked for now has been drawn.
    // That frame draws only what the program marked to be drawn, so a gauge
    // step painted too early stays as it was.
    ASSERT_TRUE(display.framePainted(dialog, std::chrono::seconds(10))) << program.log();
    const std::vector<unsigned char> shown = display.pixels(dialog);
    ASSERT_FALSE(shown.empty());
    ASSERT_TRUE(display.redrawn(dialog, std::chrono::seconds(10))) << program.log();
    const std::vector<unsigned char> fresh = display.pixels(dialog);
    EXPECT_TRUE(shown == fresh) << "the screen showed an older state of the dialog: "
                                << whereTheyDiffer(shown, fresh, windowSize(dialog).first);

    ASSERT_TRUE(endDialogAfterRun([&] { pressKeys(dialog, "alt+o"); })) << program.log();
    closeProgram(main);
}

// Three cameras, the second in list order holding its frame-rate answer
// for `stallMs`: the run waits there, handling window events.
std::vector<SimCamera> camerasWithSecondStalling(unsigned stallMs)
{
    std::vector<SimCamera> cams = makeCameras(3);
    cams[1].httpAnswers = {HttpAnswer::Slow, HttpAnswer::Ok};
    cams[1].httpDelayMs = stallMs;
    return cams;
}

// What a user may type into the dialog while the run waits: Return and
// Escape wherever Tab may put the focus, and the way in that once ended it
// (untick "Use defaults", type a number, Return). None ends the dialog or
// changes the run; each camera gets one settings datagram at its address.
// After the run OK is the default button: Return ends the dialog.
TEST_F(ProgramAutoConf, NoKeyInTheDialogEndsItDuringTheRun)
{
    const std::vector<SimCamera> cams = camerasWithSecondStalling(20000);
    const XWindowId main = startAmong(cams);
    const XWindowId dialog = startRun(main);
    ASSERT_TRUE(waitForSecondCamera()) << program.log();

    const std::vector<std::vector<std::string>> attempts = {
        {"Return"},
        {"KP_Enter"},
        {"Escape"},
        {"space"},
        {"Tab", "Return"},
        {"Tab", "Escape"},
        {"Tab", "space", "Tab", "9", "9", "Return"},
        {"Tab", "Tab", "Return"},
        {"Tab", "Tab", "Escape"},
        {"Tab", "Tab", "Tab", "Return"},
        {"Tab", "Tab", "Tab", "Escape"},
        {"Tab", "Tab", "Tab", "Tab", "Return"},
        {"shift+Tab", "Return"},
        {"alt+u", "Tab", "Tab", "BackSpace", "1", "Return"},
        {"alt+c"},
        {"alt+o"},
        {"alt+a"},
    };
    for (const std::vector<std::string>& keys : attempts)
    {
        std::string typed;
        for (const std::string& key : keys)
            typed += key + " ";
        SCOPED_TRACE(typed);
        pressEach(dialog, keys);
        // Answered once the keys before it have been taken.
        ASSERT_TRUE(display.answersPing(dialog, std::chrono::seconds(10))) << program.log();
        ASSERT_TRUE(display.isShown(dialog)) << "the keys ended the dialog during the run";
    }
    // The keys came while the second camera held the run.
    EXPECT_EQ(sim.httpRequests().size(), 3u) << "the stall ended before the keys were taken";

    ASSERT_TRUE(waitFor([&] { return sim.httpRequests().size() >= 6; }, std::chrono::seconds(40)))
        << program.log();
    // A button that Return activates is clicked a quarter of a second later
    // (GTK shows it pressed meanwhile): by now any such click has come.
    EXPECT_TRUE(display.isShown(dialog)) << "the keys ended the dialog during the run";
    ASSERT_TRUE(endDialogAfterRun([&] { pressKeys(dialog, "Return"); }))
        << "Return did not end the dialog after the run\n"
        << program.log();
    const std::vector<SimCamera> listed = inListOrder(cams);
    expectRun(sim, listed, addressesFrom("192.168.38.", 70, 3));
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 6; },
                        std::chrono::seconds(10)))
        << program.log();
    closeProgram(main);
}

// What the main window is asked while the run waits, after the keys that
// once ended the dialog: its close box, Search again, Auto-configure all
// with Apply, and Close. None of it reaches the main window until the
// dialog has ended: no search, no second run, the program lives on and
// ends well afterwards.
TEST_F(ProgramAutoConf, TheMainWindowTakesNoRequestDuringTheRun)
{
    const std::vector<SimCamera> cams = camerasWithSecondStalling(15000);
    const XWindowId main = startAmong(cams);
    const XWindowId dialog = startRun(main);
    ASSERT_TRUE(waitForSecondCamera()) << program.log();

    pressEach(dialog, {"Tab", "space", "Tab", "9", "9", "Return"});
    display.requestClose(main);
    pressKeys(main, "alt+e");  // "S&earch again"
    pressKeys(main, "alt+o");  // "Aut&o-configure all"
    pressKeys(main, "alt+a");  // "&Apply" of a second dialog
    pressKeys(main, "alt+c");  // "&Close"
    ASSERT_TRUE(display.answersPing(main, std::chrono::seconds(10))) << program.log();
    ASSERT_TRUE(display.answersPing(dialog, std::chrono::seconds(10))) << program.log();
    EXPECT_EQ(sim.httpRequests().size(), 3u) << "the stall ended before the requests were taken";
    EXPECT_TRUE(display.isShown(dialog)) << "the dialog ended during the run";
    EXPECT_TRUE(display.isShown(main));
    EXPECT_EQ(program.logLines("mac: ").size(), 3u) << "the main window searched during the run";

    ASSERT_TRUE(waitFor([&] { return sim.httpRequests().size() >= 6; }, std::chrono::seconds(40)))
        << program.log();
    EXPECT_TRUE(display.isShown(dialog)) << "the dialog ended during the run";
    ASSERT_TRUE(endDialogAfterRun([&] { pressKeys(dialog, "alt+o"); })) << program.log();
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 6; },
                        std::chrono::seconds(10)))
        << program.log();
    EXPECT_EQ(display.find("Automatic configuration"), 0u);
    const std::vector<SimCamera> listed = inListOrder(cams);
    expectRun(sim, listed, addressesFrom("192.168.38.", 70, 3));
    closeProgram(main);
}

} // namespace
