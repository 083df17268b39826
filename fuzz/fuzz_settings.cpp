// Arbitrary texts through the settings conversion. The input is split at
// newlines into the record's texts; the datagram must keep its constant
// fields and never write outside them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camerafinder_p.h"

#include "fuzz_common.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts(9);
    size_t field = 0;
    for (size_t i = 0; i < size && field < parts.size(); ++i) {
        if (data[i] == '\n')
            ++field;
        else
            parts[field] += static_cast<char>(data[i]);
    }

    camera_data cam;
    wxString* texts[] = {&cam.ip, &cam.mac, &cam.netmask, &cam.gateway,
                         &cam.name, &cam.httpPort, &cam.dns1, &cam.dns2};
    for (size_t i = 0; i < 8; ++i) {
        // A text holds whole characters only; other bytes give the empty text.
        size_t whole = 0;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(parts[i].data());
        if (!utf8WholeCharacters(bytes, parts[i].size(), &whole) || whole != parts[i].size())
            parts[i].clear();
        *texts[i] = wxString::FromUTF8(parts[i].data(), parts[i].size());
    }
    // A name may also hold bytes kept from a camera whose name was not UTF-8.
    cam.name = cameraNameFromBytes(reinterpret_cast<const unsigned char*>(parts[4].data()),
                                   parts[4].size());
    cam.dhcp = !parts[8].empty();

    tarvic_new_settings settings;
    std::memset(&settings, 0, sizeof settings);
    cameraDataToTarvicSettings(&settings, cam);

    check(std::memcmp(settings.magic, "PCEdit", 6) == 0);
    check(settings.command == 1);
    check(std::memcmp(settings.ifName, "eth1", 4) == 0);
    check(settings.maskTrailer == 1 && settings.gatewayTrailer == 1);
    check(std::memcmp(settings.gatewayTag, "gw", 2) == 0);
    check(settings.nameTrailer == 0 && settings.portTrailer == 0);
    check(std::memcmp(settings.httpPort, "80\0\0\0\0\0\0\0\0\0", 11) == 0);
    check(settings.dnsTrailer == 1);
    check(settings.dhcp == (cam.dhcp ? 1 : 0));

    // The name field holds as many of the name's first characters as fit,
    // each with all its bytes (a zero byte in the name would end it early;
    // form texts hold none).
    const std::string name = cameraNameBytes(cam.name);
    if (name.find('\0') == std::string::npos) {
        const size_t sent = strnlen(reinterpret_cast<const char*>(settings.name),
                                    sizeof settings.name);
        check(name.compare(0, sent, reinterpret_cast<const char*>(settings.name), sent) == 0);
        check(sent == cameraNameBytes(cam.name.Left(cameraNameFit(cam.name, sizeof settings.name))).size());
        // Cut only when too long, and then by less than one character.
        check(sent == name.size() || (name.size() > sizeof settings.name &&
                                      sent + 4 > sizeof settings.name));
    }

    unsigned char ip[4];
    stringToIp(ip, cam.ip);
    check(std::memcmp(ip, settings.ip, 4) == 0);
    check(netmaskAccepted(cam.netmask) == (settings.netmask[0] == 255));
    return 0;
}
