// The finder against simulated cameras: searches, misbehaving replies and
// settings. Runs only inside the namespace harness.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "camerafinder_p.h"
#include "camsim_client.h"
#include "sim_record.h"
#include "wire_bytes.h"

namespace {

typedef std::vector<std::string> Lines;

::testing::AssertionResult sameRecord(const camera_data& expected, const camera_data& actual)
{
    const wxString e = expected.ip + "|" + expected.mac + "|" + expected.netmask + "|" +
                       expected.gateway + "|" + expected.name + "|" + expected.httpPort + "|" +
                       expected.dns1 + "|" + expected.dns2 + "|" + (expected.dhcp ? "1" : "0");
    const wxString a = actual.ip + "|" + actual.mac + "|" + actual.netmask + "|" + actual.gateway +
                       "|" + actual.name + "|" + actual.httpPort + "|" + actual.dns1 + "|" +
                       actual.dns2 + "|" + (actual.dhcp ? "1" : "0");
    if (e == a)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << e.utf8_string() << "\n  actual " << a.utf8_string();
}

void expectRecords(const std::vector<camera_data>& expected, const camera_set& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    size_t i = 0;
    for (const camera_data& cam : actual)
        EXPECT_TRUE(sameRecord(expected[i++], cam)) << "record " << i - 1;
}

Lines matching(const Lines& lines, const std::string& pattern)
{
    const std::regex re(pattern);
    Lines out;
    for (const std::string& line : lines)
        if (std::regex_match(line, re))
            out.push_back(line);
    return out;
}

// Trace lines of the search: ".name. size".
Lines traceLines(const Lines& lines)
{
    return matching(lines, R"(\..*\. \d+)");
}

class FinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim.clearLog();
    }

    // Runs a search with all three out-parameters, capturing standard error.
    int search(unsigned int* count, camera_set* cams, wxString* error)
    {
        StderrCapture capture;
        capture.start();
        TarvicFinder finder;
        CameraFinder& api = finder;
        const int result = api.Search(count, cams, error);
        stderrLines = StderrCapture::lines(capture.stop());
        return result;
    }

    std::vector<SimDatagram> searchRequestsLogged()
    {
        std::vector<SimDatagram> requests;
        for (const SimDatagram& d : sim.datagrams())
            if (d.bytes.size() >= 7 && d.bytes[6] == 2)
                requests.push_back(d);
        return requests;
    }

    // The datagrams the simulator got before one of the test's own, sent
    // now the way the finder sends, through the harness's interface. The
    // simulator reads them in the order they left, so what the finder sent
    // before it returned is logged before the marker: a check that nothing
    // was sent waits for the marker, not for a fixed time.
    std::vector<SimDatagram> datagramsBeforeMarker() { return sim.datagramsBeforeMarker(); }

    CamsimClient sim;
    Lines stderrLines;
};

TEST_F(FinderTest, FindsEveryCameraInDescendingMacOrder)
{
    std::vector<SimCamera> cams = makeCameras(3);
    cams[0].name = "T\xC3\xBCr";  // UTF-8 name
    cams[1].dhcp = true;
    cams[2].httpPort = "8080";
    sim.setCameras(cams);

    unsigned int count = 0;
    camera_set found;
    wxString error = "untouched";
    EXPECT_EQ(1, search(&count, &found, &error));

    expectRecords({recordOf(cams[2]), recordOf(cams[1]), recordOf(cams[0])}, found);
    EXPECT_GE(count, 15u);
    EXPECT_EQ("untouched", error);

    // One trace line per reply taken, in the order the replies came.
    const Lines trace = traceLines(stderrLines);
    EXPECT_EQ(count, trace.size());
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(".T\xC3\xBCr. 1", trace[0]);
    EXPECT_EQ(".Camera 2. 2", trace[1]);
    EXPECT_EQ(".Camera 3. 3", trace[2]);
    EXPECT_EQ(".Camera 3. 3", trace.back());
    EXPECT_EQ(5u, matching(stderrLines, "recvfrom: .*").size());

    // Five requests, each exactly the 74-byte search datagram, broadcast.
    const std::vector<SimDatagram> requests = searchRequestsLogged();
    ASSERT_EQ(5u, requests.size());
    for (const SimDatagram& d : requests) {
        EXPECT_EQ(searchRequestBytes(), std::vector<unsigned char>(d.bytes.begin(), d.bytes.end()));
        EXPECT_EQ("255.255.255.255", d.destination);
    }
}

TEST_F(FinderTest, StandardErrorOfASearchLineByLine)
{
    // A full name runs on into the port text; a name that is not UTF-8 is
    // traced as its bytes; a second camera with a known MAC leaves the size.
    std::vector<SimCamera> cams = makeCameras(3);
    cams[0].name = "Gate";
    cams[1].name = "ABCDEFGHIJKLMNOPQR";
    cams[2].misbehaviour = Misbehaviour::BadUtf8Name;
    SimCamera twin = defaultCamera(4);
    twin.mac = cams[0].mac;
    cams.push_back(twin);
    sim.setCameras(cams);

    camera_set found;
    EXPECT_EQ(1, search(nullptr, &found, nullptr));
    Lines expected = {".Gate. 1", ".ABCDEFGHIJKLMNOPQR80. 2", ".\xFF" "Camera 3. 3", ".Camera 4. 3",
                      "recvfrom: Resource temporarily unavailable"};
    for (int pass = 1; pass < 5; ++pass)
        for (const char* line : {".Gate. 3", ".ABCDEFGHIJKLMNOPQR80. 3", ".\xFF" "Camera 3. 3",
                                 ".Camera 4. 3", "recvfrom: Resource temporarily unavailable"})
            expected.push_back(line);
    EXPECT_EQ(expected, stderrLines);
    EXPECT_EQ(3u, found.size());
}

TEST_F(FinderTest, NoCameraLeavesSetAndCounterAsTheyWere)
{
    sim.setCameras({});
    unsigned int count = 7;
    camera_set found;
    camera_data earlier;
    earlier.mac = "00:11:22:33:44:55";
    found.insert(earlier);
    wxString error;

    EXPECT_EQ(1, search(&count, &found, &error));
    EXPECT_EQ(7u, count);
    EXPECT_EQ(1u, found.size());
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(traceLines(stderrLines).empty());
    EXPECT_EQ(5u, matching(stderrLines, "recvfrom: .*").size());
}

TEST_F(FinderTest, SearchKeepsRecordsAlreadyInTheSet)
{
    const std::vector<SimCamera> cams = makeCameras(1);
    sim.setCameras(cams);
    camera_set found;
    camera_data earlier = recordOf(cams[0]);
    earlier.name = "kept";
    found.insert(earlier);

    EXPECT_EQ(1, search(nullptr, &found, nullptr));
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ("kept", found.begin()->name);
}

TEST_F(FinderTest, PortHeldByAnotherProgramFailsWithTheReason)
{
    sim.setCameras(makeCameras(3));
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(4022);
    ASSERT_EQ(0, bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local));

    unsigned int count = 7;
    camera_set found;
    wxString error;
    const int result = search(&count, &found, &error);
    close(holder);

    EXPECT_EQ(-1, result);
    EXPECT_EQ("Address already in use", error);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(7u, count);
    EXPECT_EQ(Lines{"bind: Address already in use"}, stderrLines);
    EXPECT_TRUE(datagramsBeforeMarker().empty());  // nothing was sent
}

TEST_F(FinderTest, NullSetCountsRepliesWithoutRecordsOrTrace)
{
    sim.setCameras(makeCameras(2));
    unsigned int count = 0;
    EXPECT_EQ(1, search(&count, nullptr, nullptr));
    EXPECT_GE(count, 10u);
    EXPECT_TRUE(traceLines(stderrLines).empty());

    EXPECT_EQ(1, search(nullptr, nullptr, nullptr));
    EXPECT_EQ(5u, matching(stderrLines, "recvfrom: .*").size());
}

SimCamera misbehaving(unsigned index, Misbehaviour m)
{
    SimCamera cam = defaultCamera(index);
    cam.misbehaviour = m;
    return cam;
}

camera_data zeroRecord()
{
    camera_data cam;
    cam.ip = cam.netmask = cam.gateway = cam.dns1 = cam.dns2 = "0.0.0.0";
    cam.mac = "00:00:00:00:00:00";
    return cam;
}

TEST_F(FinderTest, MisbehavingCameras)
{
    struct Case
    {
        const char* what;
        std::vector<SimCamera> cams;           // camera 2 misbehaves, camera 1 is sound
        std::vector<camera_data> records;      // expected set, in set order
        unsigned int minCount, maxCount;       // reply datagrams counted
    };
    const SimCamera good = defaultCamera(1);
    SimCamera badName = misbehaving(2, Misbehaviour::BadUtf8Name);
    camera_data badNameRecord = recordOf(badName);
    // The stray byte in front of the name is kept, so that the name can go
    // back to the camera unchanged.
    const std::string badNameBytes = "\xFF" + badName.name;
    badNameRecord.name = cameraNameFromBytes(
        reinterpret_cast<const unsigned char*>(badNameBytes.data()), badNameBytes.size());
    SimCamera twin = defaultCamera(2);
    twin.mac = good.mac;
    twin.name = "Twin";

    const Case cases[] = {
        {"silent", {good, misbehaving(2, Misbehaviour::Silent)}, {recordOf(good)}, 5, 5},
        {"name not UTF-8", {good, badName}, {badNameRecord, recordOf(good)}, 10, 10},
        {"shared MAC: the first reply wins", {good, twin}, {recordOf(good)}, 10, 10},
        {"bare magic", {good, misbehaving(2, Misbehaviour::BareMagic)},
         {recordOf(good), zeroRecord()}, 10, 10},
        {"oversize", {good, misbehaving(2, Misbehaviour::Oversize)},
         {recordOf(defaultCamera(2)), recordOf(good)}, 10, 10},
        {"junk", {good, misbehaving(2, Misbehaviour::Junk)}, {recordOf(good)}, 5, 5},
        // The empty datagram ends each drain; the reply behind it is read in
        // the next pass, and the fifth one not at all.
        {"empty", {misbehaving(2, Misbehaviour::Empty), good}, {recordOf(good)}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.setCameras(c.cams);
        unsigned int count = 0;
        camera_set found;
        EXPECT_EQ(1, search(&count, &found, nullptr));
        expectRecords(c.records, found);
        EXPECT_GE(count, c.minCount);
        EXPECT_LE(count, c.maxCount);
        EXPECT_EQ(count, traceLines(stderrLines).size());
    }
}

TEST_F(FinderTest, TraceLineStopsAtTheEndOfWhatWasRead)
{
    SimCamera raw = defaultCamera(1);
    raw.misbehaviour = Misbehaviour::Raw;
    raw.rawReply.assign(3000, 'A');
    std::memcpy(raw.rawReply.data(), "IPCam", 5);
    sim.setCameras({raw});

    camera_set found;
    EXPECT_EQ(1, search(nullptr, &found, nullptr));
    const Lines trace = traceLines(stderrLines);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ("." + std::string(2048 - 32, 'A') + ". 1", trace[0]);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(wxString(18, 'A'), found.begin()->name);
    EXPECT_EQ("65.65.65.65", found.begin()->dns2);
}

TEST_F(FinderTest, AThousandCamerasAreAllFound)
{
    const std::vector<SimCamera> cams = makeCameras(1000);
    sim.setCameras(cams);
    camera_set found;
    EXPECT_EQ(1, search(nullptr, &found, nullptr));
    EXPECT_EQ(1000u, found.size());
}

// The IPv4 address of the host side's interface in the harness.
std::string hostAddress()
{
    const char* iface = std::getenv("TARVIC_NETNS_IFACE");
    std::string address;
    ifaddrs* list = nullptr;
    if (!iface || getifaddrs(&list) != 0)
        return address;
    for (const ifaddrs* entry = list; entry && address.empty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET ||
            std::string(iface) != entry->ifa_name)
            continue;
        char text[INET_ADDRSTRLEN];
        const in_addr& in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        address = inet_ntop(AF_INET, &in, text, sizeof text);
    }
    freeifaddrs(list);
    return address;
}

TEST_F(FinderTest, AFloodOfRepliesCannotStretchASearch)
{
    sim.setCameras(makeCameras(3));
    const std::string host = hostAddress();
    ASSERT_FALSE(host.empty());
    // Longer than any search should take: without a bound the search would
    // last as long as the flood.
    sim.flood(host, std::chrono::seconds(15));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    camera_set found;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, search(nullptr, &found, nullptr));
    const auto took = std::chrono::steady_clock::now() - start;
    const uint64_t sent = sim.stopFlood();

    EXPECT_LT(took, std::chrono::seconds(3)) << sent << " datagrams flooded";
    EXPECT_GT(found.size(), 3u);  // the flood reached the search
    EXPECT_EQ(5u, matching(stderrLines, "recvfrom: .*").size());
    EXPECT_FALSE(matching(stderrLines, "recvfrom: Connection timed out").empty());

    // Once it is over, every camera is found again.
    found.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(1, search(nullptr, &found, nullptr));
    expectRecords({recordOf(defaultCamera(3)), recordOf(defaultCamera(2)),
                   recordOf(defaultCamera(1))},
                  found);
}

camera_data newSettingsFor(const SimCamera& sim)
{
    camera_data cam = recordOf(sim);
    cam.ip = "192.168.38.70";
    cam.netmask = "255.255.255.0";
    cam.gateway = "0.0.0.0";
    cam.name = "Gate";
    cam.dns1 = "1.1.1.1";
    cam.dns2 = "9.9.9.9";
    cam.httpPort = "8080";
    cam.dhcp = false;
    return cam;
}

TEST_F(FinderTest, SendSettingsBroadcastsTheDatagramThenSearches)
{
    const std::vector<SimCamera> cams = makeCameras(2);
    sim.setCameras(cams);
    const camera_data settings = newSettingsFor(cams[1]);

    StderrCapture capture;
    capture.start();
    TarvicFinder finder;
    static_cast<CameraFinder&>(finder).SendSettings(settings);
    const Lines lines = StderrCapture::lines(capture.stop());

    const std::vector<SimDatagram> log = sim.datagrams();
    ASSERT_EQ(6u, log.size());
    EXPECT_EQ(settingsBytes({192, 168, 38, 70}, {0x02, 0x7A, 0xC0, 0x00, 0x00, 0x02},
                            {255, 255, 255, 0}, {0, 0, 0, 0}, "Gate", {1, 1, 1, 1}, {9, 9, 9, 9},
                            0),
              std::vector<unsigned char>(log[0].bytes.begin(), log[0].bytes.end()));
    EXPECT_EQ("255.255.255.255", log[0].destination);
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_EQ(searchRequestBytes(),
                  std::vector<unsigned char>(log[i].bytes.begin(), log[i].bytes.end()));

    const Lines expected = {"sending: 192.168.38.70 [02:7A:C0:00:00:02]", "sending settings...",
                            "recvfrom: Resource temporarily unavailable"};
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ(expected[0], lines[0]);
    EXPECT_EQ(expected[1], lines[1]);
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_EQ(expected[2], lines[i]);

    // The camera took the settings and answers at its new address.
    camera_set found;
    EXPECT_EQ(1, search(nullptr, &found, nullptr));
    camera_data taken = settings;
    taken.httpPort = "80";  // the camera keeps its port
    expectRecords({taken, recordOf(cams[0])}, found);
}

TEST_F(FinderTest, LongNamesSurviveARenameAndTheNextSearch)
{
    // Camera 1 is renamed to a name whose 18th byte falls inside a
    // character; camera 2 holds such a cut name from another tool already.
    std::vector<SimCamera> cams = makeCameras(2);
    cams[1].name = "B\xC3\xBCroflur 2. OG S\xC3";
    sim.setCameras(cams);
    const std::string whole = "B\xC3\xBCroflur 2. OG S";

    camera_data renamed = recordOf(cams[0]);
    renamed.name = wxString::FromUTF8("B\xC3\xBCroflur 2. OG S\xC3\xBC" "d");
    StderrCapture quiet;
    quiet.start();
    TarvicFinder().SendSettings(renamed);
    quiet.stop();
    EXPECT_EQ(whole, sim.cameras()[0].name);

    camera_set found;
    EXPECT_EQ(1, search(nullptr, &found, nullptr));
    ASSERT_EQ(2u, found.size());
    for (const camera_data& cam : found)
        EXPECT_EQ(wxString::FromUTF8(whole), cam.name) << cam.mac;

    // Handing the found record back, as the automatic run does, keeps the name.
    camera_data readdressed = *found.begin();
    readdressed.ip = "10.80.9.9";
    quiet.start();
    TarvicFinder().SendSettings(readdressed);
    quiet.stop();
    EXPECT_EQ(whole, sim.cameras()[1].name);
    EXPECT_EQ("10.80.9.9", sim.cameras()[1].ip);
}

// With the search's port held by another program the settings still go
// out, and SendSettings still takes the search's half second, which the
// camera needs to take its new address.
TEST_F(FinderTest, SendSettingsWaitsTheSearchsLengthWhenItsPortIsHeld)
{
    const std::vector<SimCamera> cams = makeCameras(1);
    sim.setCameras(cams);
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(4022);
    ASSERT_EQ(0, bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local));

    const auto start = std::chrono::steady_clock::now();
    TarvicFinder().SendSettings(newSettingsFor(cams[0]));
    const auto took = std::chrono::steady_clock::now() - start;
    close(holder);

    EXPECT_GE(took, std::chrono::milliseconds(500));
    EXPECT_EQ(1u, datagramsBeforeMarker().size());  // the settings, and no search
}

TEST_F(FinderTest, SendSettingsRefusesAMaskNotStartingWith255)
{
    sim.setCameras(makeCameras(1));
    camera_data settings = newSettingsFor(makeCameras(1)[0]);
    settings.netmask = "0.255.255.0";

    StderrCapture capture;
    capture.start();
    TarvicFinder().SendSettings(settings);
    const Lines lines = StderrCapture::lines(capture.stop());

    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("\"0.255.255.0\"")) << lines[0];
    EXPECT_TRUE(datagramsBeforeMarker().empty());
    EXPECT_EQ("10.80.0.1", sim.cameras()[0].ip);
}

} // namespace
