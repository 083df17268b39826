/*
 * The client side of the control socket. It builds the Unix address that the server also binds,
 * and controlRequest makes one connection per request. That connection sends one line and returns
 * the first line of the response without its newline. Any failure throws std::runtime_error.
 */
#include "control_client.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

sockaddr_un controlSocketAddress(const std::string& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The path must fit in sun_path together with its terminating NUL, which the copy below
    // includes.
    if (path.empty() || path.size() >= sizeof a.sun_path)
        throw std::runtime_error("control socket path is empty or too long: " + path);
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return a;
}

std::string controlRequest(const std::string& path, const std::string& line)
{
    const sockaddr_un addr = controlSocketAddress(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // A simulator that stops answering must not hang its client for ever.
    const timeval timeout{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0)
    {
        const int err = errno;
        ::close(fd);
        throw std::runtime_error("connect to " + path + ": " + std::strerror(err));
    }
    const std::string out = line + "\n";
    std::size_t sent = 0;
    // A send may take only part of the line; interrupted sends are retried and other errors throw.
    while (sent < out.size())
    {
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            throw std::runtime_error(std::string("send: ") + std::strerror(err));
        }
        sent += std::size_t(n);
    }
    std::string in;
    char buf[65536];
    for (;;)
    {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the server closed the connection. An error, including the receive timeout
        // running out, also ends the loop and leads to the throw below.
        if (n <= 0)
            break;
        const std::size_t from = in.size();
        in.append(buf, std::size_t(n));
        // Only the newly appended bytes are searched, since the earlier ones held no newline.
        const std::size_t nl = in.find('\n', from);
        if (nl != std::string::npos)
        {
            ::close(fd);
            // Anything after the first newline is dropped; the connection serves this single
            // request.
            return in.substr(0, nl);
        }
    }
    ::close(fd);
    throw std::runtime_error("control socket " + path + " closed without a response");
}
