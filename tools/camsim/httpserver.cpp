#include "httpserver.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "simcamera_json.h"

using nlohmann::json;

namespace
{
const uint16_t kHttpPort = 80;
const std::size_t kLogCapacity = 100000;
// Accepted connections remembered so that the raw socket's copy of their
// SYN is not taken for a refused one.
const std::size_t kAttemptMemory = 4096;

const uint8_t kTcpSyn = 0x02;
const uint8_t kTcpAck = 0x10;

std::string dotted(uint32_t hostOrder)
{
    in_addr a{htonl(hostOrder)};
    char buf[INET_ADDRSTRLEN];
    return ::inet_ntop(AF_INET, &a, buf, sizeof buf);
}

uint32_t hostOrderOf(const std::string& text)
{
    uint8_t o[4];
    if (!parseIPv4(text, o))
        return 0;
    return uint32_t(o[0]) << 24 | uint32_t(o[1]) << 16 | uint32_t(o[2]) << 8 | o[3];
}

json pairsJson(const httpwire::Pairs& pairs)
{
    json a = json::array();
    for (const auto& [name, value] : pairs)
    {
        json p = json::object();
        putBytes(p, "name", name);
        putBytes(p, "value", value);
        a.push_back(p);
    }
    return a;
}
}  // namespace

HttpServer::HttpServer(EventLoop& loop, const std::vector<SimCamera>& cams,
                       std::chrono::steady_clock::time_point start)
    : m_loop(loop), m_cams(cams), m_start(start)
{
    m_raw = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_raw < 0)
        std::fprintf(stderr,
                     "camsim: raw TCP socket: %s; refused HTTP connections are neither logged "
                     "nor counted\n",
                     std::strerror(errno));
    else
        m_loop.watch(m_raw, POLLIN, [this](short) { onRawPacket(); });
}

HttpServer::~HttpServer()
{
    while (!m_conns.empty())
        closeConnection(m_conns.begin()->first);
    while (!m_listeners.empty())
        closeListener(m_listeners.begin()->first);
    if (m_raw >= 0)
    {
        m_loop.unwatch(m_raw);
        ::close(m_raw);
    }
}

void HttpServer::restartAnswers() { m_served.assign(m_cams.size(), 0); }

HttpAnswer HttpServer::currentAnswer(std::size_t camera) const
{
    const std::vector<HttpAnswer>& answers = m_cams.at(camera).httpAnswers;
    if (answers.empty())
        return HttpAnswer::Ok;
    const std::size_t served = camera < m_served.size() ? m_served[camera] : 0;
    return answers[std::min(served, answers.size() - 1)];
}

void HttpServer::advance(std::size_t camera)
{
    if (m_served.size() < m_cams.size())
        m_served.resize(m_cams.size(), 0);
    ++m_served.at(camera);
}

void HttpServer::sync(const std::set<uint32_t>& addresses)
{
    m_owner.clear();
    for (std::size_t i = 0; i < m_cams.size(); ++i)
    {
        const uint32_t a = hostOrderOf(m_cams[i].ip);
        if (addresses.count(a) != 0)
            m_owner.emplace(a, i);  // the first camera with the address keeps it
    }
    std::vector<uint32_t> stale;
    for (const auto& [address, fd] : m_listeners)
        if (m_owner.count(address) == 0)
            stale.push_back(address);
    for (uint32_t address : stale)
        closeListener(address);
    for (const auto& [address, camera] : m_owner)
        updateListener(address);
}

void HttpServer::updateListener(uint32_t address)
{
    const auto owner = m_owner.find(address);
    const bool wanted =
        owner != m_owner.end() && currentAnswer(owner->second) != HttpAnswer::Refuse;
    const bool clogged =
        wanted && currentAnswer(owner->second) == HttpAnswer::NoSyn;
    const bool open = m_listeners.count(address) != 0;
    if (open && (!wanted || clogged != (m_clogs.count(address) != 0)))
        closeListener(address);
    if (wanted && m_listeners.count(address) == 0)
        openListener(address, clogged);
}

void HttpServer::openListener(uint32_t address, bool clogged)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        std::fprintf(stderr, "camsim: HTTP socket for %s: %s\n", dotted(address).c_str(),
                     std::strerror(errno));
        return;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kHttpPort);
    local.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0 ||
        ::listen(fd, clogged ? 0 : 64) < 0)
    {
        std::fprintf(stderr, "camsim: HTTP listener at %s: %s\n", dotted(address).c_str(),
                     std::strerror(errno));
        ::close(fd);
        return;
    }
    m_listeners[address] = fd;
    if (!clogged)
    {
        m_loop.watch(fd, POLLIN, [this, address](short) { onAccept(address); });
        return;
    }
    // A backlog of 0 holds one connection; ours fills it. Its SYN is no
    // client's: remembered as accepted, the raw socket leaves it alone.
    const int clog = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (clog < 0)
    {
        std::perror("camsim: clogging connection");
        return;
    }
    ::connect(clog, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    if (::getsockname(clog, reinterpret_cast<sockaddr*>(&from), &len) == 0)
        rememberAttempt(Attempt{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port), address});
    m_clogs[address] = clog;
}

void HttpServer::closeListener(uint32_t address)
{
    const auto it = m_listeners.find(address);
    if (it == m_listeners.end())
        return;
    if (m_clogs.count(address) != 0)
    {
        ::close(m_clogs[address]);
        m_clogs.erase(address);
    }
    else
    {
        m_loop.unwatch(it->second);
    }
    ::close(it->second);
    m_listeners.erase(it);
}

void HttpServer::rememberAttempt(const Attempt& a)
{
    if (m_accepted.insert(a).second)
        m_acceptedOrder.push_back(a);
    while (m_acceptedOrder.size() > kAttemptMemory)
    {
        m_accepted.erase(m_acceptedOrder.front());
        m_acceptedOrder.pop_front();
    }
}

HttpServer::Record HttpServer::attemptRecord(std::size_t camera, const Attempt& a) const
{
    Record r;
    r.camera = m_cams.at(camera).mac;
    r.local = std::get<2>(a);
    r.peer.sin_family = AF_INET;
    r.peer.sin_addr.s_addr = htonl(std::get<0>(a));
    r.peer.sin_port = htons(std::get<1>(a));
    return r;
}

void HttpServer::onAccept(uint32_t address)
{
    // One connection at a time: each may change the answer to "refuse",
    // which closes this listener.
    while (m_listeners.count(address) != 0)
    {
        const auto owner = m_owner.find(address);
        if (owner == m_owner.end())
            return;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(m_listeners[address], reinterpret_cast<sockaddr*>(&peer), &len,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const SimCamera& cam = m_cams.at(owner->second);
        Connection c;
        c.local = address;
        c.peer = peer;
        c.camera = cam.mac;
        c.login = cam.httpUser + ":" + cam.httpPassword;
        c.answer = currentAnswer(owner->second);
        c.delayMs = cam.httpDelayMs;
        m_conns[fd] = std::move(c);
        m_loop.watch(fd, POLLIN, [this, fd](short ev) { onConnection(fd, ev); });
        rememberAttempt(Attempt{ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port), address});
        advance(owner->second);
        updateListener(address);
    }
}

HttpServer::Record HttpServer::recordFor(const Connection& c) const
{
    Record r;
    r.camera = c.camera;
    r.local = c.local;
    r.peer = c.peer;
    r.answer = c.answer;
    return r;
}

void HttpServer::log(Record r)
{
    r.seq = m_nextSeq++;
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start)
               .count();
    if (m_verbose)
        std::fprintf(stderr, "camsim: HTTP %s from %s to %s: %s -> %s %d\n",
                     r.refused ? "connection" : "request",
                     dotted(ntohl(r.peer.sin_addr.s_addr)).c_str(), dotted(r.local).c_str(),
                     r.refused ? "(refused)" : r.request.requestLine.c_str(),
                     httpAnswerName(r.answer), r.status);
    if (m_log.size() >= kLogCapacity)
    {
        m_log.pop_front();
        ++m_dropped;
    }
    m_log.push_back(std::move(r));
}

void HttpServer::answer(int fd, Connection& c)
{
    const std::size_t end = httpwire::headEnd(c.in);
    Record r = recordFor(c);
    r.complete = true;
    r.request = httpwire::parseHead(c.in.substr(0, end));
    if (const auto auth = httpwire::header(r.request.headers, "Authorization"))
    {
        r.hasAuthorization = true;
        r.authorization = *auth;
        if (const auto credentials = httpwire::basicCredentials(*auth))
        {
            r.hasCredentials = true;
            r.credentials = *credentials;
        }
    }
    r.authorized = r.hasCredentials && r.credentials == c.login;
    if (c.answer == HttpAnswer::Drop || c.answer == HttpAnswer::SlowDrop ||
        c.answer == HttpAnswer::Reset)
    {
        // No status line ever goes out: the request is read, then the line ends.
        log(std::move(r));
        c.in.clear();
        c.answered = true;
        if (c.answer == HttpAnswer::SlowDrop)
            startDelay(fd, c, std::string());
        else
            dropConnection(fd, c.answer == HttpAnswer::Reset);
        return;
    }
    const httpwire::Reply reply = httpwire::replyFor(c.answer, r.authorized, dotted(c.local));
    r.status = reply.status;
    log(std::move(r));
    c.in.clear();
    c.keepOpen = reply.keepOpen;
    c.answered = true;
    if (c.answer == HttpAnswer::Slow)
    {
        startDelay(fd, c, reply.bytes);
        return;
    }
    if (reply.status == 200 && c.answer == HttpAnswer::TrickleHead)
    {
        startTrickle(fd, c, reply.bytes);
        return;
    }
    if (reply.status == 200 && c.answer == HttpAnswer::TrickleBody)
    {
        const std::size_t body = httpwire::headEnd(reply.bytes);
        c.out = reply.bytes.substr(0, body);
        m_loop.setEvents(fd, POLLOUT);
        startTrickle(fd, c, reply.bytes.substr(body));
        return;
    }
    c.out = reply.bytes;
    m_loop.setEvents(fd, POLLOUT);
}

void HttpServer::startTrickle(int fd, Connection& c, std::string bytes)
{
    c.trickle = std::move(bytes);
    c.keepOpen = true;  // the end of `out` is not the end of the reply
    if (!armTimer(c, true))
    {
        closeConnection(fd);
        return;
    }
    m_loop.watch(c.timer, POLLIN, [this, fd](short) {
        const auto it = m_conns.find(fd);
        if (it != m_conns.end())
            trickleOne(fd, it->second);
    });
}

void HttpServer::trickleOne(int fd, Connection& c)
{
    uint64_t ticks = 0;
    if (::read(c.timer, &ticks, sizeof ticks) < 0 && errno != EAGAIN)
        std::perror("camsim: HTTP trickle timer");
    if (!c.out.empty())
        return;  // the head is still going out
    if (::send(fd, c.trickle.data(), 1, MSG_NOSIGNAL) == 1)
        c.trickle.erase(0, 1);
    if (c.trickle.empty())
    {
        stopTimer(c);
        ::shutdown(fd, SHUT_WR);
    }
}

void HttpServer::stopTimer(Connection& c)
{
    if (c.timer < 0)
        return;
    m_loop.unwatch(c.timer);
    ::close(c.timer);
    c.timer = -1;
}

void HttpServer::startDelay(int fd, Connection& c, std::string reply)
{
    c.delayed = std::move(reply);
    if (!armTimer(c, false))
    {
        onDelayOver(fd);
        return;
    }
    m_loop.watch(c.timer, POLLIN, [this, fd](short) { onDelayOver(fd); });
}

bool HttpServer::armTimer(Connection& c, bool repeat)
{
    c.timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec when{};
    when.it_value.tv_sec = time_t(c.delayMs / 1000);
    when.it_value.tv_nsec = long(c.delayMs % 1000) * 1000000L;
    if (c.delayMs == 0)
        when.it_value.tv_nsec = repeat ? 1000000L : 1;  // zero would disarm the timer
    if (repeat)
        when.it_interval = when.it_value;
    if (c.timer >= 0 && ::timerfd_settime(c.timer, 0, &when, nullptr) == 0)
        return true;
    std::perror("camsim: HTTP timer");
    if (c.timer >= 0)
        ::close(c.timer);
    c.timer = -1;
    return false;
}

void HttpServer::onDelayOver(int fd)
{
    const auto it = m_conns.find(fd);
    if (it == m_conns.end())
        return;
    Connection& c = it->second;
    stopTimer(c);
    if (c.answer == HttpAnswer::SlowDrop)
    {
        dropConnection(fd, false);
        return;
    }
    c.out = std::move(c.delayed);
    m_loop.setEvents(fd, POLLOUT);
}

void HttpServer::onConnection(int fd, short revents)
{
    const auto it = m_conns.find(fd);
    if (it == m_conns.end())
        return;
    Connection& c = it->second;
    if ((revents & POLLOUT) && !c.out.empty())
    {
        const ssize_t n = ::send(fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        {
            closeConnection(fd);
            return;
        }
        if (n > 0)
            c.out.erase(0, std::size_t(n));
        if (c.out.empty())
        {
            // The reply is out: end it unless the camera holds the line,
            // then wait for the client to close its side.
            if (!c.keepOpen)
                ::shutdown(fd, SHUT_WR);
            m_loop.setEvents(fd, POLLIN);
        }
        return;
    }
    if (!(revents & (POLLIN | POLLHUP | POLLERR)))
        return;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0)
    {
        if (!c.answered)
        {
            // The client gave up before its request was complete.
            Record r = recordFor(c);
            r.request = httpwire::parseHead(c.in);
            log(std::move(r));
        }
        closeConnection(fd);
        return;
    }
    if (c.answered)
        return;  // whatever follows the head is not read
    c.in.append(buf, std::size_t(n));
    if (httpwire::headEnd(c.in) != std::string::npos)
        answer(fd, c);
    else if (c.in.size() > httpwire::kMaxHead)
    {
        Record r = recordFor(c);
        r.request = httpwire::parseHead(c.in);
        log(std::move(r));
        closeConnection(fd);
    }
}

void HttpServer::dropConnection(int fd, bool reset)
{
    if (reset)
    {
        // Closing with a zero linger time sends RST instead of FIN.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    else
    {
        ::shutdown(fd, SHUT_WR);
    }
    closeConnection(fd);
}

void HttpServer::closeConnection(int fd)
{
    const auto it = m_conns.find(fd);
    if (it != m_conns.end())
        stopTimer(it->second);
    m_loop.unwatch(fd);
    m_conns.erase(fd);
    ::close(fd);
}

void HttpServer::onRawPacket()
{
    uint8_t buf[65536];
    for (;;)
    {
        const ssize_t n = ::recv(m_raw, buf, sizeof buf, 0);
        if (n < 0)
            return;
        const std::size_t len = std::size_t(n);
        if (len < 20 || (buf[0] >> 4) != 4)
            continue;
        const std::size_t ihl = std::size_t(buf[0] & 0x0F) * 4;
        if (len < ihl + 14)
            continue;
        const uint8_t* tcp = buf + ihl;
        const uint16_t destPort = uint16_t(tcp[2] << 8 | tcp[3]);
        const uint8_t flags = tcp[13];
        if (destPort != kHttpPort || !(flags & kTcpSyn) || (flags & kTcpAck))
            continue;
        uint32_t source, dest;
        std::memcpy(&source, buf + 12, 4);
        std::memcpy(&dest, buf + 16, 4);
        source = ntohl(source);
        dest = ntohl(dest);
        const uint16_t sourcePort = uint16_t(tcp[0] << 8 | tcp[1]);
        // A SYN to an address we serve while nothing listens there was
        // refused by the kernel; one to a listener is an ordinary connection.
        const auto owner = m_owner.find(dest);
        const Attempt attempt{source, sourcePort, dest};
        if (owner == m_owner.end() || m_accepted.count(attempt) != 0)
            continue;
        if (m_clogs.count(dest) != 0)
        {
            // Dropped by the kernel: logged once, its repeated SYNs not again.
            rememberAttempt(attempt);
            Record r = attemptRecord(owner->second, attempt);
            r.answer = HttpAnswer::NoSyn;
            log(std::move(r));
            continue;
        }
        if (m_listeners.count(dest) != 0)
            continue;
        Record r = attemptRecord(owner->second, attempt);
        r.refused = true;
        r.answer = HttpAnswer::Refuse;
        log(std::move(r));
        advance(owner->second);
        updateListener(dest);
    }
}

json HttpServer::logJson(uint64_t since) const
{
    json a = json::array();
    for (const Record& r : m_log)
    {
        if (r.seq < since)
            continue;
        json e = {
            {"seq", r.seq},
            {"ms", r.ms},
            {"camera", r.camera},
            {"to", dotted(r.local)},
            {"to_port", kHttpPort},
            {"from", dotted(ntohl(r.peer.sin_addr.s_addr))},
            {"from_port", ntohs(r.peer.sin_port)},
            {"refused", r.refused},
            {"complete", r.complete},
            {"params", pairsJson(r.request.params)},
            {"headers", pairsJson(r.request.headers)},
            {"has_authorization", r.hasAuthorization},
            {"has_credentials", r.hasCredentials},
            {"authorized", r.authorized},
            {"answer", httpAnswerName(r.answer)},
            {"status", r.status},
        };
        putBytes(e, "request_line", r.request.requestLine);
        putBytes(e, "method", r.request.method);
        putBytes(e, "target", r.request.target);
        putBytes(e, "version", r.request.version);
        putBytes(e, "path", r.request.path);
        putBytes(e, "query", r.request.query);
        putBytes(e, "authorization", r.authorization);
        putBytes(e, "credentials", r.credentials);
        a.push_back(std::move(e));
    }
    return json{{"requests", a}, {"next", m_nextSeq}, {"dropped", m_dropped}};
}

void HttpServer::clearLog() { m_log.clear(); }
