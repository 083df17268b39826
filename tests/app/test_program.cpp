// The real program, started as a user starts it: it finds the simulated
// cameras at start-up, translates itself from the languages directory when
// a catalog is there, and ends with status 0 when its window is closed
// through the window manager's close request. Its form is driven with the
// mouse and the keyboard through the toolkit's own event path.
#include <gtest/gtest.h>

#include <locale.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "camsim_client.h"
#include "desktop_driver.h"
#include "scoped_env.h"

namespace fs = std::filesystem;

namespace
{

// A temporary directory, removed with everything in it.
class TempDir
{
public:
    TempDir()
    {
        char tmpl[] = "/tmp/tarvic-apptest.XXXXXX";
        m_path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A catalog to show to the program as its "dumira" catalog.
struct Catalog
{
    std::string mo;        // the .mo file
    std::string language;  // its language directory, e.g. "de"
    std::string scratch;   // a directory for the overlay of /usr/share
};

// In the child, before exec: a private mount namespace in which
// /usr/share is overlaid so that the languages directory holds the
// catalog. Nothing of it is seen outside the child.
bool showCatalog(const Catalog& catalog)
{
    const std::string top = catalog.scratch + "/overlay";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    fs::create_directories(top);
    if (mount("tmpfs", top.c_str(), "tmpfs", 0, nullptr) != 0)
        return false;
    const std::string dir = top + "/upper/dumira/languages/" + catalog.language + "/LC_MESSAGES";
    std::error_code error;
    fs::create_directories(dir, error);
    fs::create_directories(top + "/work", error);
    fs::copy_file(catalog.mo, dir + "/dumira.mo", error);
    if (error)
        return false;
    const std::string options =
        "lowerdir=/usr/share,upperdir=" + top + "/upper,workdir=" + top + "/work";
    return mount("overlay", "/usr/share", "overlay", 0, options.c_str()) == 0;
}

// Starts `run` once the simulator's cameras answer searches, then waits for
// its window on `on` and for its first search to list `cameras` cameras; 0
// when the program did not get that far.
XWindowId startAndWaitForTheList(ProgramRun& run, DesktopDisplay& on, size_t cameras)
{
    CamsimClient().awaitAnswers();
    if (!run.start())
        return 0;
    const XWindowId w = waitForProgramWindow(on, run, "Tarvic Tool");
    if (!w || !waitFor([&] { return run.logLines("mac: ").size() == cameras; },
                       std::chrono::seconds(20)))
        return 0;
    return w;
}

class ProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        requireHarnessNamespace();
        ASSERT_TRUE(display.ok()) << "no X display: run through netns-run --xvfb";
        ASSERT_FALSE(dir.path().empty());
        // The program runs in the untranslated default unless a test says
        // otherwise.
        program.unsetEnv = {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LOCPATH"};
    }

    XWindowId waitForWindow(const std::string& title)
    {
        return waitForProgramWindow(display, program, title);
    }

    // Closes the window as a window manager would and waits for the exit.
    void closeAndExpectExitZero(XWindowId w)
    {
        display.requestClose(w);
        ASSERT_TRUE(program.waitForExit(std::chrono::seconds(15))) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(program.status())) << "status " << program.status();
        EXPECT_EQ(WEXITSTATUS(program.status()), 0);
    }

    CamsimClient sim;
    DesktopDisplay display;
    TempDir dir;
    ProgramRun program{TARVICTOOL_PATH};
};

TEST_F(ProgramTest, ListsTheCamerasAtStartAndEndsWhenClosed)
{
    sim.setCameras(makeCameras(3));
    sim.awaitAnswers();
    program.args = {"--no-such-option", "stray-argument"};  // ignored
    ASSERT_TRUE(program.start());

    const XWindowId w = waitForWindow("Tarvic Tool");
    ASSERT_NE(w, 0u) << program.log();
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 3; },
                        std::chrono::seconds(10)))
        << program.log();
    const std::string err = program.log();
    EXPECT_NE(err.find("mac: 02:7a:c0:00:00:03 Camera 3\n"
                       "mac: 02:7a:c0:00:00:02 Camera 2\n"
                       "mac: 02:7a:c0:00:00:01 Camera 1\n"),
              std::string::npos)
        << err;
    // The event loop runs: a desktop would not mark the program as hung.
    EXPECT_TRUE(display.answersPing(w, std::chrono::seconds(5)));

    closeAndExpectExitZero(w);
}

TEST_F(ProgramTest, CatalogInTheLanguagesDirectoryTranslatesTheTitle)
{
    // A German locale of our own, so that the machine needs none installed.
    const std::string locales = dir.path() + "/locale";
    fs::create_directories(locales);
    const std::string localedef = "localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8 2>&1";
    std::system(localedef.c_str());
    ASSERT_TRUE(fs::exists(locales + "/de_DE.UTF-8"))
        << "localedef could not build de_DE.UTF-8 (Debian package: locales)";

    const std::string mo = dir.path() + "/dumira.mo";
    const std::string msgfmt = "msgfmt -o " + mo + " " TEST_CATALOG_PO;
    ASSERT_EQ(std::system(msgfmt.c_str()), 0) << "msgfmt failed (Debian package: gettext)";

    sim.setCameras(makeCameras(1));
    sim.awaitAnswers();
    program.env = {"LANG=de_DE.UTF-8", "LOCPATH=" + locales};
    const Catalog catalog{mo, "de", dir.path()};
    program.beforeExec = [catalog] { return showCatalog(catalog); };
    ASSERT_TRUE(program.start());

    const XWindowId w = waitForWindow("Tarvic Werkzeug");
    ASSERT_NE(w, 0u) << program.log();
    EXPECT_EQ(display.find("Tarvic Tool"), 0u);
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 1; },
                        std::chrono::seconds(10)))
        << program.log();
    closeAndExpectExitZero(w);

    // The machine's own directory was never touched.
    EXPECT_FALSE(fs::exists("/usr/share/dumira/languages/de"));
}

TEST_F(ProgramTest, LocaleTheSystemDoesNotHaveShowsNoBox)
{
    // An unknown language, and a known one whose locale is not installed.
    for (const char* lang : {"xx_YY.UTF-8", "de_DE.UTF-8"})
    {
        SCOPED_TRACE(lang);
        if (locale_t installed = newlocale(LC_ALL_MASK, lang, nullptr))
        {
            freelocale(installed);
            std::cout << lang << " is installed here, which this case needs it not to be\n";
            continue;
        }
        sim.setCameras(makeCameras(2));
        ProgramRun run{TARVICTOOL_PATH};
        run.unsetEnv = program.unsetEnv;
        run.env = {std::string("LANG=") + lang, "GTK_MODULES=" FOCUS_PROBE_PATH};
        const XWindowId w = startAndWaitForTheList(run, display, 2);
        ASSERT_NE(w, 0u) << run.log();
        // A box would come from the toolkit's first idle pass, which runs
        // once the event loop has nothing else to do: by the time the loop
        // has gone idle, a box would have been asked for, and the server has
        // shown it once the program has answered a ping sent after that.
        ASSERT_TRUE(waitForIdle(display, run, w)) << run.log();
        ASSERT_TRUE(display.answersPing(w, std::chrono::seconds(10)));
        const std::vector<std::string> alone{"Tarvic Tool"};
        EXPECT_EQ(shownWindowTitles(), alone);

        display.requestClose(w);
        ASSERT_TRUE(run.waitForExit(std::chrono::seconds(15)));
    }
}

TEST_F(ProgramTest, StaysWithinTheWorkAreaOfASmallScreen)
{
    // Narrower than the window in automatic mode, and lower than the window
    // in manual mode; and a screen on which manual mode, grown from where
    // the window was centred, would reach past the bottom edge. Without a
    // window manager the work area is the screen.
    for (const std::pair<int, int>& screen : {std::make_pair(560, 400), std::make_pair(800, 600)})
    {
        SCOPED_TRACE(std::to_string(screen.first) + "x" + std::to_string(screen.second));
        PrivateXServer small(screen.first, screen.second);
        ASSERT_TRUE(small.ok()) << "Xvfb did not start";
        ScopedEnv onSmall("DISPLAY", small.display().c_str());  // for xdotool and Xlib
        DesktopDisplay smallDisplay;
        ASSERT_TRUE(smallDisplay.ok());

        sim.setCameras(makeCameras(1));
        ProgramRun run{TARVICTOOL_PATH};
        run.unsetEnv = program.unsetEnv;
        const XWindowId w = startAndWaitForTheList(run, smallDisplay, 1);
        ASSERT_NE(w, 0u) << run.log();

        const auto expectOnTheScreen = [&](const char* mode) {
            const std::pair<int, int> size = windowSize(w);
            const std::pair<int, int> at = windowPosition(w);
            EXPECT_GE(at.first, 0) << mode;
            EXPECT_GE(at.second, 0) << mode;
            EXPECT_LE(at.first + size.first, screen.first) << mode;
            EXPECT_LE(at.second + size.second, screen.second) << mode;
        };
        const std::pair<int, int> automatic = windowSize(w);
        expectOnTheScreen("automatic");

        pressKeys(w, "alt+m");  // "&Manual"
        ASSERT_TRUE(waitFor([&] { return windowSize(w) != automatic; }, std::chrono::seconds(5)))
            << "manual mode did not refit the window";
        // The move follows the resize; the program has made both once it
        // answers a ping.
        ASSERT_TRUE(smallDisplay.answersPing(w, std::chrono::seconds(10)));
        expectOnTheScreen("manual");

        smallDisplay.requestClose(w);
        EXPECT_TRUE(run.waitForExit(std::chrono::seconds(15)));
    }
}

// The window's pixels after the program has drawn all of it afresh, as
// when it is uncovered.
std::vector<unsigned char> redrawnPixels(DesktopDisplay& display, XWindowId w)
{
    display.redrawn(w, std::chrono::seconds(2));
    return display.pixels(w);
}

// The window's pixels once the program has drawn everything that the
// events sent so far changed: its event loop has gone idle after them, and
// a frame asked for since then has been drawn. The run must be started
// without animations, so that every frame it draws is final.
std::vector<unsigned char> drawnPixels(DesktopDisplay& display, ProgramRun& run, XWindowId w)
{
    EXPECT_FALSE(run.animations);
    EXPECT_TRUE(waitForIdle(display, run, w)) << run.log();
    EXPECT_TRUE(display.framePainted(w, std::chrono::seconds(10))) << run.log();
    const std::vector<unsigned char> shown = display.pixels(w);
    EXPECT_FALSE(shown.empty());
    return shown;
}

// Every name a camera can hold shows whole in the list: two runs whose
// names differ only in one name's last character (or, for a name that is
// not UTF-8, in one of its bytes) draw the window differently.
TEST_F(ProgramTest, EveryNameShowsWholeInTheList)
{
    const std::vector<std::pair<std::string, std::string>> names = {
        {"WWWWWWWWWWWWWWWWWW", "WWWWWWWWWWWWWWWWWV"},
        {"Lobby-West-Door-01", "Lobby-West-Door-02"},
        {"\xE7\x9B\xA3\xE8\xA6\x96\xE3\x82\xAB\xE3\x83\xA1\xE3\x83\xA9\xE5\x8C\x97",  // 6 CJK
         "\xE7\x9B\xA3\xE8\xA6\x96\xE3\x82\xAB\xE3\x83\xA1\xE3\x83\xA9\xE5\x8D\x97"},
        {"K\xFC" "che", "K\xFD" "che"},  // Latin-1
        {std::string(18, '\xFF'), std::string(17, '\xFF') + "\xFE"},
    };
    // The window with the first name of each pair, but the second of pair
    // `changed`; drawn afresh and read until it differs from `unlike` (at
    // most 10 s), as the frame drawn once the program has gone idle can
    // still be an older one.
    const auto drawn = [&](size_t changed, const std::vector<unsigned char>& unlike) {
        std::vector<SimCamera> cams = makeCameras(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            cams[i].name = i == changed ? names[i].second : names[i].first;
        sim.setCameras(cams);
        ProgramRun run{TARVICTOOL_PATH};
        run.unsetEnv = program.unsetEnv;
        run.env.push_back("GTK_MODULES=" FOCUS_PROBE_PATH);
        run.animations = false;
        const XWindowId w = startAndWaitForTheList(run, display, cams.size());
        EXPECT_NE(w, 0u) << run.log();
        std::vector<unsigned char> shown;
        if (w)
        {
            shown = drawnPixels(display, run, w);
            if (!unlike.empty())
                waitFor([&] { return shown != unlike || (shown = redrawnPixels(display, w)) != unlike; },
                        std::chrono::seconds(10));
            display.requestClose(w);
        }
        EXPECT_TRUE(run.waitForExit(std::chrono::seconds(15)));
        return shown;
    };

    const std::vector<unsigned char> firsts = drawn(names.size(), {});
    ASSERT_FALSE(firsts.empty());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(drawn(i, firsts) != firsts) << "\"" << names[i].second << "\" shows as \""
                                        << names[i].first << "\"";
}

// The form of the real program, driven with the mouse and the keyboard.
//
// Where the controls are, in window coordinates, once manual mode has
// fitted the window: the layout under the harness's Xvfb with GTK's default
// theme and fonts. Each click is checked by what it causes (a trace line, a
// question), so a changed layout fails the test instead of going unnoticed.
constexpr int listX = 60;
constexpr int rowY(int row) { return 45 + 23 * row; }
constexpr int fieldX = 190;
constexpr int nameFieldY = 269;
constexpr int maskFieldY = 343;

// The form's fingerprint for a camera as the simulator describes it.
std::string fingerprint(const SimCamera& c)
{
    return (c.dhcp ? "1" : "0") + c.name + c.ip + c.mac + c.netmask + c.gateway + c.httpPort +
           c.dns1 + c.dns2;
}

class ProgramFormTest : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_TRUE(haveXdotool()) << "xdotool is missing (Debian package: xdotool)";
        // The focus probe also tells when the program has gone idle.
        program.env.push_back("GTK_MODULES=" FOCUS_PROBE_PATH);
    }

    // Starts the program among `cams`, waits for the first search and
    // switches to manual mode.
    XWindowId startInManualMode(const std::vector<SimCamera>& cams)
    {
        sim.setCameras(cams);
        const XWindowId w = startAndWaitForTheList(program, display, cams.size());
        if (!w)
            return 0;
        const int automaticHeight = windowSize(w).second;
        pressKeys(w, "alt+m");  // "&Manual"
        if (!waitFor([&] { return windowSize(w).second > automaticHeight; },
                     std::chrono::seconds(5)))
            return 0;
        return w;
    }

    // The "w: " and "u: " trace lines so far, without their prefixes.
    std::vector<std::string> stored() { return withoutPrefix(program.logLines("w: ")); }
    std::vector<std::string> current() { return withoutPrefix(program.logLines("u: ")); }

    static std::vector<std::string> withoutPrefix(std::vector<std::string> lines)
    {
        for (std::string& line : lines)
            line.erase(0, 3);
        return lines;
    }

    // A click at a user's pace: the time between two clicks decides what
    // the toolkit makes of the second.
    static void click(XWindowId w, int x, int y)
    {
        clickAt(w, x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    // Clicks a row whose selection is processed without a question, and
    // waits for its trace.
    void clickRow(XWindowId w, int row)
    {
        const size_t before = stored().size();
        click(w, listX, rowY(row));
        ASSERT_TRUE(waitFor([&] { return current().size() == before + 1; },
                            std::chrono::seconds(5)))
            << "the click on row " << row << " selected nothing\n"
            << program.log();
    }

    void replaceText(XWindowId w, int fieldY, const std::string& text)
    {
        click(w, fieldX, fieldY);
        pressKeys(w, "ctrl+a");
        typeText(w, text);
    }

    // Waits for the top-level window with this title, presses `keys` in it
    // and waits until it has gone.
    void answer(const std::string& title, const std::string& keys)
    {
        const XWindowId box =
            waitForProgramWindow(display, program, title, std::chrono::seconds(10));
        ASSERT_NE(box, 0u) << "no window \"" << title << "\"\n" << program.log();
        // The box's own event loop runs before the answer is typed.
        ASSERT_TRUE(display.answersPing(box, std::chrono::seconds(10))) << program.log();
        pressKeys(box, keys);
        ASSERT_TRUE(waitFor([&] { return display.find(title) == 0; }, std::chrono::seconds(10)))
            << "\"" << title << "\" did not go";
    }

    // Until the program has done all it would still do on its own: GTK's
    // follow-ups of the last input (a click's focus, a row's selection) and
    // the toolkit's deferred calls have run once its event loop has gone
    // idle, however slow the machine.
    void settle(XWindowId w) { EXPECT_TRUE(waitForIdle(display, program, w)) << program.log(); }

    void yesLoadsTheClickedPosition(bool newSearchLacksIt);
};

// Camera 2 (row 1) is loaded and renamed, then the user clicks row 2 and
// answers Yes. The settings go out, the list is refilled, and the form
// holds what is at row 2 of the new search; when the new search has no
// row 2, the form keeps the values sent.
void ProgramFormTest::yesLoadsTheClickedPosition(bool newSearchLacksIt)
{
    const std::vector<SimCamera> cams = makeCameras(3);  // rows: Camera 3, 2, 1
    const XWindowId w = startInManualMode(cams);
    ASSERT_NE(w, 0u) << program.log();

    clickRow(w, 1);
    replaceText(w, nameFieldY, "Porch");
    click(w, listX, rowY(2));
    ASSERT_NE(waitForWindow("Porch"), 0u) << "no question\n" << program.log();
    SimCamera porch = cams[1];
    porch.name = "Porch";
    EXPECT_EQ(stored(), (std::vector<std::string>{"0", fingerprint(cams[1])}));
    EXPECT_EQ(current().back(), fingerprint(porch));

    if (newSearchLacksIt)
        sim.setCameras({cams[2], cams[1]});  // camera 1, at row 2, no longer answers
    ASSERT_NO_FATAL_FAILURE(answer("Porch", "alt+y"));
    const size_t listed = newSearchLacksIt ? 2 : 3;
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 3 + listed; },
                        std::chrono::seconds(10)))
        << program.log();
    settle(w);

    EXPECT_EQ(program.logLines("sending settings").size(), 1u);
    const std::vector<SimCamera> now = sim.cameras();
    ASSERT_EQ(now.size(), listed);
    EXPECT_EQ(now[1].name, "Porch") << "the settings did not reach camera 2";

    // No selection of the list's own follows the Yes, nor focus leaving
    // the list and coming back.
    EXPECT_EQ(stored().size(), 2u) << program.log();
    pressKeys(w, "Tab");
    pressKeys(w, "shift+Tab");
    settle(w);
    EXPECT_EQ(stored().size(), 2u) << program.log();

    // The next click shows what the form held: clean, and the camera at the
    // clicked position of the new search.
    clickRow(w, 0);
    const std::string held = newSearchLacksIt ? fingerprint(porch) : fingerprint(cams[0]);
    EXPECT_EQ(stored().back(), held);
    EXPECT_EQ(current().back(), held);

    closeAndExpectExitZero(w);
}

TEST_F(ProgramFormTest, YesLoadsTheCameraAtTheClickedPositionOfTheNewSearch)
{
    yesLoadsTheClickedPosition(false);
}

TEST_F(ProgramFormTest, YesWhenTheNewSearchHasNoCameraAtThatPositionKeepsTheValuesSent)
{
    yesLoadsTheClickedPosition(true);
}

// Apply sends back the bytes of a name the user left alone, also one that is
// not UTF-8. A longer name typed in is held at the 18 bytes a camera keeps,
// and the form's clean state is the name the camera got.
TEST_F(ProgramFormTest, ApplySendsTheNameTheCameraKeeps)
{
    std::vector<SimCamera> cams = makeCameras(3);  // rows: Camera 3, 2, 1
    cams[1].name = "Bad-\xFF\xFE-Name";
    const XWindowId w = startInManualMode(cams);
    ASSERT_NE(w, 0u) << program.log();
    const auto nameOfCamera2 = [&] {
        for (const SimCamera& c : sim.cameras())
            if (c.mac == cams[1].mac)
                return c.name;
        return std::string("(gone)");
    };

    clickRow(w, 1);
    sim.clearLog();
    pressKeys(w, "alt+a");  // "&Apply"
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 6; },
                        std::chrono::seconds(10)))
        << program.log();
    std::vector<std::string> sentNames;
    for (const SimDatagram& d : sim.datagrams())
        if (d.bytes.size() == 74 && d.bytes[6] == 1)
            sentNames.emplace_back(d.bytes.begin() + 33, d.bytes.begin() + 51);
    EXPECT_EQ(sentNames, std::vector<std::string>{cams[1].name + std::string(7, '\0')});
    EXPECT_EQ(nameOfCamera2(), cams[1].name);

    clickRow(w, 1);
    replaceText(w, nameFieldY, "Parking-North-Entrance-Camera-01");
    pressKeys(w, "alt+a");
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 9; },
                        std::chrono::seconds(10)))
        << program.log();
    EXPECT_EQ(nameOfCamera2(), "Parking-North-Entr");

    // The next selection shows the clean state: the form as sent.
    clickRow(w, 0);
    SimCamera renamed = cams[1];
    renamed.name = "Parking-North-Entr";
    EXPECT_EQ(stored().back(), fingerprint(renamed));

    closeAndExpectExitZero(w);
}

// A refused Apply leaves the edits in the form and no row selected; the
// list takes its focus back without selecting one, and the next click on
// the same row asks again.
TEST_F(ProgramFormTest, AfterTheInvalidMaskBoxTheSameRowAsksAgain)
{
    const std::vector<SimCamera> cams = makeCameras(3);
    const XWindowId w = startInManualMode(cams);
    ASSERT_NE(w, 0u) << program.log();

    clickRow(w, 0);
    replaceText(w, maskFieldY, "1.2.3.4");
    click(w, listX, rowY(1));
    ASSERT_NO_FATAL_FAILURE(answer("Camera 3", "alt+y"));
    ASSERT_NO_FATAL_FAILURE(answer("Invalid subnet mask", "Return"));
    settle(w);
    EXPECT_EQ(stored().size(), 2u) << program.log();
    EXPECT_TRUE(program.logLines("sending settings").empty());

    click(w, listX, rowY(1));
    ASSERT_NO_FATAL_FAILURE(answer("Camera 3", "alt+n")) << "the click on the same row did nothing";
    ASSERT_TRUE(waitFor([&] { return stored().size() == 3; }, std::chrono::seconds(5)))
        << program.log();

    clickRow(w, 0);  // shows what "No" loaded: camera 2, clean
    EXPECT_EQ(stored().back(), fingerprint(cams[1]));
    EXPECT_EQ(current().back(), fingerprint(cams[1]));
    EXPECT_TRUE(program.logLines("sending settings").empty());

    closeAndExpectExitZero(w);
}

// The window driven by the keyboard alone, as by an installer with a laptop
// and no mouse. The focus probe, a GTK module loaded into the program
// through GTK_MODULES, writes a "focus: " line each time GTK gives the
// keyboard focus of a window to another control; the program itself knows
// nothing of it.
class ProgramKeyboardTest : public ProgramFormTest
{
protected:
    // Where the main window's focus went, in order: a control, or "none".
    std::vector<std::string> focusLines()
    {
        const std::string prefix = "focus: Tarvic Tool: ";
        std::vector<std::string> lines = program.logLines(prefix);
        for (std::string& line : lines)
            line.erase(0, prefix.size());
        return lines;
    }

    // The controls that took the focus, in order. When Tab wraps around GTK
    // passes through no control at all; that step is left out.
    std::vector<std::string> focusMoves()
    {
        std::vector<std::string> moves = focusLines();
        moves.erase(std::remove(moves.begin(), moves.end(), "none"), moves.end());
        return moves;
    }

    // Waits until the main window's focus is on `control`.
    bool focusComesTo(const std::string& control)
    {
        return waitFor([&] { return !focusLines().empty() && focusLines().back() == control; },
                       std::chrono::seconds(5));
    }

    // Presses `key` `times` times; the control that took the focus each
    // time, "" where the focus stayed.
    std::vector<std::string> walk(XWindowId w, const std::string& key, size_t times)
    {
        std::vector<std::string> went;
        for (size_t i = 0; i < times; ++i)
        {
            const size_t before = focusMoves().size();
            pressKeys(w, key);
            went.push_back(waitFor([&] { return focusMoves().size() > before; },
                                   std::chrono::seconds(5))
                               ? focusMoves().back()
                               : "");
        }
        return went;
    }

    void addressesShowWhole(const std::string& scale);

    static std::vector<std::string> reversed(std::vector<std::string> v)
    {
        std::reverse(v.begin(), v.end());
        return v;
    }

    void tabTo(XWindowId w, const std::string& from, const std::string& to);
    std::string selectedRows();
    void quickSelectionsAskOnce(bool mouse, bool yes);

    // Starts the program among `cams`, switches to manual mode and moves
    // the focus to the list, all by keyboard; 0 when a step failed.
    XWindowId startInManualModeInTheList(const std::vector<SimCamera>& cams)
    {
        sim.setCameras(cams);
        const XWindowId w = startAndWaitForTheList(program, display, cams.size());
        if (!w || !focusComesTo("button Automatic"))
            return 0;
        pressKeys(w, "alt+m");  // "&Manual"
        if (!focusComesTo("button Manual") ||
            walk(w, "shift+Tab", 1) != std::vector<std::string>{"list"})
            return 0;
        return w;
    }
};

// The main window's controls in automatic mode, from the one after the
// Automatic radio button round to it again. A radio group is one stop.
const std::vector<std::string> automaticCycle = {
    "button Auto-configure all", "button Search again", "text", "button Close", "list",
    "button Automatic"};

// In manual mode, from the one after the Manual radio button round to it.
const std::vector<std::string> manualCycle = {
    "button Auto-configure all", "button Search again", "text",
    "entry Camera name", "entry IP address", "entry Subnet mask", "entry Default gateway",
    "entry 1st DNS", "entry 2nd DNS", "entry HTTP port", "entry MAC",
    "button Use DHCP", "button Apply", "button Close", "list", "button Manual"};

// The start-up search runs with the window disabled; the focus and the Tab
// order come out of it whole. Search again keeps the focus where it was.
TEST_F(ProgramKeyboardTest, FromStartUpTabAndShiftTabGoThroughEveryControl)
{
    sim.setCameras(makeCameras(3));
    const XWindowId w = startAndWaitForTheList(program, display, 3);
    ASSERT_NE(w, 0u) << program.log();
    ASSERT_TRUE(focusComesTo("button Automatic")) << "no control has the focus at start-up\n"
                                                  << program.log();

    EXPECT_EQ(walk(w, "Tab", automaticCycle.size()), automaticCycle);
    std::vector<std::string> back = reversed(automaticCycle);
    back.erase(back.begin());
    back.push_back(automaticCycle.back());
    EXPECT_EQ(walk(w, "shift+Tab", back.size()), back);

    // The list gets the focus back from a search that refilled it, and
    // selects no row of its own on taking it.
    EXPECT_EQ(walk(w, "shift+Tab", 1), std::vector<std::string>{"list"});
    pressKeys(w, "alt+e");  // "S&earch again"
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 6; },
                        std::chrono::seconds(10)))
        << program.log();
    EXPECT_TRUE(focusComesTo("list")) << "Search again lost the focus";
    settle(w);
    EXPECT_TRUE(current().empty()) << program.log();
    EXPECT_EQ(walk(w, "Tab", 1), std::vector<std::string>{"button Automatic"});
    EXPECT_TRUE(display.answersPing(w, std::chrono::seconds(5)));

    closeAndExpectExitZero(w);
}

// Each address field holds a whole "255.255.255.255" at a large text size,
// as a desktop's large-text setting gives: a form whose address differs
// from the last one only in its last digit draws differently. Each form is
// loaded the same way, by a search and Down in the list.
void ProgramKeyboardTest::addressesShowWhole(const std::string& scale)
{
    SimCamera widest = makeCameras(1)[0];
    widest.ip = "223.255.255.254";
    widest.netmask = widest.gateway = widest.dns1 = widest.dns2 = "255.255.255.255";
    const std::vector<std::pair<std::string, std::string SimCamera::*>> fields = {
        {"IP address", &SimCamera::ip},    {"Subnet mask", &SimCamera::netmask},
        {"Default gateway", &SimCamera::gateway}, {"1st DNS", &SimCamera::dns1},
        {"2nd DNS", &SimCamera::dns2}};

    program.env.push_back("GDK_DPI_SCALE=" + scale);
    program.animations = false;
    sim.setCameras({widest});
    const XWindowId w = startAndWaitForTheList(program, display, 1);
    ASSERT_NE(w, 0u) << program.log();
    ASSERT_TRUE(focusComesTo("button Automatic")) << program.log();
    pressKeys(w, "alt+m");  // "&Manual"
    ASSERT_TRUE(focusComesTo("button Manual")) << program.log();
    ASSERT_EQ(walk(w, "shift+Tab", 1), std::vector<std::string>{"list"});

    size_t searches = 1;
    const auto loaded = [&](const SimCamera& cam) {
        sim.setCameras({cam});
        pressKeys(w, "alt+e");  // "S&earch again"
        ++searches;
        EXPECT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == searches; },
                            std::chrono::seconds(10)))
            << program.log();
        EXPECT_TRUE(focusComesTo("list"));
        const size_t before = current().size();
        pressKeys(w, "Down");
        EXPECT_TRUE(waitFor([&] { return current().size() == before + 1; },
                            std::chrono::seconds(5)))
            << program.log();
        return drawnPixels(display, program, w);
    };
    // The frame drawn once the program has gone idle can still show a
    // field's old text (seen when the whole test program runs): the window
    // is drawn afresh and read until it shows another picture than
    // `before` (at most 10 s), which a field that cuts off the changed
    // digit never does.
    const auto loadedUnlike = [&](const SimCamera& cam, const std::vector<unsigned char>& before) {
        std::vector<unsigned char> shown = loaded(cam);
        waitFor([&] { return shown != before || (shown = redrawnPixels(display, w)) != before; },
                std::chrono::seconds(10));
        return shown;
    };

    std::vector<unsigned char> last = loaded(widest);
    ASSERT_FALSE(last.empty());
    for (const auto& field : fields)
    {
        SimCamera changed = widest;
        std::string& address = changed.*field.second;
        address.back() = static_cast<char>(address.back() - 1);
        const std::vector<unsigned char> shown = loadedUnlike(changed, last);
        EXPECT_TRUE(shown != last) << field.first << ": " << address << " shows as "
                                   << widest.*field.second;
        last = loadedUnlike(widest, shown);
    }

    closeAndExpectExitZero(w);
}

TEST_F(ProgramKeyboardTest, AddressesShowWholeAtALargeTextSize)
{
    addressesShowWhole("1.25");
}

TEST_F(ProgramKeyboardTest, AddressesShowWholeAtAnEvenLargerTextSize)
{
    addressesShowWhole("1.5");
}

// Every control of the form in the order of its layout, both ways; with
// DHCP on, the three fields it disables are passed over.
TEST_F(ProgramKeyboardTest, TabReachesEveryControlOfTheManualFormInLayoutOrder)
{
    sim.setCameras(makeCameras(2));
    const XWindowId w = startAndWaitForTheList(program, display, 2);
    ASSERT_NE(w, 0u) << program.log();
    ASSERT_TRUE(focusComesTo("button Automatic")) << program.log();
    pressKeys(w, "alt+m");  // "&Manual"
    ASSERT_TRUE(focusComesTo("button Manual")) << program.log();

    EXPECT_EQ(walk(w, "Tab", manualCycle.size()), manualCycle);
    std::vector<std::string> back = reversed(manualCycle);
    back.erase(back.begin());
    back.push_back(manualCycle.back());
    EXPECT_EQ(walk(w, "shift+Tab", back.size()), back);

    EXPECT_EQ(walk(w, "shift+Tab", 4),
              (std::vector<std::string>{"list", "button Close", "button Apply", "button Use DHCP"}));
    pressKeys(w, "space");  // DHCP on
    EXPECT_EQ(walk(w, "shift+Tab", 6),
              (std::vector<std::string>{"entry MAC", "entry HTTP port", "entry 2nd DNS",
                                        "entry 1st DNS", "entry Camera name", "text"}));

    closeAndExpectExitZero(w);
}

// Manual mode, a camera chosen with the arrow keys, its name changed and
// Apply pressed, all by keyboard: the camera at that row is renamed. An edit
// left behind is then refused with Escape at the question.
TEST_F(ProgramKeyboardTest, KeyboardAloneRenamesTheSelectedCamera)
{
    const std::vector<SimCamera> cams = makeCameras(3);
    const XWindowId w = startInManualModeInTheList(cams);
    ASSERT_NE(w, 0u) << program.log();

    // The first Down selects the cursor's row, the first; the second the
    // next row.
    for (size_t selected = 1; selected <= 2; ++selected)
    {
        pressKeys(w, "Down");
        ASSERT_TRUE(waitFor([&] { return current().size() == selected; },
                            std::chrono::seconds(5)))
            << "Down selected nothing\n"
            << program.log();
    }
    std::string row1 = program.logLines("mac: ")[1].substr(5, 17);
    std::transform(row1.begin(), row1.end(), row1.begin(), ::toupper);

    ASSERT_EQ(walk(w, "Tab", 5).back(), "entry Camera name");
    pressKeys(w, "ctrl+a");
    typeText(w, "Porch");
    ASSERT_EQ(walk(w, "Tab", 9).back(), "button Apply");
    pressKeys(w, "Return");
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 6; },
                        std::chrono::seconds(10)))
        << program.log();

    EXPECT_EQ(program.logLines("sending settings").size(), 1u) << program.log();
    for (const SimCamera& now : sim.cameras())
    {
        SCOPED_TRACE(now.mac);
        SimCamera expected =
            *std::find_if(cams.begin(), cams.end(), [&](const SimCamera& c) { return c.mac == now.mac; });
        if (now.mac == row1)
            expected.name = "Porch";
        EXPECT_EQ(fingerprint(now), fingerprint(expected));
    }

    // Back to the name, a new edit, back to the list and on to another row:
    // Escape at the question is No, and nothing is sent.
    ASSERT_EQ(walk(w, "shift+Tab", 9).back(), "entry Camera name");
    pressKeys(w, "ctrl+a");
    typeText(w, "Yard");
    ASSERT_EQ(walk(w, "shift+Tab", 5).back(), "list");
    pressKeys(w, "Down");
    ASSERT_NO_FATAL_FAILURE(answer("Yard", "Escape"));
    settle(w);
    EXPECT_EQ(program.logLines("sending settings").size(), 1u) << program.log();
    for (const SimCamera& now : sim.cameras())
        EXPECT_NE(now.name, "Yard");

    closeAndExpectExitZero(w);
}

// Presses Tab until the focus, now on `from`, comes to `to`, both controls
// of the manual form's Tab cycle; fails the test when a step goes elsewhere.
void ProgramKeyboardTest::tabTo(XWindowId w, const std::string& from, const std::string& to)
{
    const auto at = [](const std::string& control) {
        return std::find(manualCycle.begin(), manualCycle.end(), control) - manualCycle.begin();
    };
    const size_t n = manualCycle.size();
    const size_t steps = (at(to) - at(from) + n) % n;
    std::vector<std::string> expected;
    for (size_t i = 1; i <= steps; ++i)
        expected.push_back(manualCycle[(at(from) + i) % n]);
    ASSERT_EQ(walk(w, "Tab", steps), expected);
}

// A text typed into an address field, Apply pressed with its button: a text
// that is not four whole numbers from 0 to 255 is refused with a box, nothing
// is sent, and the field takes the focus back from the button. A sound
// address then goes out. Yes to the question with a refused address keeps the
// form as typed and loads no other camera.
TEST_F(ProgramKeyboardTest, AddressFieldsRefuseTextsThatAreNoAddress)
{
    const std::vector<SimCamera> cams = makeCameras(3);
    const SimCamera& first = cams[2];  // row 0
    const XWindowId w = startInManualModeInTheList(cams);
    ASSERT_NE(w, 0u) << program.log();
    pressKeys(w, "Down");
    ASSERT_TRUE(waitFor([&] { return stored().size() == 1; }, std::chrono::seconds(5)))
        << program.log();

    struct Field
    {
        std::string control;
        std::string original;
    };
    const Field fields[] = {{"entry IP address", first.ip},
                            {"entry Default gateway", first.gateway},
                            {"entry 1st DNS", first.dns1},
                            {"entry 2nd DNS", first.dns2}};
    std::string focus = "list";
    for (const Field& field : fields)
    {
        std::vector<std::string> texts = {"192.168.1.300", "256.1.2.3", "10.0.0", "1.2.3.4x"};
        if (field.control == "entry IP address")
            texts.push_back("");
        for (const std::string& text : texts)
        {
            SCOPED_TRACE(field.control + " \"" + text + "\"");
            ASSERT_NO_FATAL_FAILURE(tabTo(w, focus, field.control));
            pressKeys(w, "ctrl+a");
            if (text.empty())
                pressKeys(w, "BackSpace");
            else
                typeText(w, text);
            ASSERT_NO_FATAL_FAILURE(tabTo(w, field.control, "button Apply"));
            pressKeys(w, "Return");
            ASSERT_NO_FATAL_FAILURE(answer("Invalid address", "Return"));
            EXPECT_TRUE(focusComesTo(field.control)) << "the field did not get the focus";
            focus = focusLines().back();
            EXPECT_TRUE(program.logLines("sending settings").empty()) << program.log();
        }
        // Typed where the focus is: the field as it was.
        ASSERT_EQ(focus, field.control);
        pressKeys(w, "ctrl+a");
        typeText(w, field.original);
    }

    // A sound address, blanks around it forgiven, goes out as typed.
    ASSERT_NO_FATAL_FAILURE(tabTo(w, focus, "entry IP address"));
    pressKeys(w, "ctrl+a");
    typeText(w, " 10.80.0.99 ");
    ASSERT_NO_FATAL_FAILURE(tabTo(w, "entry IP address", "button Apply"));
    pressKeys(w, "Return");
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 6; },
                        std::chrono::seconds(10)))
        << program.log();
    EXPECT_EQ(program.logLines("sending settings").size(), 1u);
    SimCamera moved = first;
    moved.ip = "10.80.0.99";
    for (const SimCamera& now : sim.cameras())
    {
        if (now.mac == first.mac)
        {
            EXPECT_EQ(fingerprint(now), fingerprint(moved));
        }
    }
    SimCamera applied = first;  // the form as applied, its clean state
    applied.ip = " 10.80.0.99 ";

    // Yes to the question runs the same Apply, refused: nothing is sent and
    // no other camera is loaded over the edit, which the next question
    // still finds in the form.
    ASSERT_NO_FATAL_FAILURE(tabTo(w, "button Apply", "entry IP address"));
    pressKeys(w, "ctrl+a");
    typeText(w, "192.168.1.300");
    ASSERT_NO_FATAL_FAILURE(tabTo(w, "entry IP address", "list"));
    pressKeys(w, "Down");
    ASSERT_NO_FATAL_FAILURE(answer("Camera 3", "alt+y"));
    ASSERT_NO_FATAL_FAILURE(answer("Invalid address", "Return"));
    EXPECT_TRUE(focusComesTo("entry IP address"));
    EXPECT_EQ(program.logLines("sending settings").size(), 1u);

    ASSERT_NO_FATAL_FAILURE(tabTo(w, "entry IP address", "list"));
    pressKeys(w, "Down");
    ASSERT_NO_FATAL_FAILURE(answer("Camera 3", "alt+n"));
    SimCamera typed = first;
    typed.ip = "192.168.1.300";
    EXPECT_EQ(stored().back(), fingerprint(applied)) << "another camera was loaded";
    EXPECT_EQ(current().back(), fingerprint(typed)) << "the edit was lost";
    EXPECT_EQ(program.logLines("sending settings").size(), 1u);

    closeAndExpectExitZero(w);
}

// The rows of the main window's list that are selected now, as the focus
// probe last saw them: "2", or "none".
std::string ProgramKeyboardTest::selectedRows()
{
    const std::string prefix = "selection: Tarvic Tool: ";
    const std::vector<std::string> lines = program.logLines(prefix);
    return lines.empty() ? "none" : lines.back().substr(prefix.size());
}

// Camera 3 (row 0) loaded and "Use DHCP" ticked, then two rows selected at
// once with the keyboard or the mouse, quicker than the program acts on the
// first (the second may also reach the question instead). One question comes, about camera 3's edit. Yes
// sends that edit to camera 3 alone, No sends nothing; either way the form
// then shows the camera of the last row selected, and that row is the one
// highlighted.
void ProgramKeyboardTest::quickSelectionsAskOnce(bool mouse, bool yes)
{
    const std::vector<SimCamera> cams = makeCameras(3);  // rows: Camera 3, 2, 1
    const auto atRow = [&](size_t row) { return cams[2 - row]; };
    const XWindowId w = startInManualModeInTheList(cams);
    ASSERT_NE(w, 0u) << program.log();
    pressKeys(w, "Down");
    ASSERT_TRUE(waitFor([&] { return current().size() == 1; }, std::chrono::seconds(5)))
        << program.log();
    ASSERT_NO_FATAL_FAILURE(tabTo(w, "list", "button Use DHCP"));
    pressKeys(w, "space");
    ASSERT_NO_FATAL_FAILURE(tabTo(w, "button Use DHCP", "list"));

    if (mouse)
        inputAtOnce(w, {}, {{listX, rowY(1)}, {listX, rowY(2)}});
    else
        inputAtOnce(w, {"Down", "Down"}, {});
    ASSERT_NO_FATAL_FAILURE(answer("Camera 3", yes ? "alt+y" : "alt+n"))
        << "one question, answered, leaves no other";
    const size_t searches = yes ? 2 : 1;
    ASSERT_TRUE(waitFor([&] { return program.logLines("mac: ").size() == 3 * searches; },
                        std::chrono::seconds(10)))
        << program.log();
    settle(w);
    EXPECT_EQ(shownWindowTitles(), std::vector<std::string>{"Tarvic Tool"});

    EXPECT_EQ(program.logLines("sending settings").size(), yes ? 1u : 0u) << program.log();
    std::vector<SimCamera> expected = cams;
    if (yes)
        expected[2].dhcp = true;
    const std::vector<SimCamera> now = sim.cameras();
    ASSERT_EQ(now.size(), expected.size());
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_EQ(fingerprint(now[i]), fingerprint(expected[i]));

    // The last row selected is highlighted, and the form holds its camera,
    // clean: the row above loads without a question.
    const std::string highlighted = selectedRows();
    ASSERT_TRUE(highlighted == "1" || highlighted == "2") << highlighted;
    const size_t last = std::stoul(highlighted);
    const size_t asked = stored().size();
    pressKeys(w, "Up");
    ASSERT_TRUE(waitFor([&] { return stored().size() == asked + 1; }, std::chrono::seconds(5)))
        << program.log();
    EXPECT_EQ(stored().back(), fingerprint(atRow(last)));
    EXPECT_EQ(current().back(), fingerprint(atRow(last)));
    settle(w);
    EXPECT_EQ(shownWindowTitles(), std::vector<std::string>{"Tarvic Tool"});
    EXPECT_EQ(selectedRows(), std::to_string(last - 1));

    closeAndExpectExitZero(w);
}

TEST_F(ProgramKeyboardTest, TwoQuickDownsAskOnceAndYesSendsTheEditedCamera)
{
    quickSelectionsAskOnce(false, true);
}

TEST_F(ProgramKeyboardTest, TwoQuickClicksAskOnceAndNoSendsNothing)
{
    quickSelectionsAskOnce(true, false);
}

} // namespace
