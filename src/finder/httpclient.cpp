#include "httpclient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

typedef std::chrono::steady_clock Clock;

// Returns -1 for a non-hex character, which percentDecode takes as a malformed escape and copies
// as it stands.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecode(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // The i + 2 bound makes sure both digits exist: "a%41b" becomes "aAb", while "%4" at the
        // end or "%zz" is kept literally.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            // Decoding happens after the URL has been split, so a decoded "%40" or "%3A" becomes
            // '@' or ':' inside a user or password without affecting the split.
            bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// One socket, closed when the request ends however it ends.
class Socket
{
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket()
    {
        // A negative descriptor from a failed socket() call is held but never closed.
        if (m_fd >= 0)
            close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Waits until the socket is ready for `events` or the deadline has passed,
// handing control to `whileWaiting` at least every slice. True when ready
// (an error or hang-up counts as ready: the next call reports it).
bool waitReady(int fd, short events, Clock::time_point deadline,
               const std::function<void()>& whileWaiting, std::chrono::milliseconds slice)
{
    for (;;) {
        // The hook runs before the deadline check, so it runs at least once even when the deadline
        // has already passed.
        if (whileWaiting)
            whileWaiting();
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        // Adding 1 ms keeps the truncating cast from polling for 0 ms in a busy loop just before
        // the deadline: 0.4 ms left becomes a 1 ms wait.
        std::chrono::milliseconds wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
            std::chrono::milliseconds(1);
        // The wait is capped at the slice only when there is a hook; without one, a single poll
        // covers all the remaining time.
        if (whileWaiting && wait > slice)
            wait = slice;
        pollfd p;
        p.fd = fd;
        p.events = events;
        p.revents = 0;
        const int n = poll(&p, 1, static_cast<int>(wait.count()));
        if (n > 0)
            return true;
        // On EINTR, and on a poll timeout (n == 0), the loop goes round again, recomputing the
        // remaining time; the deadline check then ends it.
        if (n < 0 && errno != EINTR)
            return false;
    }
}

bool resolve(const HttpTarget& target, sockaddr_in* address)
{
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_port = htons(target.port);
    // A dotted literal is taken directly; only other names go to getaddrinfo, limited to IPv4, and
    // only its first address is used.
    if (inet_pton(AF_INET, target.host.c_str(), &address->sin_addr) == 1)
        return true;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(target.host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// The status line decides: anything but 1xx-3xx fails, as does a line that
// says HTTP/ but has no status. A first line without "HTTP/" is taken as an
// answer without headers (HTTP/0.9).
enum class Head { Fails, Answered, Headers };
Head judgeStatusLine(const std::string& line)
{
    // The "HTTP/" may stand anywhere in the line, not only at its start.
    if (line.find("HTTP/") == std::string::npos)
        return Head::Answered;
    // The status is the second word; words are separated by blanks.
    const size_t versionStart = line.find_first_not_of(' ');
    const size_t versionEnd = line.find(' ', versionStart);
    const size_t status = line.find_first_not_of(' ', versionEnd);
    if (versionEnd == std::string::npos || status == std::string::npos)
        return Head::Fails;
    // Only the first digit is checked: "HTTP/1.0 200 OK" gives Headers, "HTTP/1.1 401
    // Unauthorized" gives Fails, and a bare "HTTP/1.0" already failed above because versionEnd was
    // npos.
    const char first = line[status];
    return (first == '1' || first == '2' || first == '3') ? Head::Headers : Head::Fails;
}

// A reply head larger than this is no camera's.
const size_t kMaxHead = 64 * 1024;

} // namespace

bool parseHttpUrl(const std::string& url, HttpTarget* target)
{
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return false;
    const size_t authorityStart = scheme.size();
    // The authority ends at the first '/', '?' or '#'.
    size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);

    HttpTarget t;
    // The last '@' separates user info from host, so an unencoded '@' in the password still
    // parses.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string userInfo = authority.substr(0, at);
        authority.erase(0, at + 1);
        const size_t colon = userInfo.find(':');
        t.user = percentDecode(userInfo.substr(0, colon));
        if (colon != std::string::npos)
            t.password = percentDecode(userInfo.substr(colon + 1));
    }
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        authority.erase(colon);
        // An empty port, as in "host:", leaves t.port at HttpTarget's default.
        if (!port.empty()) {
            char* end = nullptr;
            const long value = std::strtol(port.c_str(), &end, 10);
            // Trailing characters, zero and values above 65535 are refused.
            if (*end != '\0' || value <= 0 || value > 65535)
                return false;
            t.port = static_cast<unsigned short>(value);
        }
    }
    if (authority.empty())
        return false;
    t.host = authority;

    t.pathAndQuery = url.substr(authorityEnd);
    const size_t fragment = t.pathAndQuery.find('#');
    if (fragment != std::string::npos)
        t.pathAndQuery.erase(fragment);
    if (t.pathAndQuery.empty() || t.pathAndQuery[0] != '/')
        t.pathAndQuery.insert(0, "/");
    *target = t;
    return true;
}

std::string base64Encode(const std::string& bytes)
{
    static const char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Each group of three bytes gives four digits, using the standard alphabet; empty input gives
    // an empty string.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    // With one byte left over, two digits and "==" are written; with two left over, three digits
    // and '='. For example, the 8 bytes "admin:pw" make two full groups, then "pw" gives three
    // digits and '='.
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string httpRequestBytes(const HttpTarget& target)
{
    // Under HTTP/1.0 the server closes the connection after replying. The Host line carries no
    // port.
    std::string request = "GET " + target.pathAndQuery + " HTTP/1.0\r\n";
    request += "Host: " + target.host + "\r\n";
    // Either a user or a password is enough to add the header; the colon is always sent, as in
    // "admin:".
    if (!target.user.empty() || !target.password.empty())
        request +=
            "Authorization: Basic " + base64Encode(target.user + ":" + target.password) + "\r\n";
    request += "\r\n";
    return request;
}

bool httpGet(const HttpTarget& target, std::size_t bodyLength, std::chrono::milliseconds limit,
             const std::function<void()>& whileWaiting, std::chrono::milliseconds slice)
{
    // A single deadline covers connecting, sending and reading, and each waitReady call gets
    // whatever time is left of it.
    const Clock::time_point deadline = Clock::now() + limit;

    sockaddr_in address;
    if (!resolve(target, &address))
        return false;
    // A non-blocking socket makes connect, send and recv return at once, so all waiting happens in
    // waitReady.
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int fd = socket.fd();
    if (fd < 0)
        return false;

    // Connect without waiting inside the kernel, whose retries of an
    // unanswered SYN last over two minutes.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS)
            return false;
        if (!waitReady(fd, POLLOUT, deadline, whileWaiting, slice))
            return false;
        // Once the socket is writable, SO_ERROR reports how the connect ended, for example a
        // refused connection.
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return false;
    }

    const std::string request = httpRequestBytes(target);
    size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a write to a reset connection into an EPIPE error instead of a
        // SIGPIPE that would end the process.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (!waitReady(fd, POLLOUT, deadline, whileWaiting, slice))
            return false;
    }

    // The head, line by line: the status line, then header lines up to the
    // empty one. A line ends at "\n"; a "\r" before it is not part of it.
    std::string received;
    size_t lineStart = 0;
    bool statusSeen = false;
    size_t bodyStart = std::string::npos;
    char buffer[4096];
    while (bodyStart == std::string::npos) {
        // Complete lines already received are handled before anything more is read, so a head that
        // arrives in one recv needs no further read.
        const size_t newline = received.find('\n', lineStart);
        if (newline != std::string::npos) {
            std::string line = received.substr(lineStart, newline - lineStart);
            if (!line.empty() && line[line.size() - 1] == '\r')
                line.erase(line.size() - 1);
            lineStart = newline + 1;
            if (!statusSeen) {
                statusSeen = true;
                const Head head = judgeStatusLine(line);
                if (head == Head::Fails)
                    return false;
                // An HTTP/0.9 answer has no headers, so its body starts right after the first
                // line.
                if (head == Head::Answered)
                    bodyStart = lineStart;
            } else if (line.empty()) {
                bodyStart = lineStart;
            }
            continue;
        }
        // The size is checked only when no complete line is waiting, so the head can grow past
        // kMaxHead by up to one buffer before this fails.
        if (received.size() > kMaxHead)
            return false;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            received.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0)
            return false;  // ended before the head was complete
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (!waitReady(fd, POLLIN, deadline, whileWaiting, slice))
            return false;
    }

    // Answered. One read of the body: until it has `bodyLength` bytes, the
    // server closes the connection or the time is up; the bytes and how the
    // read ends do not matter.
    size_t body = received.size() - bodyStart;
    // Body bytes that came in with the head already count toward bodyLength; when bodyLength is 0,
    // nothing more is read.
    while (body < bodyLength) {
        const ssize_t n =
            recv(fd, buffer, std::min(sizeof buffer, bodyLength - body), 0);
        if (n > 0) {
            body += static_cast<size_t>(n);
            continue;
        }
        // Every way this read can end counts as success, because the status line has already
        // decided the result.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            break;
        if (!waitReady(fd, POLLIN, deadline, whileWaiting, slice))
            break;
    }
    // True means the status line said 1xx-3xx, or the reply had no status line at all.
    return true;
}
