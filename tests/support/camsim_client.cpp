/*
 * Drives a camera simulator over a control path taken from CAMSIM_CONTROL: each operation sends
 * one JSON request line through controlRequest, parses the reply and throws when it is not marked
 * ok. Log replies are decoded into SimDatagram and SimHttpRequest values, and the wait functions
 * poll those logs until enough entries arrive or time runs out. datagramsBeforeMarker broadcasts a
 * marker datagram on the harness interface and returns the log entries that precede it. The file
 * also holds the check that refuses to run outside the test network namespace, and StderrCapture,
 * which redirects descriptor 2 into an unlinked temporary file between start and stop.
 */
#include "camsim_client.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "answer_probe.h"
#include "control_client.h"
#include "simcamera_json.h"

using nlohmann::json;

namespace
{
// An empty value is rejected the same way as an unset one.
std::string controlPathFromEnv()
{
    const char* p = std::getenv("CAMSIM_CONTROL");
    if (!p || !*p)
        throw std::runtime_error(
            "CAMSIM_CONTROL is not set: run this test through tests/netns/netns-run");
    return p;
}

// Entries keep the simulator's order. json::at throws on a missing key, and a bad hex text throws
// too, so one faulty entry fails the whole call.
std::vector<SimDatagram> datagramsFrom(const json& resp)
{
    std::vector<SimDatagram> v;
    for (const auto& d : resp.at("datagrams"))
    {
        SimDatagram g;
        g.seq = d.at("seq").get<uint64_t>();
        g.ms = d.at("ms").get<double>();
        g.sender = d.at("from").get<std::string>();
        g.senderPort = d.at("from_port").get<uint16_t>();
        g.destination = d.at("to").get<std::string>();
        if (!fromHex(d.at("hex").get<std::string>(), &g.bytes))
            throw std::runtime_error("camsim sent a malformed log entry");
        v.push_back(std::move(g));
    }
    return v;
}
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Keeps order and duplicate names, so a repeated parameter or header appears once per occurrence.
Pairs pairsFrom(const json& a)
{
    Pairs v;
    for (const auto& p : a)
        v.emplace_back(bytesFromJson(p, "name"), bytesFromJson(p, "value"));
    return v;
}

std::vector<SimHttpRequest> httpRequestsFrom(const json& resp)
{
    std::vector<SimHttpRequest> v;
    for (const auto& e : resp.at("requests"))
    {
        SimHttpRequest r;
        r.seq = e.at("seq").get<uint64_t>();
        r.ms = e.at("ms").get<double>();
        r.camera = e.at("camera").get<std::string>();
        r.destination = e.at("to").get<std::string>();
        r.destinationPort = e.at("to_port").get<uint16_t>();
        r.sender = e.at("from").get<std::string>();
        r.senderPort = e.at("from_port").get<uint16_t>();
        r.refused = e.at("refused").get<bool>();
        r.complete = e.at("complete").get<bool>();
        r.requestLine = bytesFromJson(e, "request_line");
        r.method = bytesFromJson(e, "method");
        r.target = bytesFromJson(e, "target");
        r.version = bytesFromJson(e, "version");
        r.path = bytesFromJson(e, "path");
        r.query = bytesFromJson(e, "query");
        r.params = pairsFrom(e.at("params"));
        r.headers = pairsFrom(e.at("headers"));
        r.hasAuthorization = e.at("has_authorization").get<bool>();
        r.authorization = bytesFromJson(e, "authorization");
        r.hasCredentials = e.at("has_credentials").get<bool>();
        r.credentials = bytesFromJson(e, "credentials");
        r.authorized = e.at("authorized").get<bool>();
        r.answer = e.at("answer").get<std::string>();
        r.status = e.at("status").get<int>();
        v.push_back(std::move(r));
    }
    return v;
}

// Polls `fetch` until it gives at least `count` entries or the time is up.
template <typename Fetch>
auto waitFor(Fetch fetch, std::size_t count, std::chrono::milliseconds timeout)
{
    // The log is fetched at least once even with a zero timeout. The last fetch is returned even
    // when it is short, so callers must check the size themselves.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        auto v = fetch();
        if (v.size() >= count || std::chrono::steady_clock::now() >= deadline)
            return v;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
}  // namespace

// Returns the first match. A missing name also gives an empty string, so hasParam is needed to
// tell it from an empty value.
std::string SimHttpRequest::param(const std::string& name) const
{
    for (const auto& p : params)
        if (p.first == name)
            return p.second;
    return std::string();
}

bool SimHttpRequest::hasParam(const std::string& name) const
{
    for (const auto& p : params)
        if (p.first == name)
            return true;
    return false;
}

std::vector<std::string> SimHttpRequest::paramNames() const
{
    std::vector<std::string> names;
    for (const auto& p : params)
        names.push_back(p.first);
    return names;
}

// Throws at construction when CAMSIM_CONTROL is not usable, before any request is sent.
CamsimClient::CamsimClient() : m_path(controlPathFromEnv()) {}

CamsimClient::CamsimClient(std::string controlPath) : m_path(std::move(controlPath)) {}

std::string CamsimClient::request(const std::string& line)
{
    return controlRequest(m_path, line);
}

namespace
{
json call(CamsimClient& c, const json& req)
{
    // json::parse throws on a reply that is not JSON, before the ok check.
    json resp = json::parse(c.request(req.dump()));
    // A reply without "ok" counts as a refusal. The message names the operation and the
    // simulator's reason.
    if (!resp.value("ok", false))
        throw std::runtime_error("camsim refused " + req.at("op").get<std::string>() + ": " +
                                 resp.value("error", std::string("no reason given")));
    return resp;
}
}  // namespace

void CamsimClient::ping() { call(*this, {{"op", "ping"}}); }

void CamsimClient::setCameras(const std::vector<SimCamera>& cams)
{
    call(*this, {{"op", "set_cameras"}, {"cameras", camerasToJson(cams)}});
}

namespace
{
std::string harnessIface()
{
    const char* iface = std::getenv("TARVIC_NETNS_IFACE");
    if (!iface || !*iface)
        throw std::runtime_error(
            "TARVIC_NETNS_IFACE is not set: run this test through tests/netns/netns-run");
    return iface;
}
}  // namespace

void CamsimClient::awaitAnswers(std::chrono::milliseconds limit)
{
    std::string why;
    // awaitSimulatorAnswers explains a failure in why, which becomes the exception text.
    if (!awaitSimulatorAnswers(m_path, harnessIface(), limit, &why))
        throw std::runtime_error(why);
}

std::vector<SimDatagram> CamsimClient::datagramsBeforeMarker(std::chrono::milliseconds limit)
{
    // This text is compared byte for byte with each logged datagram to find the end of the earlier
    // traffic.
    static const std::string marker = "test marker";
    const std::string iface = harnessIface();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(4022);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    // Each step runs only if the one before succeeded. SO_BINDTODEVICE keeps the broadcast on the
    // harness interface, and the name length includes its terminating zero.
    const bool sent =
        fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
        ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, iface.c_str(),
                     socklen_t(iface.size() + 1)) == 0 &&
        ::sendto(fd, marker.data(), marker.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) == ssize_t(marker.size());
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!sent)
        throw std::runtime_error("cannot send the marker over " + iface + ": " +
                                 std::strerror(error));

    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        // Rebuilt from a fresh log on each poll. The first datagram equal to the marker ends the
        // list, so a marker left from an earlier call stops it there unless clearLog ran in
        // between.
        std::vector<SimDatagram> before;
        for (SimDatagram& d : datagrams())
        {
            if (std::string(d.bytes.begin(), d.bytes.end()) == marker)
                return before;
            before.push_back(std::move(d));
        }
        if (std::chrono::steady_clock::now() >= end)
            throw std::runtime_error("the marker did not reach the simulator");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<SimCamera> CamsimClient::cameras()
{
    return camerasFromJson(call(*this, {{"op", "cameras"}}).at("cameras"));
}

std::vector<SimDatagram> CamsimClient::datagrams()
{
    return datagramsFrom(call(*this, {{"op", "log"}}));
}

std::vector<SimHttpRequest> CamsimClient::httpRequests()
{
    return httpRequestsFrom(call(*this, {{"op", "http_log"}}));
}

void CamsimClient::clearLog() { call(*this, {{"op", "clear_log"}}); }

std::vector<SimDatagram> CamsimClient::waitForDatagrams(std::size_t count,
                                                        std::chrono::milliseconds timeout)
{
    return waitFor([this] { return datagrams(); }, count, timeout);
}

std::vector<SimHttpRequest> CamsimClient::waitForHttpRequests(std::size_t count,
                                                              std::chrono::milliseconds timeout)
{
    return waitFor([this] { return httpRequests(); }, count, timeout);
}

std::vector<std::string> CamsimClient::addresses()
{
    // The simulator reports its addresses under "configured".
    return call(*this, {{"op", "addresses"}}).at("configured").get<std::vector<std::string>>();
}

void CamsimClient::flood(const std::string& to, std::chrono::milliseconds duration)
{
    call(*this, {{"op", "flood"}, {"to", to}, {"ms", duration.count()}});
}

// A flood request with ms 0 stops it. The reply gives the number of datagrams sent.
uint64_t CamsimClient::stopFlood()
{
    return call(*this, {{"op", "flood"}, {"ms", 0}}).at("sent").get<uint64_t>();
}

bool inHarnessNamespace(std::string* why)
{
    const char* control = std::getenv("CAMSIM_CONTROL");
    const char* ns = std::getenv("TARVIC_NETNS");
    // Both variables must be set and non-empty before the namespace itself is checked.
    if (!control || !*control || !ns || !*ns)
    {
        *why = "CAMSIM_CONTROL or TARVIC_NETNS is not set: this test must run through "
               "tests/netns/netns-run";
        return false;
    }
    struct stat self, named, init;
    if (::stat("/proc/self/ns/net", &self) != 0)
    {
        *why = std::string("cannot read /proc/self/ns/net: ") + std::strerror(errno);
        return false;
    }
    const std::string nsPath = std::string("/run/netns/") + ns;
    // A name with a slash is rejected so the path stays inside /run/netns. Matching device and
    // inode numbers mean the process is in the named namespace.
    if (std::strchr(ns, '/') || ::stat(nsPath.c_str(), &named) != 0 ||
        named.st_dev != self.st_dev || named.st_ino != self.st_ino)
    {
        *why = "this process is not in the network namespace " + std::string(ns) +
               " that TARVIC_NETNS names";
        return false;
    }
    // Not every kernel lets even root look at PID 1's namespace; where it
    // does, it must differ from ours.
    if (::stat("/proc/1/ns/net", &init) == 0 && init.st_dev == self.st_dev &&
        init.st_ino == self.st_ino)
    {
        *why = "this process shares the machine's own network namespace";
        return false;
    }
    return true;
}

void requireHarnessNamespace()
{
    std::string why;
    if (inHarnessNamespace(&why))
        return;
    // stderr is flushed and _Exit then ends the process at once, without destructors or atexit
    // handlers, with code 2.
    std::fprintf(stderr,
                 "FATAL: network test outside the harness namespace: %s\n"
                 "Refusing to touch the machine's real network.\n",
                 why.c_str());
    std::fflush(stderr);
    std::_Exit(2);
}

StderrCapture::~StderrCapture()
{
    // A capture left running is stopped, so descriptor 2 is restored even when a test throws.
    if (active())
        stop();
}

void StderrCapture::start()
{
    if (active())
        throw std::logic_error("StderrCapture started twice");
    // The file is unlinked right after creation and lives only as long as m_file stays open.
    char path[] = "/tmp/stderr-capture-XXXXXX";
    m_file = ::mkstemp(path);
    if (m_file < 0)
        throw std::runtime_error(std::string("mkstemp: ") + std::strerror(errno));
    ::unlink(path);
    // Flushed first so output buffered before start goes to the real stderr and not into the file.
    std::fflush(stderr);
    std::cerr.flush();
    // The original descriptor 2 is kept in m_saved so stop can put it back.
    m_saved = ::dup(2);
    ::dup2(m_file, 2);
}

std::string StderrCapture::stop()
{
    // Stopping twice, or without start, gives an empty text.
    if (!active())
        return std::string();
    // Flushed while descriptor 2 still points at the file, so everything written before stop is
    // captured.
    std::fflush(stderr);
    std::cerr.flush();
    ::dup2(m_saved, 2);
    ::close(m_saved);
    m_saved = -1;
    std::string text;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    // pread with an explicit offset reads from the start, although the file's own offset sits at
    // the end after the writes.
    while ((n = ::pread(m_file, buf, sizeof buf, at)) > 0)
    {
        text.append(buf, std::size_t(n));
        at += n;
    }
    ::close(m_file);
    m_file = -1;
    return text;
}

// Splits on newlines without keeping them. "a\n\nb\n" gives {"a", "", "b"}: a trailing newline
// adds no empty line, and empty text gives no lines.
std::vector<std::string> StderrCapture::lines(const std::string& text)
{
    std::vector<std::string> v;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
        {
            v.push_back(text.substr(start));
            break;
        }
        v.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return v;
}
