#include "answer_probe.h"

#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "control_client.h"
#include "simcamera_json.h"
#include "wire.h"

using nlohmann::json;

namespace
{
typedef std::chrono::steady_clock Clock;

json control(const std::string& path, const json& request)
{
    const json response = json::parse(controlRequest(path, request.dump()));
    if (!response.value("ok", false))
        throw std::runtime_error("camsim refused " + request.at("op").get<std::string>());
    return response;
}

// A search request as the tool sends it, numbered in bytes the simulator
// does not read and marked in its name field, so that the log tells the
// probes apart from each other and from any program's requests.
const char kMark[] = "camsim probe";
std::vector<uint8_t> searchRequest(uint32_t number)
{
    std::vector<uint8_t> bytes(wire::kRequestLength, 0);
    std::memcpy(bytes.data(), "PCEdit", 6);
    bytes[6] = 2;
    for (int i = 0; i < 4; ++i)
        bytes[7 + i] = uint8_t(number >> (24 - 8 * i));
    std::memcpy(bytes.data() + 33, kMark, sizeof kMark - 1);
    return bytes;
}

// The numbers of the probes that the simulator has logged.
std::vector<uint32_t> probesLogged(const std::string& path)
{
    std::vector<uint32_t> numbers;
    // The response is kept: a loop over a part of a temporary would read
    // freed memory.
    const json log = control(path, {{"op", "log"}});
    for (const json& d : log.at("datagrams"))
    {
        std::vector<uint8_t> bytes;
        if (!fromHex(d.at("hex").get<std::string>(), &bytes) || bytes.size() != wire::kRequestLength ||
            std::memcmp(bytes.data() + 33, kMark, sizeof kMark - 1) != 0)
            continue;
        numbers.push_back(uint32_t(bytes[7]) << 24 | uint32_t(bytes[8]) << 16 |
                          uint32_t(bytes[9]) << 8 | bytes[10]);
    }
    return numbers;
}

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};
}  // namespace

bool awaitSimulatorAnswers(const std::string& controlPath, const std::string& iface,
                           std::chrono::milliseconds limit, std::string* why)
{
    const Clock::time_point end = Clock::now() + limit;
    const auto fail = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    try
    {
        // Each answering camera's reply, and how many of each one request
        // brings (two cameras may send the same bytes).
        std::map<std::vector<uint8_t>, std::size_t> perRequest;
        std::size_t answering = 0;
        for (const SimCamera& cam :
             camerasFromJson(control(controlPath, {{"op", "cameras"}}).at("cameras")))
            if (auto reply = wire::replyFor(cam))
            {
                ++perRequest[*reply];
                ++answering;
            }

        Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        const int on = 1;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(wire::kPort);
        if (sock.get() < 0 ||
            ::setsockopt(sock.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            ::setsockopt(sock.get(), SOL_SOCKET, SO_BINDTODEVICE, iface.c_str(),
                         socklen_t(iface.size() + 1)) != 0 ||
            ::bind(sock.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return fail("no UDP socket on port 4022 of " + iface + ": " + std::strerror(errno));

        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(wire::kPort);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);

        std::map<std::vector<uint8_t>, std::size_t> received;
        std::size_t total = 0;
        const auto answeredOnce = [&] {
            for (const auto& r : perRequest)
                if (received[r.first] < r.second)
                    return false;
            return true;
        };
        // Takes in what has come, waiting up to `wait` for the first.
        const auto receive = [&](std::chrono::milliseconds wait) {
            pollfd p{sock.get(), POLLIN, 0};
            if (::poll(&p, 1, int(wait.count())) <= 0)
                return;
            uint8_t buf[2048];
            ssize_t n;
            while ((n = ::recv(sock.get(), buf, sizeof buf, 0)) >= 0)
            {
                const std::vector<uint8_t> bytes(buf, buf + n);
                if (perRequest.count(bytes))
                {
                    ++received[bytes];
                    ++total;
                }
            }
        };

        // A request every half second until one has been answered in full
        // and the simulator has logged one. Requests sent before the way
        // between the namespaces works are lost; once one got through, the
        // later ones do too.
        uint32_t sent = 0;
        Clock::time_point next = Clock::now();
        while (sent == 0 || !answeredOnce() || probesLogged(controlPath).empty())
        {
            if (Clock::now() >= end)
                return fail(sent ? "the simulator did not answer a search over " + iface
                                 : "no search could be sent over " + iface);
            if (Clock::now() >= next)
            {
                const std::vector<uint8_t> request = searchRequest(sent + 1);
                if (::sendto(sock.get(), request.data(), request.size(), 0,
                             reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                    ssize_t(request.size()))
                    ++sent;
                next = Clock::now() + std::chrono::milliseconds(500);
            }
            receive(std::chrono::milliseconds(50));
        }
        // Once the last request is logged no more will come, and the
        // simulator answers each request as it logs it: the answers to all
        // logged requests are then on their way.
        std::vector<uint32_t> logged;
        while ((logged = probesLogged(controlPath)).empty() || logged.back() != sent)
        {
            if (Clock::now() >= end)
                return fail("the last search over " + iface + " did not reach the simulator");
            receive(std::chrono::milliseconds(50));
        }
        while (total < logged.size() * answering)
        {
            if (Clock::now() >= end)
                return fail("answers to searches over " + iface + " went missing");
            receive(std::chrono::milliseconds(50));
        }
        if (logged.size() != sent)
            std::fprintf(stderr, "camsim: %u of %u searches over %s reached the simulator\n",
                         unsigned(logged.size()), unsigned(sent), iface.c_str());
        control(controlPath, {{"op", "clear_log"}});
        return true;
    }
    catch (const std::exception& e)
    {
        return fail(e.what());
    }
}
