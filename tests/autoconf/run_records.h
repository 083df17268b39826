// What the camera simulator received from an automatic configuration, and
// what it should have received: the settings datagram of each camera and
// its HTTP requests, in the order of the main window's list.
#ifndef TARVIC_RUN_RECORDS_H
#define TARVIC_RUN_RECORDS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "camsim_client.h"
#include "wire_bytes.h"

inline std::string warningFor(const std::string& name, const std::string& mac)
{
    return "Could not perform additional adjustments for camera `" + name + "' (" + mac +
           "). This is not fatal, click OK to continue.";
}

inline Octets ipOctets(const std::string& text)
{
    uint8_t o[4] = {0, 0, 0, 0};
    EXPECT_TRUE(parseIPv4(text, o)) << text;
    return {o[0], o[1], o[2], o[3]};
}

inline MacOctets macOctets(const std::string& text)
{
    uint8_t o[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(parseMac(text, o)) << text;
    return {o[0], o[1], o[2], o[3], o[4], o[5]};
}

// The settings datagram a run sends for `cam` with the address `ip`: the
// fixed mask, no gateway, DHCP off, name and DNS servers as the camera has them.
inline std::vector<unsigned char> runSettingsFor(const SimCamera& cam, const std::string& ip)
{
    return settingsBytes(ipOctets(ip), macOctets(cam.mac), {255, 255, 255, 0}, {0, 0, 0, 0},
                         cam.name, ipOctets(cam.dns1), ipOctets(cam.dns2), 0);
}

// The settings datagrams among those received, in arrival order.
inline std::vector<SimDatagram> settingsDatagrams(const std::vector<SimDatagram>& all)
{
    std::vector<SimDatagram> found;
    for (const SimDatagram& d : all)
        if (d.bytes.size() == 74 && std::string(d.bytes.begin(), d.bytes.begin() + 6) == "PCEdit" &&
            d.bytes[6] == 1)
            found.push_back(d);
    return found;
}

inline std::vector<unsigned char> bytesOf(const SimDatagram& d)
{
    return std::vector<unsigned char>(d.bytes.begin(), d.bytes.end());
}

// The cameras in the order of the main window's list: descending MAC.
inline std::vector<SimCamera> inListOrder(std::vector<SimCamera> cams)
{
    std::sort(cams.begin(), cams.end(),
              [](const SimCamera& a, const SimCamera& b) { return a.mac > b.mac; });
    return cams;
}

// One line per request: address, path, camera and, unless 200, the status.
inline std::vector<std::string> camerasInLog(const std::vector<SimHttpRequest>& log)
{
    std::vector<std::string> found;
    for (const SimHttpRequest& r : log)
        found.push_back(r.destination + r.path + " " + r.camera +
                        (r.status == 200 ? "" : " " + std::to_string(r.status)));
    return found;
}

// The two HTTP requests of each camera at its new address, in list order.
inline std::vector<std::string> adjustmentsOf(const std::vector<SimCamera>& cams,
                                              const std::vector<std::string>& ips)
{
    std::vector<std::string> expected;
    for (size_t i = 0; i < cams.size(); ++i)
        for (const char* path : {"/SetMultimedia.cgi", "/SetTime.cgi"})
            expected.push_back(ips[i] + path + " " + cams[i].mac);
    return expected;
}

// The addresses prefix + start, prefix + start + 1, ... for `count` cameras.
inline std::vector<std::string> addressesFrom(const std::string& prefix, int start, int count)
{
    std::vector<std::string> ips;
    for (int i = 0; i < count; ++i)
        ips.push_back(prefix + std::to_string(start + i));
    return ips;
}

// The simulator received a whole run for the cameras `listed` (in list
// order) at the addresses `ips`: each camera's settings datagram, and the
// two HTTP requests at its new address, each answered with 200.
inline void expectRun(CamsimClient& sim, const std::vector<SimCamera>& listed,
                      const std::vector<std::string>& ips)
{
    const std::vector<SimDatagram> settings = settingsDatagrams(sim.datagrams());
    ASSERT_EQ(settings.size(), listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(bytesOf(settings[i]), runSettingsFor(listed[i], ips[i])) << "camera " << i;
    EXPECT_EQ(camerasInLog(sim.httpRequests()), adjustmentsOf(listed, ips));
}

#endif
