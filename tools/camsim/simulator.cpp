/*
 * Serves the simulated cameras on one interface through a nonblocking UDP socket bound to the
 * camera port on every local address and watched by the event loop. Each readable event drains the
 * socket; every datagram gets a sequence number and a timestamp and goes into a bounded log before
 * it is handled. Search requests draw one reply per camera, shaped by its misbehaviour. A settings
 * datagram rewrites the cameras whose MAC matches and re-syncs the interface addresses and the
 * HTTP server. m_http holds references to m_cams and m_start, so both are declared, and so
 * initialised, before it.
 */
#include "simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

#include "simcamera_json.h"
#include "wire.h"

using nlohmann::json;

namespace
{
// Enough for any test program; the oldest entries go first beyond it.
const std::size_t kLogCapacity = 200000;

uint32_t hostOrder(const std::string& dotted)
{
    uint8_t o[4] = {0, 0, 0, 0};
    parseIPv4(dotted, o);
    return uint32_t(o[0]) << 24 | uint32_t(o[1]) << 16 | uint32_t(o[2]) << 8 | o[3];
}

// INET_ADDRSTRLEN always fits a dotted IPv4 address, so inet_ntop fills buf and its result can
// seed the std::string.
std::string dotted(in_addr a)
{
    char buf[INET_ADDRSTRLEN];
    return ::inet_ntop(AF_INET, &a, buf, sizeof buf);
}

// A std::set iterates in ascending order, so the list comes out sorted numerically; htonl turns
// each value back into network order.
json addressList(const std::set<uint32_t>& addrs)
{
    json a = json::array();
    for (uint32_t v : addrs)
        a.push_back(dotted(in_addr{htonl(v)}));
    return a;
}
}  // namespace

Simulator::Simulator(EventLoop& loop, const std::string& iface)
    : m_loop(loop),
      m_addrs(iface),
      m_start(std::chrono::steady_clock::now()),
      m_http(loop, m_cams, m_start)
{
    // Non-blocking, because onReadable reads until the socket reports it has nothing left.
    m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_udp < 0)
        throw std::runtime_error(std::string("udp socket: ") + std::strerror(errno));
    const int on = 1;
    ::setsockopt(m_udp, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(wire::kPort);
    // Binding to every local address lets this one socket receive datagrams for any camera
    // address, including ones configured later.
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(m_udp, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0)
        throw std::runtime_error("bind to UDP port " + std::to_string(wire::kPort) + ": " +
                                 std::strerror(errno));
    m_loop.watch(m_udp, POLLIN, [this](short) { onReadable(); });
}

// Unwatching before closing keeps the loop from polling a closed or reused descriptor.
Simulator::~Simulator()
{
    m_loop.unwatch(m_udp);
    ::close(m_udp);
}

// Answer scripts restart before addresses sync, so the HTTP server serves the new list from the
// start.
void Simulator::setCameras(std::vector<SimCamera> cams)
{
    m_cams = std::move(cams);
    m_http.restartAnswers();
    syncAddresses();
}

// Cameras sharing an IP collapse to one address; the HTTP server then follows the addresses
// actually configured rather than the wanted set.
void Simulator::syncAddresses()
{
    std::set<uint32_t> wanted;
    for (const auto& c : m_cams)
        wanted.insert(hostOrder(c.ip));
    m_addrs.sync(wanted);
    m_http.sync(m_addrs.configured());
}

void Simulator::onReadable()
{
    // 65536 bytes exceeds the largest UDP payload, so no datagram is truncated.
    static uint8_t buf[65536];
    for (;;)
    {
        Received d{};
        char control[CMSG_SPACE(sizeof(in_pktinfo))];
        iovec iov{buf, sizeof buf};
        msghdr msg{};
        msg.msg_name = &d.from;
        msg.msg_namelen = sizeof d.from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(m_udp, &msg, 0);
        if (n < 0)
        {
            // A genuine error is reported, but like EAGAIN it ends this round of reading.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                std::perror("camsim: recvmsg");
            return;
        }
        // Without IP_PKTINFO data, d.to stays zeroed from the value-initialisation above.
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                d.to = reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_addr;
        d.seq = m_nextSeq++;
        d.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                        m_start)
                   .count();
        d.bytes.assign(buf, buf + n);
        // When the log is full, the oldest entry goes and m_dropped counts it; sequence numbers
        // keep rising, so a reader can see the gap.
        if (m_log.size() >= kLogCapacity)
        {
            m_log.pop_front();
            ++m_dropped;
        }
        m_log.push_back(d);
        if (m_verbose)
            std::fprintf(stderr, "camsim: %zd bytes from %s:%u: %s\n", n,
                         dotted(d.from.sin_addr).c_str(), ntohs(d.from.sin_port),
                         toHex(d.bytes).c_str());
        // Logged before handling, so datagrams that handle ignores still appear in the log.
        handle(d);
    }
}

// Search requests are matched by magic and command alone; anything else must pass the strict
// settings parse or is ignored. Every camera with the MAC takes the settings.
void Simulator::handle(const Received& d)
{
    const uint8_t* p = d.bytes.data();
    const std::size_t n = d.bytes.size();
    if (wire::isSearchRequest(p, n))
    {
        answerSearch(d.from);
        return;
    }
    const auto s = wire::parseSettings(p, n);
    if (!s)
        return;
    const std::string mac = formatMac(s->mac);
    bool any = false;
    for (auto& c : m_cams)
    {
        if (c.mac != mac)
            continue;
        c.ip = formatIPv4(s->ip);
        c.netmask = formatIPv4(s->netmask);
        c.gateway = formatIPv4(s->gateway);
        c.name = s->name;
        c.dns1 = formatIPv4(s->dns1);
        c.dns2 = formatIPv4(s->dns2);
        c.dhcp = s->dhcp;
        any = true;
    }
    // Addresses are re-synced only when some camera changed.
    if (any)
        syncAddresses();
}

void Simulator::answerSearch(const sockaddr_in& requester)
{
    // Cameras answer to port 4022 of the requester, whatever port it sent from.
    sockaddr_in to = requester;
    to.sin_port = htons(wire::kPort);
    for (const auto& cam : m_cams)
        if (auto bytes = wire::replyFor(cam))
            sendReply(cam, *bytes, to);
}

// When the camera's IP is local, an IP_PKTINFO ipi_spec_dst sets the source address; otherwise the
// kernel chooses it. An empty reply goes out as a zero-length datagram.
void Simulator::sendReply(const SimCamera& cam, const std::vector<uint8_t>& bytes,
                          const sockaddr_in& to)
{
    // Send from the camera's own address when it is on the interface, as a
    // real camera would.
    char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg{};
    iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    msg.msg_name = const_cast<sockaddr_in*>(&to);
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    const uint32_t src = hostOrder(cam.ip);
    if (m_addrs.isLocal(src))
    {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = htonl(src);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    // A failed send is only reported; the remaining cameras still get their replies.
    if (::sendmsg(m_udp, &msg, 0) < 0)
        std::fprintf(stderr, "camsim: reply of %s to %s: %s\n", cam.mac.c_str(),
                     dotted(to.sin_addr).c_str(), std::strerror(errno));
}

// Passing back the returned "next" as since on the following call yields only newer datagrams.
json Simulator::logJson(uint64_t since) const
{
    json a = json::array();
    for (const auto& d : m_log)
    {
        if (d.seq < since)
            continue;
        a.push_back(json{
            {"seq", d.seq},
            {"ms", d.ms},
            {"from", dotted(d.from.sin_addr)},
            {"from_port", ntohs(d.from.sin_port)},
            {"to", dotted(d.to)},
            {"length", d.bytes.size()},
            {"hex", toHex(d.bytes)},
            {"decoded", wire::decode(d.bytes.data(), d.bytes.size())},
        });
    }
    return json{{"datagrams", a}, {"next", m_nextSeq}, {"dropped", m_dropped}};
}

// The sequence counter and the dropped count are not reset, so a saved "next" stays valid after
// clearing.
void Simulator::clearLog()
{
    m_log.clear();
    m_http.clearLog();
}

json Simulator::addressesJson() const
{
    return json{{"configured", addressList(m_addrs.configured())}};
}
