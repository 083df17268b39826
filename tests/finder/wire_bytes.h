// Datagrams of the camera protocol written here byte by byte from their
// tables, independently of the finder's own structs, for the tests to
// compare against.
#ifndef TARVIC_TESTS_WIRE_BYTES_H
#define TARVIC_TESTS_WIRE_BYTES_H

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

typedef std::array<unsigned char, 4> Octets;
typedef std::array<unsigned char, 6> MacOctets;

inline std::vector<unsigned char> searchRequestBytes()
{
    // Both datagrams are 74 bytes, zero-filled first, so every byte not written below stays 0.
    std::vector<unsigned char> d(74, 0);
    std::memcpy(&d[0], "PCEdit", 6);
    // Of the leading bytes, only byte 6 differs between the two datagrams: 2 here, 1 in
    // settingsBytes.
    d[6] = 2;
    return d;
}

inline std::vector<unsigned char> settingsBytes(const Octets& ip, const MacOctets& mac,
                                                const Octets& mask, const Octets& gw,
                                                const std::string& name, const Octets& dns1,
                                                const Octets& dns2, unsigned char dhcp)
{
    std::vector<unsigned char> d(74, 0);
    std::memcpy(&d[0], "PCEdit", 6);
    d[6] = 1;
    std::memcpy(&d[7], "eth1", 4);
    std::memcpy(&d[11], ip.data(), 4);
    std::memcpy(&d[15], mac.data(), 6);
    std::memcpy(&d[21], mask.data(), 4);
    d[25] = 1;
    d[26] = 'g';
    d[27] = 'w';
    std::memcpy(&d[28], gw.data(), 4);
    d[32] = 1;
    // The name field spans bytes 33 to 50. At most 18 bytes are copied, a shorter name leaves
    // zeros after it, and byte 51 is 0 even when the name is exactly 18 bytes long.
    std::memcpy(&d[33], name.data(), std::min<size_t>(name.size(), 18));
    d[51] = 0;
    d[52] = '8';
    d[53] = '0';
    // Bytes 54 to 63 are never written and stay zero.
    std::memcpy(&d[64], dns1.data(), 4);
    std::memcpy(&d[68], dns2.data(), 4);
    d[72] = 1;
    d[73] = dhcp;
    return d;
}

#endif
