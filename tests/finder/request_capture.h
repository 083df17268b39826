// A capture of the finder's broadcasts as they leave the host, for tests
// that check which interface each copy takes.
#ifndef TARVIC_TESTS_REQUEST_CAPTURE_H
#define TARVIC_TESTS_REQUEST_CAPTURE_H

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

const unsigned char kSettingsCommand = 1;
const unsigned char kSearchCommand = 2;

// Watches every interface of this namespace from its construction on and
// names, in order, the interface of each datagram of the finder's layout
// ("PCEdit" and a command byte) that leaves the host.
class RequestCapture
{
public:
    RequestCapture() : m_fd(socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK, htons(ETH_P_ALL))) {}
    RequestCapture(const RequestCapture&) = delete;
    RequestCapture& operator=(const RequestCapture&) = delete;
    ~RequestCapture()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

    // The interfaces of the datagrams with the given command seen so far.
    std::vector<std::string> interfaces(unsigned char command)
    {
        readWaiting();
        std::vector<std::string> names;
        for (const Seen& seen : m_seen)
            if (seen.command == command)
                names.push_back(seen.interface);
        return names;
    }

private:
    struct Seen
    {
        unsigned char command;
        std::string interface;
    };

    void readWaiting()
    {
        unsigned char packet[2048];
        sockaddr_ll from;
        for (;;) {
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(m_fd, packet, sizeof packet, 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0)
                break;
            if (from.sll_pkttype != PACKET_OUTGOING || ntohs(from.sll_protocol) != ETH_P_IP ||
                static_cast<size_t>(n) < sizeof(iphdr))
                continue;
            const iphdr* ip = reinterpret_cast<const iphdr*>(packet);
            const size_t udpAt = ip->ihl * 4u;
            if (ip->protocol != IPPROTO_UDP || static_cast<size_t>(n) < udpAt + 8 + 7)
                continue;
            const udphdr* udp = reinterpret_cast<const udphdr*>(packet + udpAt);
            if (ntohs(udp->dest) != 4022 || std::memcmp(packet + udpAt + 8, "PCEdit", 6) != 0)
                continue;
            char name[IF_NAMESIZE] = "?";
            if_indextoname(static_cast<unsigned>(from.sll_ifindex), name);
            m_seen.push_back({packet[udpAt + 8 + 6], name});
        }
    }

    int m_fd;
    std::vector<Seen> m_seen;
};

#endif
