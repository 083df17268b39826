// The cameras of one network interface: answers search requests on UDP
// port 4022, applies settings datagrams, keeps every camera's address on
// the interface, serves HTTP at each of them and logs every datagram and
// HTTP request it receives.
#ifndef CAMSIM_SIMULATOR_H
#define CAMSIM_SIMULATOR_H

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "eventloop.h"
#include "httpserver.h"
#include "iface_addresses.h"
#include "simcamera.h"

class Simulator
{
public:
    // Throws std::runtime_error when the interface or the UDP port cannot
    // be had.
    Simulator(EventLoop& loop, const std::string& iface);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Replaces the camera list; returns once every address is configured.
    void setCameras(std::vector<SimCamera> cams);
    const std::vector<SimCamera>& cameras() const { return m_cams; }

    // Entries with a sequence number of at least `since`.
    nlohmann::json logJson(uint64_t since) const;
    nlohmann::json httpLogJson(uint64_t since) const { return m_http.logJson(since); }
    // Clears the datagram and HTTP logs alike.
    void clearLog();
    nlohmann::json addressesJson() const;

    // Echo every received datagram to stderr as well.
    void setVerbose(bool on)
    {
        m_verbose = on;
        m_http.setVerbose(on);
    }

private:
    struct Received
    {
        uint64_t seq;
        double ms;  // since the simulator started
        sockaddr_in from;
        in_addr to;  // header destination address
        std::vector<uint8_t> bytes;
    };

    void onReadable();
    void handle(const Received& d);
    void answerSearch(const sockaddr_in& requester);
    void sendReply(const SimCamera& cam, const std::vector<uint8_t>& bytes, const sockaddr_in& to);
    void syncAddresses();

    EventLoop& m_loop;
    InterfaceAddresses m_addrs;
    int m_udp = -1;
    bool m_verbose = false;
    std::vector<SimCamera> m_cams;
    std::deque<Received> m_log;
    uint64_t m_nextSeq = 0;
    uint64_t m_dropped = 0;  // entries pushed out of a full log
    std::chrono::steady_clock::time_point m_start;
    HttpServer m_http;  // last: it reads m_cams and goes before the addresses
};

#endif
