// Test support for driving real windows on the harness's X display as a
// user does: top-level windows found by title, keys and clicks sent with
// xdotool, the close request a window manager sends for the close box, and
// the real program started with its standard error kept in a file.
//
// A window takes the keyboard once xdotool has given it the input focus
// (`windowfocus --sync`); plain `xdotool key` and `click` then reach GTK as
// typed keys and real clicks. This holds under bare Xvfb and under a window
// manager (the harness's --wm), where a window is found as the program's own
// window inside the manager's frame.
#ifndef TARVIC_DESKTOP_DRIVER_H
#define TARVIC_DESKTOP_DRIVER_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Polls `done` until it returns true or `limit` has passed; true when it did.
template <class F>
bool waitFor(F done, std::chrono::milliseconds limit,
             std::chrono::milliseconds every = std::chrono::milliseconds(50))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

// An X window identifier (Xlib's Window); 0 for none.
typedef unsigned long XWindowId;

// A connection of its own to the display named by DISPLAY.
class DesktopDisplay
{
public:
    DesktopDisplay();
    ~DesktopDisplay();
    DesktopDisplay(const DesktopDisplay&) = delete;
    DesktopDisplay& operator=(const DesktopDisplay&) = delete;

    bool ok() const { return m_display != nullptr; }

    // The mapped top-level window with exactly this title, or 0.
    XWindowId find(const std::string& title);
    // Waits up to `limit` for that window; 0 when it never came.
    XWindowId waitForWindow(const std::string& title,
                            std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Whether the window is still mapped (shown).
    bool isShown(XWindowId window);

    // What a window manager sends when the user clicks the close box:
    // a WM_DELETE_WINDOW client message.
    void requestClose(XWindowId window);

    // The window's pixels as the screen shows them (where nothing covers
    // it), row by row; empty when they cannot be read.
    std::vector<unsigned char> pixels(XWindowId window);
    // Sends the window the window manager's _NET_WM_PING and waits up to
    // `limit` for its answer. A desktop marks a program that does not answer
    // as not responding and offers to kill it; the toolkit answers only
    // while its event loop runs.
    bool answersPing(XWindowId window, std::chrono::milliseconds limit);
    // Whether a window manager runs on the display.
    bool hasWindowManager();
    // Waits up to `limit` until the window manager has let go of a window
    // that was closed: it is no longer in the manager's client list, and the
    // manager has given the focus to another window. True at once without a
    // window manager.
    bool waitUntilUnmanaged(XWindowId window, std::chrono::milliseconds limit);
    // Asks the window to draw all of itself afresh, as when it is uncovered.
    void redraw(XWindowId window);
    // The same, and waits up to `limit` until the program has drawn all of
    // the window again (as the X server's damage reports show); false when
    // it has not.
    bool redrawn(XWindowId window, std::chrono::milliseconds limit);
    // Waits up to `limit` until the program has drawn the window's next
    // frame, asked for by exposing one pixel of it: a frame draws all that
    // the program had marked to be drawn, so afterwards the screen shows
    // every change the program had made to the window before this call.
    bool framePainted(XWindowId window, std::chrono::milliseconds limit);
    // Covers the window with one of the test's own (plain magenta, above
    // every other window) until the screen shows the cover there (at most
    // `limit`), then takes it away. What the screen shows of the window
    // afterwards is what the program drew since: a program whose event loop
    // is held up leaves the cover's colour there.
    void cover(XWindowId window, std::chrono::milliseconds limit);
    // Sends the window the focus probe's idle request with this number (see
    // focus_probe.c); the program answers with "idle: <number>" on standard
    // error once its event loop has gone idle.
    void requestIdleProbe(XWindowId window, long number);

private:
    void* m_display;  // Display*, kept out of this header: Xlib defines None
};

// Keyboard and mouse through xdotool. Each call gives `window` the input
// focus first and fails the current test when xdotool fails.
// `keys` as xdotool names them: "alt+a", "Return", "Down", "ctrl+a".
void pressKeys(XWindowId window, const std::string& keys);
// Types text into the focused control of `window`.
void typeText(XWindowId window, const std::string& text);
// A left click at (x, y) in the window's own coordinates.
void clickAt(XWindowId window, int x, int y);
// Keys, then left clicks at points in the window's coordinates, one right
// after the other, as fast as the X server takes them: as from a user
// quicker than the program.
void inputAtOnce(XWindowId window, const std::vector<std::string>& keys,
                 const std::vector<std::pair<int, int>>& clicks);
// Moves the window's top left corner to (x, y) on the screen.
void moveWindow(XWindowId window, int x, int y);
// True when the xdotool program is there (Debian package xdotool).
bool haveXdotool();

// The real program, started in a child process with its standard error in
// a file of its own. The destructor kills a program that is still running.
class ProgramRun
{
public:
    explicit ProgramRun(std::string path);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Arguments after the program's name; variables taken out of its
    // environment, then NAME=value entries added to it; work the child does
    // before exec (a private mount, say), returning false to give up with
    // status 126.
    std::vector<std::string> args;
    std::vector<std::string> unsetEnv;
    std::vector<std::string> env;
    std::function<bool()> beforeExec;
    // False: GTK runs the program without animations and with a steady
    // text cursor (a settings file of its own), so that every frame it draws
    // is final and the screen can be compared with a known state at once.
    bool animations = true;

    // Starts the program; false when no child could be made.
    bool start();

    // Everything the program wrote to standard error so far, and the lines
    // of it that begin with `prefix`.
    std::string log() const;
    std::vector<std::string> logLines(const std::string& prefix) const;

    // True once the program has ended (or was never started); `status()`
    // is then its wait status.
    bool exited();
    int status() const { return m_status; }
    // Waits up to `limit` for the end.
    bool waitForExit(std::chrono::milliseconds limit);

private:
    std::string m_path;
    std::string m_stderrPath;
    std::string m_configDir;
    pid_t m_pid = 0;
    int m_status = 0;
};

// Waits up to `limit` for the program's window with this title; 0 when it
// never came or the program ended first.
XWindowId waitForProgramWindow(DesktopDisplay& display, ProgramRun& program,
                               const std::string& title,
                               std::chrono::milliseconds limit = std::chrono::seconds(30));

// Waits up to `limit` until the event loop of `program` (which must load
// the focus probe through GTK_MODULES) has gone idle after everything sent
// to it so far: input, window events, and what they made it do later.
bool waitForIdle(DesktopDisplay& display, ProgramRun& program, XWindowId window,
                 std::chrono::milliseconds limit = std::chrono::seconds(15));

// The size of a window as the X server has it, width and height in pixels;
// {0, 0} when there is no such window. Asks over a connection of its own.
std::pair<int, int> windowSize(XWindowId window);

// Where a window's top left corner is on the screen, in pixels; {0, 0} when
// there is no such window. Asks over a connection of its own.
std::pair<int, int> windowPosition(XWindowId window);

// The titles of the mapped top-level windows that have one, as a user sees
// them on the screen. Asks over a connection of its own.
std::vector<std::string> shownWindowTitles();

// An X server of its own (Xvfb) with one screen of the given size, for a
// test that needs a display other than the harness's. Like the harness's
// server it listens only on an abstract socket, which belongs to the
// network namespace it runs in. The destructor stops it.
class PrivateXServer
{
public:
    PrivateXServer(int width, int height);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Whether the server is up; then `display()` names it (":N").
    bool ok() const { return !m_display.empty(); }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

#endif
