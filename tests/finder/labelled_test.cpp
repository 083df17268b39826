// Searches and settings on a host whose cameras hang off an address with a
// label (as ifupdown adds "iface eth0:1"), while the default route goes
// through a second interface. The system lists that address under its
// label, which is no device name; each copy must still leave through the
// device that holds its address, never through the default route.
// Runs only inside the namespace harness with --labelled-iface.
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camerafinder.h"
#include "camsim_client.h"
#include "request_capture.h"
#include "sim_record.h"

namespace {

typedef std::vector<std::string> Lines;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The names under which the system lists this namespace's IPv4 addresses.
Lines addressNames()
{
    Lines names;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return names;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET)
            names.push_back(entry->ifa_name);
    freeifaddrs(list);
    return names;
}

// Standard error lines other than trace and "recvfrom" lines, and the
// "sending" lines of SendSettings.
Lines unexpectedLines(const Lines& lines)
{
    Lines others;
    for (const std::string& line : lines)
        if (line.compare(0, 1, ".") != 0 && line.compare(0, 10, "recvfrom: ") != 0 &&
            line.compare(0, 9, "sending: ") != 0 && line != "sending settings...")
            others.push_back(line);
    return others;
}

class LabelledAddressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(environment("TARVIC_NETNS_LABEL").empty())
            << "run this test through tests/netns/netns-run --labelled-iface";
        // The layout this test is about: the cameras' side is listed only
        // under its label.
        const Lines names = addressNames();
        ASSERT_EQ(Lines({"lo", labelled, office, office}), names);

        behindLabel = makeCameras(3);
        SimCamera onOffice = defaultCamera(7);
        onOffice.ip = "10.78.0.50";
        onOffice.name = "Office";
        onOfficeLan = {onOffice};
        first.setCameras(behindLabel);
        second.setCameras(onOfficeLan);
    }

    // Per broadcast one copy through loopback, one through the labelled
    // address's device and one per address of the office interface.
    Lines copiesOf(int broadcasts) const
    {
        Lines copies;
        for (int i = 0; i < broadcasts; ++i)
            copies.insert(copies.end(), {"lo", device, office, office});
        return copies;
    }

    const std::string labelled = environment("TARVIC_NETNS_LABEL");
    const std::string device = environment("TARVIC_NETNS_IFACE");
    const std::string office = environment("TARVIC_NETNS_IFACE_2");
    CamsimClient first;
    CamsimClient second{environment("CAMSIM_CONTROL_2")};
    std::vector<SimCamera> behindLabel, onOfficeLan;
};

TEST_F(LabelledAddressTest, SearchFindsTheCamerasBehindTheLabelledAddress)
{
    RequestCapture capture;
    ASSERT_TRUE(capture.ok()) << std::strerror(errno);
    StderrCapture stderrCapture;
    stderrCapture.start();
    camera_set found;
    const int result = TarvicFinder().Search(nullptr, &found, nullptr);
    const Lines diagnostics = StderrCapture::lines(stderrCapture.stop());

    EXPECT_EQ(1, result);
    camera_set expected;
    for (const SimCamera& cam : behindLabel)
        expected.insert(recordOf(cam));
    expected.insert(recordOf(onOfficeLan[0]));
    ASSERT_EQ(expected.size(), found.size());
    for (const camera_data& cam : expected)
        EXPECT_EQ(1u, found.count(cam)) << cam.mac;
    EXPECT_EQ(Lines(), unexpectedLines(diagnostics));
    EXPECT_EQ(copiesOf(5), capture.interfaces(kSearchCommand));
}

TEST_F(LabelledAddressTest, SettingsReachACameraBehindTheLabelledAddress)
{
    camera_data settings = recordOf(behindLabel[1]);
    settings.ip = "10.77.0.90";
    settings.name = "Moved";

    RequestCapture capture;
    ASSERT_TRUE(capture.ok()) << std::strerror(errno);
    StderrCapture stderrCapture;
    stderrCapture.start();
    TarvicFinder().SendSettings(settings);
    const Lines diagnostics = StderrCapture::lines(stderrCapture.stop());

    EXPECT_EQ(Lines(), unexpectedLines(diagnostics));
    EXPECT_EQ(copiesOf(1), capture.interfaces(kSettingsCommand));
    EXPECT_EQ(copiesOf(5), capture.interfaces(kSearchCommand));
    EXPECT_EQ("10.77.0.90", first.cameras()[1].ip);
    EXPECT_EQ("Moved", first.cameras()[1].name);
}

} // namespace
