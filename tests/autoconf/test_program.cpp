// The real program under Xvfb, driven from the keyboard as a user drives
// it: "Auto-configure all", Apply, OK, then the simulator's records show the
// whole automatic configuration and the program lists the cameras again.
//
// Without a window manager a window takes the keyboard once xdotool has
// given it the input focus; the keys then reach GTK as typed keys, and
// Alt+letter presses the button with that mnemonic.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "camsim_client.h"
#include "run_records.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Runs a command and returns what it wrote to standard output.
std::string output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

template <class F>
bool waitFor(F done, std::chrono::milliseconds limit,
             std::chrono::milliseconds every = std::chrono::milliseconds(50))
{
    const auto end = Clock::now() + limit;
    while (!done())
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

class ProgramAutoConf : public testing::Test
{
protected:
    void SetUp() override
    {
        requireHarnessNamespace();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X display: run through netns-run --xvfb";
        ASSERT_EQ(std::system("xdotool version >/dev/null 2>&1"), 0)
            << "xdotool is missing (Debian package: xdotool)";
        char tmpl[] = "/tmp/tarvic-autoconf-stderr.XXXXXX";
        const int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        stderrPath = tmpl;
    }

    void TearDown() override
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        unlink(stderrPath.c_str());
    }

    void start()
    {
        pid = fork();
        if (pid != 0)
            return;
        const int err = open(stderrPath.c_str(), O_WRONLY | O_TRUNC);
        if (err >= 0)
            dup2(err, 2);
        execl(TARVICTOOL_PATH, TARVICTOOL_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }

    std::string log()
    {
        std::ifstream in(stderrPath);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<std::string> logLines(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& line : StderrCapture::lines(log()))
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }

    // The shown top-level window with exactly this title, "" when none.
    static std::string window(const std::string& title)
    {
        std::istringstream ids(output("xdotool search --onlyvisible --name '^" + title + "$'"));
        std::string id;
        ids >> id;
        return id;
    }

    std::string waitForWindow(const std::string& title)
    {
        std::string id;
        waitFor([&] { return !(id = window(title)).empty() || exited(); },
                std::chrono::seconds(30));
        return id;
    }

    // Gives the window the keyboard and types the keys there.
    static void press(const std::string& id, const std::string& keys)
    {
        ASSERT_EQ(std::system(("xdotool windowfocus --sync " + id + " key " + keys).c_str()), 0);
    }

    bool exited()
    {
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
            pid = 0;
        return pid <= 0;
    }

    CamsimClient sim;
    std::string stderrPath;
    pid_t pid = 0;
    int status = 0;
};

TEST_F(ProgramAutoConf, AutoConfiguresEveryListedCameraFromTheKeyboard)
{
    const std::vector<SimCamera> cams = makeCameras(3);
    sim.setCameras(cams);
    start();
    const std::string main = waitForWindow("Tarvic Tool");
    ASSERT_FALSE(main.empty()) << log();
    ASSERT_TRUE(waitFor([&] { return logLines("mac: ").size() == 3; }, std::chrono::seconds(10)))
        << log();
    sim.clearLog();

    press(main, "alt+o");  // "Aut&o-configure all"
    const std::string dialog = waitForWindow("Automatic configuration");
    ASSERT_FALSE(dialog.empty()) << log();
    press(dialog, "alt+a");  // "&Apply"

    // A camera takes about a second; after the last one's requests comes
    // its pause, and then OK is enabled.
    ASSERT_TRUE(
        waitFor([&] { return sim.httpRequests().size() >= 6; }, std::chrono::seconds(30)))
        << log();
    ASSERT_TRUE(waitFor(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            if (window("Automatic configuration").empty())
                return true;
            press(dialog, "alt+o");  // "&OK"
            return false;
        },
        std::chrono::seconds(15), std::chrono::milliseconds(0)))
        << "the dialog did not end with OK\n"
        << log();

    // The main window searches again and lists the cameras at their new
    // addresses.
    ASSERT_TRUE(waitFor([&] { return logLines("mac: ").size() == 6; }, std::chrono::seconds(10)))
        << log();

    const std::vector<SimCamera> listed = inListOrder(cams);
    const std::vector<std::string> ips = addressesFrom("192.168.38.", 70, 3);
    expectRun(sim, listed, ips);
    std::vector<std::string> sent;
    for (size_t i = 0; i < listed.size(); ++i)
        sent.push_back("sending: " + ips[i] + " [" + listed[i].mac + "]");
    EXPECT_EQ(logLines("sending: "), sent);
    for (const SimCamera& cam : sim.cameras())
        EXPECT_EQ(cam.ip.compare(0, 11, "192.168.38."), 0) << cam.mac << " " << cam.ip;

    press(main, "alt+c");  // "&Close"
    ASSERT_TRUE(waitFor([&] { return exited(); }, std::chrono::seconds(15))) << "still running";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
