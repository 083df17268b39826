// The real program, started as a user starts it: it finds the simulated
// cameras at start-up, translates itself from the languages directory when
// a catalog is there, and ends with status 0 when its window is closed
// through the window manager's close request.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "camsim_client.h"

// After the simulator's header: Xlib defines None as a macro.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace
{

using Clock = std::chrono::steady_clock;

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int countLines(const std::string& text, const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : StderrCapture::lines(text))
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// The top-level windows of the display, found without a window manager:
// GTK's frames are then direct children of the root window.
class Display
{
public:
    Display() : m_dpy(XOpenDisplay(nullptr)) {}
    ~Display()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    bool ok() const { return m_dpy != nullptr; }

    // The mapped top-level window with this title, or 0.
    Window find(const std::string& title)
    {
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        Window found = 0;
        XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &root, &parent, &children, &n);
        for (unsigned int i = 0; i < n && !found; ++i)
        {
            XWindowAttributes attrs;
            char* name = nullptr;
            if (XGetWindowAttributes(m_dpy, children[i], &attrs) && attrs.map_state == IsViewable &&
                XFetchName(m_dpy, children[i], &name) && name)
            {
                if (title == name)
                    found = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    // What a window manager sends when the user clicks the close box.
    void requestClose(Window w)
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(m_dpy, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = XInternAtom(m_dpy, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_dpy, w, False, NoEventMask, &event);
        XFlush(m_dpy);
    }

private:
    ::Display* m_dpy;
};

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

// How the child is prepared before it becomes the program.
struct Launch
{
    std::vector<std::string> args;           // after the program's name
    std::vector<std::string> env;            // NAME=value, added or replaced
    std::string catalog;                     // a .mo file to show as the "dumira" catalog
    std::string catalogLanguage;             // its language directory, e.g. "de"
    std::string scratch;                     // a directory for the overlay of /usr/share
};

// In the child, before exec: a private mount namespace in which
// /usr/share is overlaid so that the languages directory holds the
// catalog. Nothing of it is seen outside the child.
bool showCatalog(const Launch& launch)
{
    const std::string top = launch.scratch + "/overlay";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    fs::create_directories(top);
    if (mount("tmpfs", top.c_str(), "tmpfs", 0, nullptr) != 0)
        return false;
    const std::string dir = top + "/upper/dumira/languages/" + launch.catalogLanguage + "/LC_MESSAGES";
    std::error_code error;
    fs::create_directories(dir, error);
    fs::create_directories(top + "/work", error);
    fs::copy_file(launch.catalog, dir + "/dumira.mo", error);
    if (error)
        return false;
    const std::string options =
        "lowerdir=/usr/share,upperdir=" + top + "/upper,workdir=" + top + "/work";
    return mount("overlay", "/usr/share", "overlay", 0, options.c_str()) == 0;
}

pid_t start(const Launch& launch, const std::string& stderrPath)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;

    const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0)
        dup2(err, 2);
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LOCPATH"})
        unsetenv(name);
    for (const std::string& entry : launch.env)
        putenv(strdup(entry.c_str()));
    if (!launch.catalog.empty() && !showCatalog(launch))
    {
        perror("preparing the catalog overlay");
        _exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(TARVICTOOL_PATH)};
    for (const std::string& a : launch.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TARVICTOOL_PATH, argv.data());
    perror("execv");
    _exit(127);
}

// Polls `done` every 50 ms until it is true or `seconds` have passed.
template <class F>
bool waitFor(F done, int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done())
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class ProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        requireHarnessNamespace();
        ASSERT_TRUE(display.ok()) << "no X display: run through netns-run --xvfb";
        ASSERT_FALSE(dir.path().empty());
        stderrPath = dir.path() + "/stderr";
    }

    void TearDown() override
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Waits for the window titled `title`, returns 0 when it never comes.
    Window waitForWindow(const std::string& title)
    {
        Window w = 0;
        waitFor([&] { return (w = display.find(title)) != 0 || exited(); }, 30);
        return w;
    }

    bool exited()
    {
        if (pid <= 0)
            return true;
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = 0;
            return true;
        }
        return false;
    }

    // Closes the window as a window manager would and waits for the exit.
    void closeAndExpectExitZero(Window w)
    {
        display.requestClose(w);
        ASSERT_TRUE(waitFor([&] { return exited(); }, 15)) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    CamsimClient sim;
    Display display;
    TempDir dir;
    std::string stderrPath;
    pid_t pid = 0;
    int status = 0;
};

TEST_F(ProgramTest, ListsTheCamerasAtStartAndEndsWhenClosed)
{
    sim.setCameras(makeCameras(3));
    Launch launch;
    launch.args = {"--no-such-option", "stray-argument"};  // ignored
    pid = start(launch, stderrPath);

    const Window w = waitForWindow("Tarvic Tool");
    ASSERT_NE(w, 0u) << readFile(stderrPath);
    ASSERT_TRUE(waitFor([&] { return countLines(readFile(stderrPath), "mac: ") == 3; }, 10))
        << readFile(stderrPath);
    const std::string err = readFile(stderrPath);
    EXPECT_NE(err.find("mac: 02:7a:c0:00:00:03 Camera 3\n"
                       "mac: 02:7a:c0:00:00:02 Camera 2\n"
                       "mac: 02:7a:c0:00:00:01 Camera 1\n"),
              std::string::npos)
        << err;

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
    Launch launch;
    launch.env = {"LANG=de_DE.UTF-8", "LOCPATH=" + locales};
    launch.catalog = mo;
    launch.catalogLanguage = "de";
    launch.scratch = dir.path();
    pid = start(launch, stderrPath);

    const Window w = waitForWindow("Tarvic Werkzeug");
    ASSERT_NE(w, 0u) << readFile(stderrPath);
    EXPECT_EQ(display.find("Tarvic Tool"), 0u);
    ASSERT_TRUE(waitFor([&] { return countLines(readFile(stderrPath), "mac: ") == 1; }, 10))
        << readFile(stderrPath);
    closeAndExpectExitZero(w);

    // The machine's own directory was never touched.
    EXPECT_FALSE(fs::exists("/usr/share/dumira/languages/de"));
}

} // namespace
