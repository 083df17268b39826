// Searches on a host with two interfaces, one of them with two addresses,
// and a camera behind each: run by root and by an ordinary user, every
// IPv4 address gets its copy of each request and every camera is found.
// Runs only inside the namespace harness with its second interface.
#include <arpa/inet.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camerafinder.h"
#include "camsim_client.h"
#include "request_capture.h"
#include "sim_record.h"

namespace {

typedef std::vector<std::string> Lines;

const uid_t kNobody = 65534;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string recordText(const camera_data& cam)
{
    const wxString text = cam.ip + "|" + cam.mac + "|" + cam.netmask + "|" + cam.gateway + "|" +
                          cam.name + "|" + cam.httpPort + "|" + cam.dns1 + "|" + cam.dns2 + "|" +
                          (cam.dhcp ? "1" : "0");
    return text.utf8_string();
}

// The effective capabilities of this process, as /proc words them.
std::string effectiveCapabilities()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 7, "CapEff:") == 0)
            return line.substr(line.find_first_not_of(" \t", 7));
    return "unknown";
}

// Runs a search in a child process, as root or as the unprivileged user
// 65534, and returns its result line and its records, one line each. The
// child's standard error goes where this process's goes.
Lines searchInChild(bool unprivileged)
{
    int results[2];
    if (pipe(results) != 0)
        return {"pipe failed"};
    const pid_t child = fork();
    if (child == 0) {
        close(results[0]);
        std::string out;
        if (unprivileged && (setgroups(0, nullptr) != 0 ||
                             setresgid(kNobody, kNobody, kNobody) != 0 ||
                             setresuid(kNobody, kNobody, kNobody) != 0)) {
            out = std::string("cannot drop privileges: ") + std::strerror(errno) + "\n";
        } else {
            out = "uid " + std::to_string(geteuid()) + " capabilities " +
                  effectiveCapabilities() + "\n";
            camera_set found;
            const int result = TarvicFinder().Search(nullptr, &found, nullptr);
            out += "result " + std::to_string(result) + "\n";
            for (const camera_data& cam : found)
                out += recordText(cam) + "\n";
        }
        const ssize_t written = write(results[1], out.data(), out.size());
        _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    close(results[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(results[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(results[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return StderrCapture::lines(text);
}

class TwoInterfacesTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(environment("CAMSIM_CONTROL_2").empty())
            << "run this test through tests/netns/netns-run --second-iface";
    }
};

TEST_P(TwoInterfacesTest, EveryAddressGetsItsCopyAndEveryCameraIsFound)
{
    const bool unprivileged = GetParam();
    CamsimClient first;
    CamsimClient second(environment("CAMSIM_CONTROL_2"));
    const std::vector<SimCamera> firstCams = makeCameras(2);
    SimCamera behind = defaultCamera(3);
    behind.ip = "10.78.0.50";  // on the second interface's network
    behind.name = "Second";
    first.setCameras(firstCams);
    second.setCameras({behind});

    RequestCapture capture;
    ASSERT_TRUE(capture.ok()) << std::strerror(errno);
    StderrCapture stderrCapture;
    stderrCapture.start();
    const Lines lines = searchInChild(unprivileged);
    const Lines diagnostics = StderrCapture::lines(stderrCapture.stop());

    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(unprivileged ? "uid 65534 capabilities 0000000000000000"
                           : "uid 0 capabilities " + effectiveCapabilities(),
              lines[0]);
    const Lines expected = {"result 1", recordText(recordOf(behind)),
                            recordText(recordOf(firstCams[1])),
                            recordText(recordOf(firstCams[0]))};
    EXPECT_EQ(expected, Lines(lines.begin() + 1, lines.end()));

    // Per pass one copy through the loopback interface, one through the
    // first interface and one per address of the second, in list order.
    const std::string one = environment("TARVIC_NETNS_IFACE");
    const std::string two = environment("TARVIC_NETNS_IFACE_2");
    Lines copies;
    for (int pass = 0; pass < 5; ++pass)
        copies.insert(copies.end(), {"lo", one, two, two});
    EXPECT_EQ(copies, capture.interfaces(kSearchCommand));

    // No interface refused its copy: only trace and "recvfrom" lines.
    Lines others;
    for (const std::string& line : diagnostics)
        if (line.compare(0, 1, ".") != 0 && line.compare(0, 10, "recvfrom: ") != 0)
            others.push_back(line);
    EXPECT_EQ(Lines(), others);
}

INSTANTIATE_TEST_SUITE_P(AsRootAndAsOrdinaryUser, TwoInterfacesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Unprivileged" : "Root";
                         });

} // namespace
