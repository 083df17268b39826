/*
 * Encodes and decodes the camera protocol's fixed-offset datagrams: a 74-byte request whose magic
 * is followed by a command byte at offset 6, and a 70-byte reply. The constants give each field's
 * offset within those layouts. parseSettings and decode read requests, the first for the simulator
 * to act on and the second for the log. buildReply lays out a well-formed reply over
 * position-dependent filler, and replyFor bends it according to the camera's misbehaviour.
 */
#include "wire.h"

#include <algorithm>
#include <cstring>

namespace wire
{
namespace
{
// Request and settings datagram (74 bytes).
const std::size_t kReqMagic = 0, kReqMagicLen = 6;
const std::size_t kReqCommand = 6;
const std::size_t kReqIfName = 7, kReqIfNameLen = 4;
const std::size_t kReqIp = 11;
const std::size_t kReqMac = 15;
const std::size_t kReqNetmask = 21;
// The single trailer bytes and the interface and gateway tags are never read by parseSettings;
// decode reports them.
const std::size_t kReqMaskTrailer = 25;
const std::size_t kReqGatewayTag = 26, kReqGatewayTagLen = 2;
const std::size_t kReqGateway = 28;
const std::size_t kReqGatewayTrailer = 32;
const std::size_t kReqName = 33, kReqNameLen = 18;
const std::size_t kReqNameTrailer = 51;
const std::size_t kReqPort = 52, kReqPortLen = 11;
const std::size_t kReqPortTrailer = 63;
const std::size_t kReqDns1 = 64;
const std::size_t kReqDns2 = 68;
const std::size_t kReqDnsTrailer = 72;
const std::size_t kReqDhcp = 73;

// Values of the command byte at kReqCommand.
const uint8_t kCmdSettings = 1;
const uint8_t kCmdSearch = 2;

// Reply (70 bytes).
const std::size_t kRepMagic = 0;
const std::size_t kRepIp = 10;
// Taken from the header constant so that other code can find the MAC in a reply.
const std::size_t kRepMac = kReplyMacOffset;
const std::size_t kRepNetmask = 20;
const std::size_t kRepGateway = 27;
const std::size_t kRepName = 32, kRepNameLen = 18;
const std::size_t kRepPort = 50, kRepPortLen = 5;
const std::size_t kRepDns1 = 61;
const std::size_t kRepDns2 = 65;
const std::size_t kRepDhcp = 69;

// Requiring at least seven bytes lets callers read the command byte at offset 6 once this returns
// true.
bool hasMagic(const uint8_t* data, std::size_t len)
{
    return len >= kReqMagicLen + 1 && std::memcmp(data + kReqMagic, "PCEdit", kReqMagicLen) == 0;
}

// Text field: bytes up to the first zero or the field's end.
std::string textField(const uint8_t* p, std::size_t width)
{
    // A name filling all 18 bytes has no zero and is returned whole.
    const uint8_t* end = std::find(p, p + width, uint8_t(0));
    return std::string(p, end);
}

// Zeroes the field first, then copies at most width bytes: "Camera 1" leaves ten trailing zeros,
// while a text of exactly width bytes has none and a longer one is truncated.
void putText(std::vector<uint8_t>& b, std::size_t at, std::size_t width, const std::string& text)
{
    std::fill(b.begin() + at, b.begin() + at + width, uint8_t(0));
    std::memcpy(b.data() + at, text.data(), std::min(width, text.size()));
}

// The octets start zeroed and parseIPv4's result is not checked.
void putAddress(std::vector<uint8_t>& b, std::size_t at, const std::string& text)
{
    uint8_t o[4] = {0, 0, 0, 0};
    parseIPv4(text, o);
    std::memcpy(b.data() + at, o, 4);
}

std::string hexOf(const uint8_t* p, std::size_t n) { return toHex(p, n); }
}  // namespace

// Sets the high bit and keeps the low seven bits of the offset, so filler is never zero and varies
// by position: offset 5 gives 0x85, and offset 130 gives 0x82.
uint8_t fillerAt(std::size_t offset) { return uint8_t(0x80 | (offset & 0x7F)); }

bool isSearchRequest(const uint8_t* data, std::size_t len)
{
    return hasMagic(data, len) && data[kReqCommand] == kCmdSearch;
}

// Only an exactly 74-byte settings datagram is accepted; interface name, tags, trailers and port
// are not read.
std::optional<Settings> parseSettings(const uint8_t* d, std::size_t len)
{
    if (len != kRequestLength || !hasMagic(d, len) || d[kReqCommand] != kCmdSettings)
        return std::nullopt;
    Settings s;
    std::memcpy(s.mac, d + kReqMac, 6);
    std::memcpy(s.ip, d + kReqIp, 4);
    std::memcpy(s.netmask, d + kReqNetmask, 4);
    std::memcpy(s.gateway, d + kReqGateway, 4);
    s.name = textField(d + kReqName, kReqNameLen);
    std::memcpy(s.dns1, d + kReqDns1, 4);
    std::memcpy(s.dns2, d + kReqDns2, 4);
    s.dhcp = d[kReqDhcp] != 0;
    return s;
}

std::vector<uint8_t> buildReply(const SimCamera& cam)
{
    // Filler goes in first, so the bytes no field writes (5 to 9, 24 to 26, 31 and 55 to 60) stay
    // non-zero.
    std::vector<uint8_t> b(kReplyLength);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = fillerAt(i);
    std::memcpy(b.data() + kRepMagic, "IPCam", 5);
    putAddress(b, kRepIp, cam.ip);
    uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
    parseMac(cam.mac, mac);
    std::memcpy(b.data() + kRepMac, mac, 6);
    putAddress(b, kRepNetmask, cam.netmask);
    putAddress(b, kRepGateway, cam.gateway);
    putText(b, kRepName, kRepNameLen, cam.name);
    putText(b, kRepPort, kRepPortLen, cam.httpPort);
    putAddress(b, kRepDns1, cam.dns1);
    putAddress(b, kRepDns2, cam.dns2);
    b[kRepDhcp] = cam.dhcp ? 1 : 0;
    return b;
}

// Each misbehaviour returns a different datagram; Raw sends rawReply as it is, even when it is
// empty.
std::optional<std::vector<uint8_t>> replyFor(const SimCamera& cam)
{
    switch (cam.misbehaviour)
    {
    case Misbehaviour::Silent:
        return std::nullopt;
    case Misbehaviour::Empty:
        return std::vector<uint8_t>();
    case Misbehaviour::BareMagic:
        return std::vector<uint8_t>{'I', 'P', 'C', 'a', 'm'};
    case Misbehaviour::Raw:
        return cam.rawReply;
    case Misbehaviour::BadUtf8Name:
    {
        SimCamera bent = cam;
        // 0xFF can never appear in UTF-8, so the name is invalid; putText keeps only 18 bytes,
        // which can drop the name's last byte.
        bent.name = "\xFF" + cam.name;
        return buildReply(bent);
    }
    case Misbehaviour::Oversize:
    {
        std::vector<uint8_t> b = buildReply(cam);
        // Pads with filler from offset 70 up to oversizeLength, continuing the same position
        // pattern.
        for (std::size_t i = b.size(); i < cam.oversizeLength; ++i)
            b.push_back(fillerAt(i));
        return b;
    }
    case Misbehaviour::Junk:
    {
        std::vector<uint8_t> b = buildReply(cam);
        // Changes only the fifth magic byte, leaving the rest of the reply well-formed.
        b[kRepMagic + 4] = 'M';
        return b;
    }
    case Misbehaviour::None:
        break;
    }
    return buildReply(cam);
}

nlohmann::json decode(const uint8_t* d, std::size_t len)
{
    using nlohmann::json;
    if (!hasMagic(d, len))
        return json{{"kind", "other"}};
    const uint8_t cmd = d[kReqCommand];
    if (cmd == kCmdSearch)
    {
        // Checks every byte after the command, whatever the datagram's length.
        const bool zeroTail =
            std::all_of(d + kReqCommand + 1, d + len, [](uint8_t b) { return b == 0; });
        return json{{"kind", "search"}, {"command", cmd}, {"rest_zero", zeroTail}};
    }
    // A settings datagram longer than 74 bytes is still decoded here, though parseSettings rejects
    // it, so the log can show settings the simulator ignored.
    if (cmd != kCmdSettings || len < kRequestLength)
        return json{{"kind", "other"}, {"command", cmd}};
    return json{
        {"kind", "settings"},
        {"command", cmd},
        {"if_name_hex", hexOf(d + kReqIfName, kReqIfNameLen)},
        {"ip", formatIPv4(d + kReqIp)},
        {"mac", formatMac(d + kReqMac)},
        {"netmask", formatIPv4(d + kReqNetmask)},
        {"mask_trailer", d[kReqMaskTrailer]},
        {"gateway_tag_hex", hexOf(d + kReqGatewayTag, kReqGatewayTagLen)},
        {"gateway", formatIPv4(d + kReqGateway)},
        {"gateway_trailer", d[kReqGatewayTrailer]},
        {"name_hex", hexOf(d + kReqName, kReqNameLen)},
        {"name_trailer", d[kReqNameTrailer]},
        {"http_port_hex", hexOf(d + kReqPort, kReqPortLen)},
        {"port_trailer", d[kReqPortTrailer]},
        {"dns1", formatIPv4(d + kReqDns1)},
        {"dns2", formatIPv4(d + kReqDns2)},
        {"dns_trailer", d[kReqDnsTrailer]},
        {"dhcp", d[kReqDhcp]},
    };
}
}  // namespace wire
