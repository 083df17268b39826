/*
 * Serves the simulator's control requests over a non-blocking Unix stream socket driven by the
 * EventLoop. The constructor binds and listens; onAccept takes each pending connection and watches
 * it; onConnection reads bytes into that connection's buffer, cuts out newline-ended JSON
 * requests, passes each to the dispatch callback and queues its one-line response. updateEvents
 * switches a connection between waiting to read and waiting to write, so a connection is not read
 * while a response is still unsent. closeConnection drops the watch, the buffers and the
 * descriptor.
 */
#include "control.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "control_client.h"

using nlohmann::json;

namespace
{
// A request line longer than this is refused: the largest useful one is a
// list of some thousand cameras.
const std::size_t kMaxRequest = 64 * 1024 * 1024;
}  // namespace

ControlServer::ControlServer(EventLoop& loop, const std::string& path, Dispatch dispatch)
    : m_loop(loop), m_path(path), m_dispatch(std::move(dispatch))
{
    const sockaddr_un addr = controlSocketAddress(path);
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        throw std::runtime_error(std::string("control socket: ") + std::strerror(errno));
    ::unlink(path.c_str());
    if (::bind(m_listen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0 ||
        ::listen(m_listen, 16) < 0)
    {
        const int err = errno;
        ::close(m_listen);
        throw std::runtime_error("control socket " + path + ": " + std::strerror(err));
    }
    // The callback holds `this`, which is why the destructor unwatches the socket before closing
    // it.
    m_loop.watch(m_listen, POLLIN, [this](short) { onAccept(); });
}

ControlServer::~ControlServer()
{
    // closeConnection erases the entry, so each pass takes the new first entry instead of walking
    // an iterator that would no longer be valid.
    while (!m_conns.empty())
        closeConnection(m_conns.begin()->first);
    m_loop.unwatch(m_listen);
    ::close(m_listen);
    ::unlink(m_path.c_str());
}

void ControlServer::onAccept()
{
    for (;;)
    {
        // Takes every pending connection; on the non-blocking socket the loop ends when none is
        // left, or on any other accept error.
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        m_conns[fd] = Connection{};
        m_loop.watch(fd, POLLIN, [this, fd](short ev) { onConnection(fd, ev); });
    }
}

void ControlServer::closeConnection(int fd)
{
    m_loop.unwatch(fd);
    m_conns.erase(fd);
    ::close(fd);
}

void ControlServer::updateEvents(int fd)
{
    const Connection& c = m_conns.at(fd);
    // Only one of the two events is asked for, so a connection with an unsent response is not read
    // until that response has gone out.
    m_loop.setEvents(fd, c.out.empty() ? POLLIN : POLLOUT);
}

void ControlServer::onConnection(int fd, short revents)
{
    auto it = m_conns.find(fd);
    if (it == m_conns.end())
        return;
    Connection& c = it->second;
    if (revents & POLLOUT)
    {
        while (!c.out.empty())
        {
            const ssize_t n = ::send(fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n < 0)
            {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    break;
                closeConnection(fd);
                return;
            }
            // A partial send leaves the rest in `out` for the next POLLOUT.
            c.out.erase(0, std::size_t(n));
        }
    }
    else if (revents & (POLLIN | POLLHUP | POLLERR))
    {
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // Zero means the peer closed. A would-block or interrupted read keeps the connection, with
        // nothing appended.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        {
            closeConnection(fd);
            return;
        }
        if (n > 0)
            c.in.append(buf, std::size_t(n));
        // Checked after appending, so a line without a newline can grow about one read past the
        // limit before the connection is dropped.
        if (c.in.size() > kMaxRequest)
        {
            closeConnection(fd);
            return;
        }
    }
    // Answer requests one at a time: the next is read once the response
    // to this one has gone out.
    std::size_t nl;
    // For "a\nb\n" arriving in one read, only "a" is answered here. "b" waits in `in` until the
    // POLLOUT pass has drained `out`, and is then answered in that same call.
    while (c.out.empty() && (nl = c.in.find('\n')) != std::string::npos)
    {
        const std::string line = c.in.substr(0, nl);
        c.in.erase(0, nl + 1);
        json response;
        try
        {
            response = m_dispatch(json::parse(line));
        }
        catch (const std::exception& e)
        {
            // Bad JSON or a throwing dispatch answers with ok false and keeps the connection open.
            response = json{{"ok", false}, {"error", e.what()}};
        }
        // Compact output never contains a raw newline, so the response stays one line. The replace
        // handler keeps invalid UTF-8 in strings from throwing.
        c.out = response.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    }
    updateEvents(fd);
}
