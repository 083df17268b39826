// Arbitrary datagrams through the reply conversion. Every record made from a
// reply must hold canonical texts, whatever the bytes were.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "camerafinder_p.h"

#include "fuzz_common.h"

namespace {

// A canonical address reads back to the same four octets.
void checkAddress(const wxString& text, const unsigned char* octets)
{
    unsigned char back[4];
    check(stringToIp(back, text));
    check(std::memcmp(back, octets, 4) == 0);
    check(ipToString(back) == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tarvic_search_reply reply;
    if (!readSearchReply(data, size, &reply))
        return 0;
    const camera_data cam = tarvicSearchReplyToCameraData(reply);

    checkAddress(cam.ip, reply.ip);
    checkAddress(cam.netmask, reply.netmask);
    checkAddress(cam.gateway, reply.gateway);
    checkAddress(cam.dns1, reply.dns1);
    checkAddress(cam.dns2, reply.dns2);
    check(cam.mac.length() == 17);
    check(cam.dhcp == (reply.dhcp != 0));
    check(cameraNameBytes(cam.name).size() <= sizeof reply.name);
    check(cam.httpPort.utf8_str().length() <= sizeof reply.httpPort);

    // The record goes back out as settings with the same MAC octets.
    tarvic_new_settings settings;
    std::memset(&settings, 0, sizeof settings);
    cameraDataToTarvicSettings(&settings, cam);
    check(std::memcmp(settings.mac, reply.mac, 6) == 0);
    check(std::memcmp(settings.ip, reply.ip, 4) == 0);

    // The name goes back out as the reply's name bytes; only a UTF-8 name
    // whose last character was cut off loses that character.
    const size_t sentLength = strnlen(reinterpret_cast<const char*>(settings.name),
                                      sizeof settings.name);
    const size_t givenLength = strnlen(reinterpret_cast<const char*>(reply.name),
                                       sizeof reply.name);
    check(std::memcmp(settings.name, reply.name, sentLength) == 0);
    check(cameraNameBytes(cam.name).size() == sentLength);
    size_t whole = 0;
    if (utf8WholeCharacters(reply.name, givenLength, &whole))
        check(sentLength == whole);
    else
        check(sentLength == givenLength);
    return 0;
}
