#include "desktop_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "camsim_client.h"  // StderrCapture::lines

// After the simulator's header: Xlib defines None as a macro.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

extern char** environ;

namespace
{

::Display* dpy(void* display)
{
    return static_cast<::Display*>(display);
}

// Runs xdotool with these arguments, without a shell, and waits for it.
bool xdotool(const std::vector<std::string>& args)
{
    std::vector<char*> argv{const_cast<char*>("xdotool")};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The application's own window inside a window manager's frame: the first
// window, depth first, that carries WM_STATE (the manager sets it on every
// client it manages). 0 when there is none.
Window clientBelow(::Display* d, Window frame, Atom wmState)
{
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, frame, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], wmState, 0, 0, False, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success && type != 0)
            found = children[i];
        if (data)
            XFree(data);
        if (!found)
            found = clientBelow(d, children[i], wmState);
    }
    if (children)
        XFree(children);
    return found;
}

// The mapped top-level windows that have a title, with their titles, in
// stacking order from the bottom. Under a window manager each is the
// program's own window inside its frame, so that keys, clicks, pixels and
// close requests go to the same window with and without a manager.
std::vector<std::pair<Window, std::string>> shownTopLevels(::Display* d)
{
    std::vector<std::pair<Window, std::string>> shown;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return shown;
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    // A window can go between the listing and the questions about it (a box
    // that closes); Xlib's own handler would end the process on that error.
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    for (unsigned int i = 0; i < n; ++i)
    {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable)
            continue;
        Window window = children[i];
        char* name = nullptr;
        if (!XFetchName(d, window, &name) || !name)
        {
            // A frame: the title is the client's.
            const Window client = clientBelow(d, window, wmState);
            if (!client || !XGetWindowAttributes(d, client, &attrs) ||
                attrs.map_state != IsViewable || !XFetchName(d, client, &name) || !name)
                continue;
            window = client;
        }
        shown.emplace_back(window, name);
        XFree(name);
    }
    XSync(d, False);
    XSetErrorHandler(previous);
    if (children)
        XFree(children);
    return shown;
}

// Exposes the rectangle (x, y, width, height) of the window and waits up to
// `limit` until the program has drawn all of it again, as the server's
// damage reports show. Drawing is reported whether or not it changed a pixel.
bool exposeAndWaitForDrawing(::Display* d, Window window, int x, int y, int width, int height,
                             std::chrono::milliseconds limit)
{
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(d, &damageEvent, &damageError))
    {
        ADD_FAILURE() << "the X server has no DAMAGE extension";
        return false;
    }
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    // The server is held while the exposure is made and the reports begin:
    // the program cannot draw in between, and the server's own clearing of
    // the area is not reported as the program's drawing.
    XGrabServer(d);
    XClearArea(d, window, x, y, unsigned(width), unsigned(height), True);
    const Damage damage = XDamageCreate(d, window, XDamageReportRawRectangles);
    XUngrabServer(d);
    XSync(d, False);

    std::vector<bool> drawn(size_t(width) * size_t(height), false);
    size_t left = drawn.size();
    waitFor(
        [&] {
            while (XPending(d))
            {
                XEvent event;
                XNextEvent(d, &event);
                if (event.type != damageEvent + XDamageNotify)
                    continue;
                const XDamageNotifyEvent* notify = reinterpret_cast<XDamageNotifyEvent*>(&event);
                if (notify->damage != damage)
                    continue;
                const int x0 = std::max(int(notify->area.x), x);
                const int y0 = std::max(int(notify->area.y), y);
                const int x1 = std::min(int(notify->area.x) + int(notify->area.width), x + width);
                const int y1 = std::min(int(notify->area.y) + int(notify->area.height), y + height);
                for (int row = y0; row < y1; ++row)
                    for (int col = x0; col < x1; ++col)
                    {
                        const size_t i = size_t(row - y) * size_t(width) + size_t(col - x);
                        if (!drawn[i])
                        {
                            drawn[i] = true;
                            --left;
                        }
                    }
            }
            return left == 0;
        },
        limit, std::chrono::milliseconds(5));
    XDamageDestroy(d, damage);
    XSync(d, False);
    XSetErrorHandler(previous);
    return left == 0;
}

} // namespace

DesktopDisplay::DesktopDisplay() : m_display(XOpenDisplay(nullptr)) {}

DesktopDisplay::~DesktopDisplay()
{
    if (m_display)
        XCloseDisplay(dpy(m_display));
}

XWindowId DesktopDisplay::find(const std::string& title)
{
    for (const auto& window : shownTopLevels(dpy(m_display)))
        if (window.second == title)
            return window.first;
    return 0;
}

XWindowId DesktopDisplay::waitForWindow(const std::string& title, std::chrono::milliseconds limit)
{
    XWindowId w = 0;
    waitFor([&] { return (w = find(title)) != 0; }, limit);
    return w;
}

bool DesktopDisplay::isShown(XWindowId window)
{
    XWindowAttributes attrs;
    // A window that is gone makes Xlib report an error; treat it as hidden.
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    const bool shown = XGetWindowAttributes(dpy(m_display), window, &attrs) &&
                       attrs.map_state == IsViewable;
    XSync(dpy(m_display), False);
    XSetErrorHandler(previous);
    return shown;
}

namespace
{
// Sends a window a client message of the given type with two numbers.
void sendClientMessage(::Display* d, XWindowId window, const char* type, long first, long second)
{
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    XSendEvent(d, window, False, NoEventMask, &event);
    XFlush(d);
}
} // namespace

void DesktopDisplay::requestClose(XWindowId window)
{
    ::Display* d = dpy(m_display);
    sendClientMessage(d, window, "WM_PROTOCOLS",
                      static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False)), CurrentTime);
}

std::vector<unsigned char> DesktopDisplay::pixels(XWindowId window)
{
    ::Display* d = dpy(m_display);
    // A window that is gone, or one partly off the screen, cannot be read:
    // Xlib reports an error, whose default handler would end the process.
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attrs;
    XImage* image = nullptr;
    if (XGetWindowAttributes(d, window, &attrs))
        image = XGetImage(d, window, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (!image)
        return {};
    std::vector<unsigned char> rows;
    const size_t rowBytes = size_t(image->width) * size_t(image->bits_per_pixel / 8);
    for (int y = 0; y < image->height; ++y)
    {
        const char* row = image->data + size_t(y) * size_t(image->bytes_per_line);
        rows.insert(rows.end(), row, row + rowBytes);
    }
    // A pixel of 32 bits carries 24 of colour; what drawing leaves in the
    // other 8 varies with how it was drawn (an image copied or composited),
    // not with what the screen shows. Only the colour is kept.
    if (image->bits_per_pixel == 32)
    {
        const uint32_t colour =
            uint32_t(image->red_mask | image->green_mask | image->blue_mask);
        for (size_t i = 0; i + 4 <= rows.size(); i += 4)
        {
            uint32_t pixel;
            std::memcpy(&pixel, &rows[i], 4);
            pixel &= colour;
            std::memcpy(&rows[i], &pixel, 4);
        }
    }
    XDestroyImage(image);
    return rows;
}

bool DesktopDisplay::answersPing(XWindowId window, std::chrono::milliseconds limit)
{
    ::Display* d = dpy(m_display);
    const Window root = DefaultRootWindow(d);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    // The client answers by sending the message back to the root window for
    // whoever watches the root's substructure, as a window manager does.
    XWindowAttributes rootAttrs;
    XGetWindowAttributes(d, root, &rootAttrs);
    XSelectInput(d, root, rootAttrs.your_event_mask | SubstructureNotifyMask);

    static long serial = 0;
    const long stamp = ++serial;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(d, window, False, NoEventMask, &event);
    XFlush(d);

    bool answered = false;
    waitFor(
        [&] {
            while (XPending(d))
            {
                XEvent reply;
                XNextEvent(d, &reply);
                if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                    static_cast<Atom>(reply.xclient.data.l[0]) == ping &&
                    reply.xclient.data.l[1] == stamp &&
                    static_cast<Window>(reply.xclient.data.l[2]) == window)
                    answered = true;
            }
            return answered;
        },
        limit, std::chrono::milliseconds(10));
    return answered;
}

bool DesktopDisplay::hasWindowManager()
{
    ::Display* d = dpy(m_display);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False),
                           0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        items > 0;
    if (data)
        XFree(data);
    return found;
}

bool DesktopDisplay::waitUntilUnmanaged(XWindowId window, std::chrono::milliseconds limit)
{
    if (!hasWindowManager())
        return true;
    ::Display* d = dpy(m_display);
    const Atom clients = XInternAtom(d, "_NET_CLIENT_LIST", False);
    return waitFor(
        [&] {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            bool listed = false;
            if (XGetWindowProperty(d, DefaultRootWindow(d), clients, 0, 65536, False, XA_WINDOW,
                                   &type, &format, &items, &after, &data) == Success &&
                data && format == 32)
            {
                const unsigned long* ids = reinterpret_cast<const unsigned long*>(data);
                listed = std::find(ids, ids + items, window) != ids + items;
            }
            if (data)
                XFree(data);
            return !listed;
        },
        limit, std::chrono::milliseconds(10));
}

void DesktopDisplay::redraw(XWindowId window)
{
    // Clearing with exposures makes the server send Expose for all of it.
    XClearArea(dpy(m_display), window, 0, 0, 0, 0, True);
    XFlush(dpy(m_display));
}

bool DesktopDisplay::redrawn(XWindowId window, std::chrono::milliseconds limit)
{
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy(m_display), window, &attrs))
        return false;
    return exposeAndWaitForDrawing(dpy(m_display), window, 0, 0, attrs.width, attrs.height,
                                   limit);
}

bool DesktopDisplay::framePainted(XWindowId window, std::chrono::milliseconds limit)
{
    return exposeAndWaitForDrawing(dpy(m_display), window, 0, 0, 1, 1, limit);
}

void DesktopDisplay::requestIdleProbe(XWindowId window, long number)
{
    sendClientMessage(dpy(m_display), window, "TARVIC_IDLE_PROBE", number, 0);
}

void DesktopDisplay::cover(XWindowId window, std::chrono::milliseconds limit)
{
    ::Display* d = dpy(m_display);
    const Window root = DefaultRootWindow(d);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, window, &attrs))
        return;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, window, root, 0, 0, &x, &y, &child);
    // Override-redirect: no window manager frames it or changes its place.
    XSetWindowAttributes set;
    set.override_redirect = True;
    set.background_pixel = 0xFF00FF;
    const Window lid = XCreateWindow(d, root, x, y, unsigned(attrs.width), unsigned(attrs.height),
                                     0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &set);
    XMapRaised(d, lid);
    XSync(d, False);
    // The server paints the lid's background as it maps it.
    EXPECT_TRUE(waitFor(
        [&] {
            XWindowAttributes lidAttrs;
            return XGetWindowAttributes(d, lid, &lidAttrs) && lidAttrs.map_state == IsViewable;
        },
        limit))
        << "the cover was not shown";
    XDestroyWindow(d, lid);
    XSync(d, False);
}

void pressKeys(XWindowId window, const std::string& keys)
{
    EXPECT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(window), "key", keys}))
        << "xdotool key " << keys;
}

void typeText(XWindowId window, const std::string& text)
{
    EXPECT_TRUE(xdotool(
        {"windowfocus", "--sync", std::to_string(window), "type", "--delay", "20", text}))
        << "xdotool type " << text;
}

void clickAt(XWindowId window, int x, int y)
{
    // No --sync on the move: it waits for the pointer to arrive, and when
    // the pointer is there already (a second click on the same spot) it
    // waits out xdotool's time-out of 15 s. The server takes the move and
    // the click in order, so the click lands at (x, y) without it.
    EXPECT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(window), "mousemove", "--window",
                         std::to_string(window), std::to_string(x), std::to_string(y), "click",
                         "1"}))
        << "xdotool click at " << x << "," << y;
}

void inputAtOnce(XWindowId window, const std::vector<std::string>& keys,
                 const std::vector<std::pair<int, int>>& clicks)
{
    std::vector<std::string> args = {"windowfocus", "--sync", std::to_string(window)};
    if (!keys.empty())
    {
        args.insert(args.end(), {"key", "--delay", "0"});
        args.insert(args.end(), keys.begin(), keys.end());
    }
    // Moves without --sync, as in clickAt.
    for (const std::pair<int, int>& p : clicks)
        args.insert(args.end(), {"mousemove", "--window", std::to_string(window),
                                 std::to_string(p.first), std::to_string(p.second), "click", "1"});
    EXPECT_TRUE(xdotool(args)) << "xdotool input at once";
}

void moveWindow(XWindowId window, int x, int y)
{
    EXPECT_TRUE(xdotool({"windowmove", std::to_string(window), std::to_string(x),
                         std::to_string(y)}))
        << "xdotool windowmove";
}

bool haveXdotool()
{
    return xdotool({"version"});
}

ProgramRun::ProgramRun(std::string path) : m_path(std::move(path))
{
    char tmpl[] = "/tmp/tarvic-program-stderr.XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0)
    {
        close(fd);
        m_stderrPath = tmpl;
    }
}

ProgramRun::~ProgramRun()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (!m_stderrPath.empty())
        unlink(m_stderrPath.c_str());
    if (!m_configDir.empty())
    {
        unlink((m_configDir + "/gtk-3.0/settings.ini").c_str());
        rmdir((m_configDir + "/gtk-3.0").c_str());
        rmdir(m_configDir.c_str());
    }
}

namespace
{
// A configuration directory whose GTK settings turn off animations and the
// text cursor's blinking; "" when it cannot be made.
std::string stillGtkConfig()
{
    char tmpl[] = "/tmp/tarvic-program-config.XXXXXX";
    if (!mkdtemp(tmpl))
        return "";
    const std::string dir = tmpl;
    mkdir((dir + "/gtk-3.0").c_str(), 0700);
    std::ofstream out(dir + "/gtk-3.0/settings.ini");
    out << "[Settings]\ngtk-enable-animations=false\ngtk-cursor-blink=false\n";
    return out ? dir : "";
}
} // namespace

bool ProgramRun::start()
{
    if (m_stderrPath.empty())
        return false;
    if (!animations && m_configDir.empty() && (m_configDir = stillGtkConfig()).empty())
        return false;
    m_pid = fork();
    if (m_pid < 0)
    {
        m_pid = 0;
        return false;
    }
    if (m_pid > 0)
        return true;

    const int err = open(m_stderrPath.c_str(), O_WRONLY | O_TRUNC);
    if (err >= 0)
        dup2(err, 2);
    for (const std::string& name : unsetEnv)
        unsetenv(name.c_str());
    if (!m_configDir.empty())
        setenv("XDG_CONFIG_HOME", m_configDir.c_str(), 1);
    for (const std::string& entry : env)
        putenv(strdup(entry.c_str()));
    if (beforeExec && !beforeExec())
    {
        perror("preparing the program's start");
        _exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(m_path.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(m_path.c_str(), argv.data());
    perror("execv");
    _exit(127);
}

std::string ProgramRun::log() const
{
    std::ifstream in(m_stderrPath);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> ProgramRun::logLines(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& line : StderrCapture::lines(log()))
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

bool ProgramRun::exited()
{
    if (m_pid <= 0)
        return true;
    if (waitpid(m_pid, &m_status, WNOHANG) == m_pid)
    {
        m_pid = 0;
        return true;
    }
    return false;
}

bool ProgramRun::waitForExit(std::chrono::milliseconds limit)
{
    return waitFor([this] { return exited(); }, limit);
}

XWindowId waitForProgramWindow(DesktopDisplay& display, ProgramRun& program,
                               const std::string& title, std::chrono::milliseconds limit)
{
    XWindowId w = 0;
    waitFor([&] { return (w = display.find(title)) != 0 || program.exited(); }, limit);
    return w;
}

bool waitForIdle(DesktopDisplay& display, ProgramRun& program, XWindowId window,
                 std::chrono::milliseconds limit)
{
    static long probes = 0;
    const std::string answer = "idle: " + std::to_string(++probes);
    display.requestIdleProbe(window, probes);
    return waitFor(
        [&] {
            const std::vector<std::string> lines = program.logLines("idle: ");
            return std::find(lines.begin(), lines.end(), answer) != lines.end() ||
                   program.exited();
        },
        limit, std::chrono::milliseconds(10)) &&
           !program.exited();
}

std::pair<int, int> windowSize(XWindowId window)
{
    ::Display* d = XOpenDisplay(nullptr);
    if (!d)
        return {0, 0};
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attrs;
    std::pair<int, int> size{0, 0};
    if (XGetWindowAttributes(d, window, &attrs))
        size = {attrs.width, attrs.height};
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return size;
}

std::pair<int, int> windowPosition(XWindowId window)
{
    ::Display* d = XOpenDisplay(nullptr);
    if (!d)
        return {0, 0};
    XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    int x = 0, y = 0;
    Window child = 0;
    std::pair<int, int> position{0, 0};
    if (XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child))
        position = {x, y};
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return position;
}

std::vector<std::string> shownWindowTitles()
{
    std::vector<std::string> titles;
    ::Display* d = XOpenDisplay(nullptr);
    if (!d)
        return titles;
    for (const auto& window : shownTopLevels(d))
        if (!window.second.empty())
            titles.push_back(window.second);
    XCloseDisplay(d);
    return titles;
}

PrivateXServer::PrivateXServer(int width, int height)
{
    int ready[2];
    if (pipe(ready) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0)
    {
        close(ready[0]);
        // The server compiles its keymap into /var/lib/xkb/server-<display>.xkm,
        // where the private servers of parallel tests, all on the same
        // display number, would write and delete each other's file. It gets
        // a directory of its own, in a mount namespace of its own.
        if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0)
            mount("tarvic-xkb", "/var/lib/xkb", "tmpfs", 0, "mode=0755");
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(ready[1]);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-nolisten", "unix",
               "-nolock", "-noreset", "-screen", "0", screen.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    if (m_pid < 0)
    {
        m_pid = 0;
        close(ready[0]);
        return;
    }

    // The server writes its display number once it takes connections; on a
    // busy machine its start (a keymap compiled) can take many seconds.
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c;
    while (poll(&wait, 1, 60000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (!number.empty())
        m_display = ":" + number;
}

PrivateXServer::~PrivateXServer()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

