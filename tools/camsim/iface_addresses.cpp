/*
 * Keeps a set of extra /32 IPv4 addresses on one named interface in step with a wanted set, using
 * a bound NETLINK_ROUTE socket. The constructor resolves the interface index, opens the socket and
 * records the addresses the interface already carries. sync then removes what is no longer wanted
 * and adds what is new, one acknowledged request at a time through change. The destructor calls
 * sync with an empty set, so only addresses this object added are taken off.
 */
#include "iface_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

InterfaceAddresses::InterfaceAddresses(const std::string& iface) : m_iface(iface)
{
    // if_nametoindex returns 0 for an unknown name, which is why 0 is the failure test.
    m_index = int(if_nametoindex(iface.c_str()));
    if (m_index == 0)
        throw std::runtime_error("no interface named " + iface + ": " + std::strerror(errno));
    m_sock = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_sock < 0)
        throw std::runtime_error(std::string("netlink socket: ") + std::strerror(errno));
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Leaving nl_pid at zero lets the kernel assign this socket's port id.
    if (::bind(m_sock, reinterpret_cast<sockaddr*>(&local), sizeof local) < 0)
        throw std::runtime_error(std::string("netlink bind: ") + std::strerror(errno));
    readBaseAddresses();
}

InterfaceAddresses::~InterfaceAddresses()
{
    // Leave the interface as it was found.
    sync({});
    if (m_sock >= 0)
        ::close(m_sock);
}

void InterfaceAddresses::readBaseAddresses()
{
    ifaddrs* list = nullptr;
    // A failing getifaddrs leaves m_base empty, so sync would then try to add the interface's own
    // addresses, and the kernel would refuse them with EEXIST.
    if (::getifaddrs(&list) != 0)
        return;
    for (ifaddrs* p = list; p; p = p->ifa_next)
        if (p->ifa_addr && p->ifa_addr->sa_family == AF_INET && m_iface == p->ifa_name)
            m_base.insert(ntohl(reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr));
    ::freeifaddrs(list);
}

bool InterfaceAddresses::configurable(uint32_t a)
{
    const uint32_t first = a >> 24;
    return first != 0 && first != 127 && first < 224;
}

bool InterfaceAddresses::isLocal(uint32_t addr) const
{
    return m_configured.count(addr) != 0 || m_base.count(addr) != 0;
}

void InterfaceAddresses::sync(const std::set<uint32_t>& wanted)
{
    // Removals are collected first because erasing from m_configured while iterating over it would
    // invalidate the loop.
    std::vector<uint32_t> gone;
    for (uint32_t a : m_configured)
        if (!wanted.count(a))
            gone.push_back(a);
    for (uint32_t a : gone)
    {
        change(RTM_DELADDR, a);
        // The address is forgotten even when the kernel refused the removal.
        m_configured.erase(a);
    }
    for (uint32_t a : wanted)
    {
        // Base addresses are never added, so they never enter m_configured and are never removed;
        // only an acknowledged add is recorded.
        if (m_configured.count(a) || m_base.count(a) || !configurable(a))
            continue;
        if (change(RTM_NEWADDR, a))
            m_configured.insert(a);
    }
}

// Sends one address request and waits for the kernel's acknowledgement.
bool InterfaceAddresses::change(int type, uint32_t addr)
{
    struct
    {
        nlmsghdr nh;
        ifaddrmsg ifa;
        char attrs[64];
    } req{};
    req.nh.nlmsg_type = uint16_t(type);
    req.nh.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    // NLM_F_EXCL makes the kernel answer EEXIST for an address already present instead of
    // replacing it.
    if (type == RTM_NEWADDR)
        req.nh.nlmsg_flags |= NLM_F_CREATE | NLM_F_EXCL;
    // A fresh sequence number lets the reply loop ignore acknowledgements that belong to earlier
    // requests.
    req.nh.nlmsg_seq = ++m_seq;
    req.ifa.ifa_family = AF_INET;
    req.ifa.ifa_prefixlen = 32;
    req.ifa.ifa_scope = RT_SCOPE_UNIVERSE;
    req.ifa.ifa_index = unsigned(m_index);
    req.nh.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    const uint32_t net = htonl(addr);
    // Both attributes carry the same address and are appended at the aligned end of the message;
    // each takes RTA_LENGTH(4) = 8 bytes, well within attrs.
    for (unsigned short attrType : {IFA_LOCAL, IFA_ADDRESS})
    {
        rtattr* rta = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&req) +
                                                NLMSG_ALIGN(req.nh.nlmsg_len));
        rta->rta_type = attrType;
        rta->rta_len = RTA_LENGTH(sizeof net);
        std::memcpy(RTA_DATA(rta), &net, sizeof net);
        req.nh.nlmsg_len = NLMSG_ALIGN(req.nh.nlmsg_len) + RTA_ALIGN(rta->rta_len);
    }

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_sock, &req, req.nh.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
    {
        std::perror("camsim: netlink sendto");
        return false;
    }
    char buf[8192];
    for (;;)
    {
        ssize_t got = ::recv(m_sock, buf, sizeof buf, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            std::perror("camsim: netlink recv");
            return false;
        }
        unsigned len = unsigned(got);
        for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, len);
             h = NLMSG_NEXT(h, len))
        {
            // Only the NLMSG_ERROR message with this request's sequence number ends the wait;
            // because of NLM_F_ACK it arrives with error 0 on success.
            if (h->nlmsg_seq != m_seq || h->nlmsg_type != NLMSG_ERROR)
                continue;
            // The kernel reports a negative errno, so it is negated for strerror.
            const int err = -static_cast<nlmsgerr*>(NLMSG_DATA(h))->error;
            if (err == 0)
                return true;
            in_addr ia{net};
            std::fprintf(stderr, "camsim: %s %s/32 on %s: %s\n",
                         type == RTM_NEWADDR ? "adding" : "removing", inet_ntoa(ia),
                         m_iface.c_str(), std::strerror(err));
            return false;
        }
    }
}
