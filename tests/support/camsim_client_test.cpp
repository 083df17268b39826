// The camera simulator as the finder will meet it, checked with datagrams
// built here byte by byte. Runs inside the namespace harness.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camsim_client.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// UDP port of the search protocol: every UdpSocket::sendTo() sends here, and search() listens here
// for the replies.
const uint16_t kPort = 4022;
// Datagrams from this address are our own broadcasts coming back; receive() drops them, and the
// simulator's log names it as the sender of what this process sent.
const char kHostAddress[] = "10.77.0.1";  // the harness's host side

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes addr(const std::string& dotted)
{
    in_addr a{};
    EXPECT_EQ(1, inet_pton(AF_INET, dotted.c_str(), &a)) << dotted;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&a.s_addr);
    return Bytes(p, p + 4);
}

// Parses the six two-digit hex groups at offsets 0, 3, ... 15 of an "AA:BB:CC:DD:EE:FF" text, so
// "02:7A:C0:00:00:01" gives 02 7A C0 00 00 01; separators are skipped, not checked.
Bytes mac(const std::string& text)
{
    Bytes b;
    for (std::size_t i = 0; i < 17; i += 3)
        b.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    return b;
}

// Copies len bytes from offset at; the caller keeps at + len within b.
Bytes slice(const Bytes& b, std::size_t at, std::size_t len)
{
    return Bytes(b.begin() + long(at), b.begin() + long(at + len));
}

// Cuts the text to width and fills the rest with zeros, so padded("Lobby", 18) is 5 letters and 13
// zero bytes, while an 18-byte name fills the field with no terminator.
Bytes padded(const std::string& text, std::size_t width)
{
    Bytes b = bytesOf(text.substr(0, std::min(width, text.size())));
    b.resize(width, 0);
    return b;
}

// 74 bytes: the "PCEdit" magic, command 2 at byte 6, everything after it zero.
Bytes searchRequest()
{
    Bytes b(74, 0);
    std::memcpy(b.data(), "PCEdit", 6);
    b[6] = 2;
    return b;
}

struct NewSettings
{
    std::string mac, ip, netmask, gateway, name, dns1, dns2;
    bool dhcp;
};

// A settings datagram laid out by its table.
Bytes settingsDatagram(const NewSettings& s)
{
    // The same 74-byte frame as a search, with command 1 at byte 6. The MAC at 15..20 picks the
    // camera. The address, netmask, gateway, name (18 bytes at 33), both DNS servers and the DHCP
    // flag at 73 are what the simulator applies. The fixed texts and the 1 bytes at 25, 32 and 72
    // only fill out the layout.
    Bytes b(74, 0);
    auto put = [&b](std::size_t at, const Bytes& v) { std::copy(v.begin(), v.end(), b.begin() + long(at)); };
    put(0, bytesOf("PCEdit"));
    b[6] = 1;
    put(7, bytesOf("eth1"));
    put(11, addr(s.ip));
    put(15, mac(s.mac));
    put(21, addr(s.netmask));
    b[25] = 1;
    put(26, bytesOf("gw"));
    put(28, addr(s.gateway));
    b[32] = 1;
    put(33, padded(s.name, 18));
    put(52, bytesOf("80"));
    put(64, addr(s.dns1));
    put(68, addr(s.dns2));
    b[72] = 1;
    b[73] = s.dhcp ? 1 : 0;
    return b;
}

struct Received
{
    std::string from;
    Bytes bytes;
};

class UdpSocket
{
public:
    explicit UdpSocket(uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        // Port 0 lets the kernel pick a free port. A failed bind is recorded as a test failure,
        // but the socket is still used.
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            ADD_FAILURE() << "bind to port " << port << ": " << std::strerror(errno);
    }
    ~UdpSocket() { close(m_fd); }

    // Always sends to port 4022 of dest. The ASSERT only ends this function, not the calling test.
    void sendTo(const std::string& dest, const Bytes& b)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kPort);
        inet_pton(AF_INET, dest.c_str(), &a.sin_addr);
        ASSERT_EQ(ssize_t(b.size()),
                  sendto(m_fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a))
            << std::strerror(errno);
    }
    void broadcast(const Bytes& b) { sendTo("255.255.255.255", b); }

    // Datagrams until `count` have come or none came for `quiet` ms. Our
    // own broadcasts come back to us too; they are left out.
    std::vector<Received> receive(std::size_t count, int quiet = 200)
    {
        std::vector<Received> v;
        // Stops at `count` datagrams or after `quiet` ms of silence. Callers ask for one more than
        // they expect, so the silence shows that nothing beyond the expected replies came.
        while (v.size() < count)
        {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, quiet) <= 0)
                break;
            // 65536 bytes holds any UDP payload, so oversize replies arrive untruncated and their
            // length can be compared.
            Bytes buf(65536);
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                recvfrom(m_fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
                break;
            buf.resize(std::size_t(n));
            const std::string sender = inet_ntoa(from.sin_addr);
            if (sender != kHostAddress)
                v.push_back({sender, buf});
        }
        return v;
    }

private:
    int m_fd = -1;
};

// Replies of the simulator to one search request of ours, sent from a
// port other than 4022: the replies must still reach port 4022.
std::vector<Received> search(std::size_t expected, int quiet = 200)
{
    // The reply socket is bound to 4022 before the request goes out, so no early reply is lost.
    // The request leaves from an ephemeral port, which shows that replies go to 4022 and not back
    // to the sender's port.
    UdpSocket replies(kPort);
    UdpSocket sender(0);
    sender.broadcast(searchRequest());
    return replies.receive(expected, quiet);
}

// How a TCP connection to addr:80 ends: 0 when a camera's HTTP server took
// it, ECONNREFUSED when the address exists but nothing listens there, or
// the error (ETIMEDOUT after 2 s) when nobody answers.
int tcpConnect(const std::string& address)
{
    // Connects without blocking and waits up to 2 s for the socket to become writable. SO_ERROR
    // then gives 0 or the connect error; if the wait runs out, err keeps ETIMEDOUT.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(80);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    pollfd p{fd, POLLOUT, 0};
    int err = ETIMEDOUT;
    if (poll(&p, 1, 2000) == 1)
    {
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    }
    close(fd);
    return err;
}

class CamsimTest : public ::testing::Test
{
protected:
    // Each test starts from an empty datagram and HTTP log, so its log checks see only its own
    // traffic.
    void SetUp() override { sim.clearLog(); }
    CamsimClient sim;
};

// Must stay the first test: the harness started camsim with --cameras 3.
TEST_F(CamsimTest, StartsWithTheGeneratedCameras)
{
    // Later tests replace the camera list, so only a test run before them sees the list the
    // harness started with.
    EXPECT_EQ(makeCameras(3), sim.cameras());
    std::vector<std::string> addrs = sim.addresses();
    EXPECT_EQ((std::vector<std::string>{"10.80.0.1", "10.80.0.2", "10.80.0.3"}), addrs);
}

TEST(CameraGenerator, GivesDistinctUsableCameras)
{
    const std::vector<SimCamera> cams = makeCameras(1000);
    ASSERT_EQ(1000u, cams.size());
    std::set<std::string> macs, ips;
    for (const auto& c : cams)
    {
        macs.insert(c.mac);
        ips.insert(c.ip);
        // rfind with position 0 returns 0 only when the text starts with the prefix, so this fails
        // for any generated address inside 192.168.38.x.
        EXPECT_NE(0u, c.ip.rfind("192.168.38.", 0)) << c.ip;
        // No generated address ends in ".0".
        EXPECT_NE(".0", c.ip.substr(c.ip.size() - 2)) << c.ip;
    }
    EXPECT_EQ(1000u, macs.size());
    EXPECT_EQ(1000u, ips.size());
    EXPECT_EQ("02:7A:C0:00:00:01", cams[0].mac);
    EXPECT_EQ("10.80.0.1", cams[0].ip);
    EXPECT_EQ("Camera 1", cams[0].name);
    EXPECT_EQ("02:7A:C0:00:03:E8", cams[999].mac);
    EXPECT_EQ("10.80.3.250", cams[999].ip);
}

TEST_F(CamsimTest, ThousandCamerasAreAllAddressed)
{
    // The last of the 1000 cameras has 10.80.3.250. Connecting there shows that its address is up
    // and its HTTP server listening. An empty list then removes every address.
    sim.setCameras(makeCameras(1000));
    EXPECT_EQ(1000u, sim.addresses().size());
    EXPECT_EQ(0, tcpConnect("10.80.3.250"));
    sim.setCameras({});
    EXPECT_TRUE(sim.addresses().empty());
}

TEST_F(CamsimTest, RepliesFollowTheReplyLayoutInListOrder)
{
    // Camera 7's defaults with every field set to an unusual value. Inserting it between the two
    // generated cameras checks that replies follow list order rather than generation order.
    SimCamera odd = defaultCamera(7);
    odd.mac = "00:0E:AB:01:02:FF";
    odd.ip = "172.16.5.9";
    odd.netmask = "255.240.0.0";
    odd.gateway = "172.16.0.1";
    odd.name = "Eighteen-byte-name";  // fills the field: no terminator
    odd.httpPort = "8080";
    odd.dns1 = "9.9.9.9";
    odd.dns2 = "1.0.0.1";
    odd.dhcp = true;
    std::vector<SimCamera> cams = makeCameras(2);
    cams.insert(cams.begin() + 1, odd);
    sim.setCameras(cams);

    // Asks for one reply more than there are cameras, so the receive ends on silence and a fourth
    // reply would fail the size check.
    const std::vector<Received> got = search(cams.size() + 1);
    ASSERT_EQ(cams.size(), got.size());
    for (std::size_t i = 0; i < cams.size(); ++i)
    {
        SCOPED_TRACE(cams[i].name);
        const SimCamera& c = cams[i];
        const Bytes& r = got[i].bytes;
        // Every reply is 70 bytes. The table gives each field's offset and expected bytes: the
        // "IPCam" magic at 0, the address at 10, the MAC at 14, the 5-byte port text at 50, the
        // DHCP flag at 69.
        ASSERT_EQ(70u, r.size());
        EXPECT_EQ(c.ip, got[i].from);  // sent from the camera's own address
        const struct
        {
            std::size_t at;
            Bytes want;
        } fields[] = {
            {0, bytesOf("IPCam")},      {10, addr(c.ip)},         {14, mac(c.mac)},
            {20, addr(c.netmask)},      {27, addr(c.gateway)},    {32, padded(c.name, 18)},
            {50, padded(c.httpPort, 5)}, {61, addr(c.dns1)},      {65, addr(c.dns2)},
            {69, Bytes{uint8_t(c.dhcp ? 1 : 0)}},
        };
        for (const auto& f : fields)
            EXPECT_EQ(f.want, slice(r, f.at, f.want.size())) << "at offset " << f.at;
        // The bytes nobody reads are filler, never zero.
        for (std::size_t at : {5, 6, 7, 8, 9, 24, 25, 26, 31, 55, 56, 57, 58, 59, 60})
            EXPECT_NE(0, r[at]) << "at offset " << at;
    }

    // The log holds only our one broadcast search, with its IP header destination, not the
    // simulator's replies.
    const std::vector<SimDatagram> log = sim.datagrams();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(searchRequest(), log[0].bytes);
    EXPECT_EQ(kHostAddress, log[0].sender);
    EXPECT_EQ("255.255.255.255", log[0].destination);
}

TEST_F(CamsimTest, SettingsMoveTheCameraToItsNewAddress)
{
    // The settings carry the MAC of the second generated camera, so only that one moves.
    sim.setCameras(makeCameras(2));
    const NewSettings s{"02:7A:C0:00:00:02", "192.168.38.70", "255.255.255.0", "192.168.38.1",
                        "Lobby",             "192.168.38.2",  "192.168.38.3", true};
    UdpSocket(0).broadcast(settingsDatagram(s));
    // Waiting until the datagram is logged orders the following camera and address checks after
    // its arrival.
    const std::vector<SimDatagram> log = sim.waitForDatagrams(1);
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(settingsDatagram(s), log[0].bytes);

    // The expected list is the generated one with the second camera's settings changed; its MAC
    // and HTTP fields stay. Its old address leaves the address list and the new one takes its
    // place.
    std::vector<SimCamera> want = makeCameras(2);
    SimCamera& moved = want[1];
    moved.ip = s.ip;
    moved.netmask = s.netmask;
    moved.gateway = s.gateway;
    moved.name = s.name;
    moved.dns1 = s.dns1;
    moved.dns2 = s.dns2;
    moved.dhcp = true;
    EXPECT_EQ(want, sim.cameras());
    EXPECT_EQ((std::vector<std::string>{"10.80.0.1", "192.168.38.70"}), sim.addresses());
    EXPECT_EQ(0, tcpConnect("192.168.38.70"));

    // After the move, the second reply comes from the new address and carries it at offset 10 and
    // the new name at 32.
    const std::vector<Received> got = search(3);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ("192.168.38.70", got[1].from);
    EXPECT_EQ(addr("192.168.38.70"), slice(got[1].bytes, 10, 4));
    EXPECT_EQ(padded("Lobby", 18), slice(got[1].bytes, 32, 18));
}

TEST_F(CamsimTest, SettingsThatDoNotApplyChangeNothing)
{
    const NewSettings base{"02:7A:C0:00:00:01", "192.168.38.71", "255.255.255.0", "0.0.0.0",
                           "X",                 "0.0.0.0",       "0.0.0.0",       false};
    struct Case
    {
        const char* what;
        Bytes datagram;
    };
    // Four frames that must change nothing: one byte short, one byte long, command 3 instead of 1,
    // and a changed last MAC byte (offset 20 is the end of the MAC at 15..20), so no camera
    // matches.
    Bytes shortOne = settingsDatagram(base);
    shortOne.pop_back();
    Bytes longOne = settingsDatagram(base);
    longOne.push_back(0);
    Bytes otherCommand = settingsDatagram(base);
    otherCommand[6] = 3;
    Bytes otherMac = settingsDatagram(base);
    otherMac[20] = 0x77;
    const Case cases[] = {{"73 bytes", shortOne},
                          {"75 bytes", longOne},
                          {"command 3", otherCommand},
                          {"unknown MAC", otherMac}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh one-camera list and an empty log, so one case's datagram
        // cannot affect the next.
        sim.setCameras(makeCameras(1));
        sim.clearLog();
        UdpSocket(0).broadcast(c.datagram);
        EXPECT_EQ(c.datagram, sim.waitForDatagrams(1).at(0).bytes);
        EXPECT_EQ(makeCameras(1), sim.cameras());
    }
}

TEST_F(CamsimTest, UnusableAddressesAreRecordedButNotConfigured)
{
    // Each address is stored in the camera's record, but none of them is put on the interface, so
    // the address list ends up empty.
    for (const char* ip : {"0.0.0.0", "127.0.0.5", "224.0.0.1", "255.255.255.255"})
    {
        SCOPED_TRACE(ip);
        sim.setCameras(makeCameras(1));
        sim.clearLog();
        UdpSocket(0).broadcast(settingsDatagram(
            {"02:7A:C0:00:00:01", ip, "255.0.0.0", "0.0.0.0", "", "0.0.0.0", "0.0.0.0", false}));
        sim.waitForDatagrams(1);
        EXPECT_EQ(ip, sim.cameras().at(0).ip);
        EXPECT_TRUE(sim.addresses().empty());
    }
}

TEST_F(CamsimTest, CamerasSharingAMacTakeTheSameSettings)
{
    // The third camera gets the first camera's MAC. One settings datagram then changes both, and
    // the middle camera stays as it was.
    std::vector<SimCamera> cams = makeCameras(3);
    cams[2].mac = cams[0].mac;
    sim.setCameras(cams);
    UdpSocket(0).broadcast(settingsDatagram({cams[0].mac, "192.168.38.72", "255.255.255.0",
                                             "0.0.0.0", "Twin", "0.0.0.0", "0.0.0.0", false}));
    sim.waitForDatagrams(1);
    const std::vector<SimCamera> now = sim.cameras();
    EXPECT_EQ("192.168.38.72", now[0].ip);
    EXPECT_EQ("Twin", now[0].name);
    EXPECT_EQ(cams[1], now[1]);
    EXPECT_EQ("192.168.38.72", now[2].ip);
    // Both moved cameras share one address, which appears once in the list. Still, three replies
    // come back, one per camera.
    EXPECT_EQ((std::vector<std::string>{"10.80.0.2", "192.168.38.72"}), sim.addresses());
    EXPECT_EQ(3u, search(4).size());
}

TEST_F(CamsimTest, MisbehavingCamerasSendWhatTheyAreToldTo)
{
    SimCamera plain = defaultCamera(1);
    sim.setCameras({plain});
    // The reply of an ordinary camera is the reference from which each misbehaviour's expected
    // bytes are built.
    const std::vector<Received> normal = search(1);
    ASSERT_EQ(1u, normal.size());
    const Bytes reply = normal[0].bytes;

    // BadUtf8Name: the name field gets an 0xFF first byte and the name moves right by one. Junk:
    // the last magic letter becomes 'M'. Raw: the camera's rawReply, which every case sets, sent
    // as it stands.
    Bytes badName = reply;
    badName[32] = 0xFF;
    std::copy_n(plain.name.begin(), plain.name.size(), badName.begin() + 33);
    Bytes oversize = reply;  // only its length is compared beyond the reply
    oversize.resize(3000);
    Bytes junk = reply;
    junk[4] = 'M';
    const Bytes raw = {'I', 'P', 'C', 'a', 'm', 0, 1, 2};

    struct Case
    {
        Misbehaviour m;
        std::size_t count;
        Bytes want;
    };
    // Each case gives the number of replies and their bytes. Silent sends none. Empty sends a
    // zero-length datagram. BareMagic sends only the five magic bytes.
    const Case cases[] = {
        {Misbehaviour::Silent, 0, {}},
        {Misbehaviour::BadUtf8Name, 1, badName},
        {Misbehaviour::Empty, 1, {}},
        {Misbehaviour::BareMagic, 1, bytesOf("IPCam")},
        {Misbehaviour::Oversize, 1, oversize},
        {Misbehaviour::Junk, 1, junk},
        {Misbehaviour::Raw, 1, raw},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(misbehaviourName(c.m));
        SimCamera cam = plain;
        cam.misbehaviour = c.m;
        cam.rawReply = raw;
        sim.setCameras({cam});
        const std::vector<Received> got = search(2);
        ASSERT_EQ(c.count, got.size());
        if (c.count == 0)
            continue;
        const Bytes& b = got[0].bytes;
        ASSERT_EQ(c.want.size(), b.size());
        // An oversize reply is the normal 70 bytes followed by filler, none of it zero, up to 3000
        // bytes when no length is set.
        if (c.m == Misbehaviour::Oversize)
        {
            EXPECT_EQ(reply, slice(b, 0, 70));
            EXPECT_TRUE(std::none_of(b.begin() + 70, b.end(), [](uint8_t x) { return x == 0; }));
        }
        else
            EXPECT_EQ(c.want, b);
    }

    // oversizeLength overrides the 3000-byte length.
    SimCamera sized = plain;
    sized.misbehaviour = Misbehaviour::Oversize;
    sized.oversizeLength = 2048;
    sim.setCameras({sized});
    const std::vector<Received> got = search(1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(2048u, got[0].bytes.size());
}

TEST_F(CamsimTest, LogKeepsEveryDatagramByteForByte)
{
    // With no cameras nothing answers, so the log holds only what is sent here.
    sim.setCameras({});
    // The 3000-byte datagram repeats i * 7 modulo 256 (0, 7, 14, ...), so a dropped or reordered
    // byte would show. The zero-length datagram must be logged too.
    Bytes big(3000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    const std::vector<Bytes> sent = {{}, bytesOf("IPCam"), searchRequest(), big};
    UdpSocket out(0);
    for (const Bytes& b : sent)
        out.broadcast(b);
    const std::vector<SimDatagram> log = sim.waitForDatagrams(sent.size());
    ASSERT_EQ(sent.size(), log.size());
    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(sent[i], log[i].bytes) << "datagram " << i;
        // The first entry's seq is the base; each later one must follow its predecessor by exactly
        // one.
        EXPECT_EQ(i == 0 ? log[0].seq : log[i - 1].seq + 1, log[i].seq);
    }
    sim.clearLog();
    EXPECT_TRUE(sim.datagrams().empty());
}

TEST(StderrCapture, TakesEveryWayOfWritingAndRestores)
{
    StderrCapture cap;
    cap.start();
    // Writes through stdio, perror (which appends ": " and the text for errno) and a raw write on
    // fd 2; all three must show up in the captured text.
    std::fprintf(stderr, "one %d\n", 1);
    errno = ECONNREFUSED;
    std::perror("recvfrom");
    const char raw[] = "three";
    ASSERT_EQ(ssize_t(sizeof raw - 1), write(2, raw, sizeof raw - 1));
    const std::string text = cap.stop();
    EXPECT_EQ((std::vector<std::string>{"one 1", "recvfrom: Connection refused", "three"}),
              StderrCapture::lines(text));
    EXPECT_FALSE(cap.active());

    // A second capture returns only what was written since its own start, here nothing.
    cap.start();
    EXPECT_EQ("", cap.stop());
}

TEST(HarnessGuard, AcceptsOnlyTheHarnessNamespace)
{
    std::string why;
    EXPECT_TRUE(inHarnessNamespace(&why)) << why;

    // Each case changes one variable. Both are then put back, so the next case starts from the
    // valid setting and sees only its own change.
    const std::string ns = std::getenv("TARVIC_NETNS");
    const std::string control = std::getenv("CAMSIM_CONTROL");
    std::string cameraSide = ns;  // exists, but is the other namespace
    // Replaces the character right after the "tarvic-" prefix with 'c', naming a namespace that
    // exists but is not this process's.
    cameraSide[std::string("tarvic-").size()] = 'c';
    struct Case
    {
        const char* var;
        const char* value;  // null: unset
    };
    const Case cases[] = {{"TARVIC_NETNS", nullptr},
                          {"TARVIC_NETNS", cameraSide.c_str()},
                          {"TARVIC_NETNS", "../netns/x"},
                          {"CAMSIM_CONTROL", nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.var) + "=" + (c.value ? c.value : "(unset)"));
        if (c.value)
            setenv(c.var, c.value, 1);
        else
            unsetenv(c.var);
        // Every case must be rejected with a reason.
        EXPECT_FALSE(inHarnessNamespace(&why));
        EXPECT_FALSE(why.empty());
        setenv("TARVIC_NETNS", ns.c_str(), 1);
        setenv("CAMSIM_CONTROL", control.c_str(), 1);
    }
}
}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Flags are parsed first, so gtest sees its own options. The guard then ends the process
    // before any test can reach the real network.
    requireHarnessNamespace();
    return RUN_ALL_TESTS();
}
