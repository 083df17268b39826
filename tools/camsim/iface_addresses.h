// The camera addresses on the simulator's interface: each one a /32 next
// to the interface's own base address, added and removed over rtnetlink.
#ifndef CAMSIM_IFACE_ADDRESSES_H
#define CAMSIM_IFACE_ADDRESSES_H

#include <cstdint>
#include <set>
#include <string>

class InterfaceAddresses
{
public:
    // Throws std::runtime_error when the interface does not exist or no
    // netlink socket can be had.
    explicit InterfaceAddresses(const std::string& iface);
    ~InterfaceAddresses();
    InterfaceAddresses(const InterfaceAddresses&) = delete;
    InterfaceAddresses& operator=(const InterfaceAddresses&) = delete;

    // Makes the /32 addresses on the interface exactly `wanted` (host byte
    // order), leaving the interface's own addresses alone. Addresses that
    // cannot live on an interface (0/8, 127/8, multicast, class E and
    // broadcast) are skipped. Failures are written to stderr and the rest
    // carries on. Returns when the kernel has acknowledged every change.
    void sync(const std::set<uint32_t>& wanted);

    // Addresses this object has put on the interface.
    const std::set<uint32_t>& configured() const { return m_configured; }
    // True when traffic from this address can leave the interface: one of
    // ours or one the interface had of its own.
    bool isLocal(uint32_t addr) const;

    static bool configurable(uint32_t addr);

private:
    bool change(int type, uint32_t addr);
    void readBaseAddresses();

    std::string m_iface;
    int m_index = 0;
    int m_sock = -1;
    uint32_t m_seq = 0;
    std::set<uint32_t> m_base;
    std::set<uint32_t> m_configured;
};

#endif
