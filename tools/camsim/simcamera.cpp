/*
 * Provides the value operations of a simulated camera: whole-record equality, the generated
 * default cameras, conversions between the Misbehaviour and HttpAnswer enums and their
 * control-socket names, and strict parsing and formatting of IPv4, MAC and hex text. Both name
 * lookups share two small templates that scan a table of value-name pairs in order. The parsers
 * decode into a local buffer and copy it to the output only on success.
 */
#include "simcamera.h"

#include <cstdio>
#include <cstring>

bool SimCamera::operator==(const SimCamera& o) const
{
    // All sixteen fields take part, so a change to the HTTP script or the raw reply alone makes
    // two cameras differ; a field added to SimCamera must be added here as well.
    return mac == o.mac && ip == o.ip && netmask == o.netmask && gateway == o.gateway &&
           name == o.name && httpPort == o.httpPort && dns1 == o.dns1 && dns2 == o.dns2 &&
           dhcp == o.dhcp && misbehaviour == o.misbehaviour && rawReply == o.rawReply &&
           oversizeLength == o.oversizeLength && httpUser == o.httpUser &&
           httpPassword == o.httpPassword && httpAnswers == o.httpAnswers &&
           httpDelayMs == o.httpDelayMs;
}

SimCamera defaultCamera(unsigned index)
{
    SimCamera c;
    char buf[64];
    // The number's high and low bytes fill the last two octets, so camera 300 (0x12C) gets
    // 02:7A:C0:00:01:2C.
    std::snprintf(buf, sizeof buf, "02:7A:C0:00:%02X:%02X", (index >> 8) & 0xFF, index & 0xFF);
    c.mac = buf;
    const unsigned k = index - 1;
    std::snprintf(buf, sizeof buf, "10.80.%u.%u", (k / 250) & 0xFF, k % 250 + 1);
    c.ip = buf;
    c.netmask = "255.255.0.0";
    c.gateway = "10.80.255.254";
    c.dns1 = "10.80.255.1";
    c.dns2 = "10.80.255.2";
    c.name = "Camera " + std::to_string(index);
    c.httpPort = "80";
    c.dhcp = false;
    return c;
}

std::vector<SimCamera> makeCameras(unsigned count)
{
    std::vector<SimCamera> v;
    v.reserve(count);
    // Numbering starts at 1, so a count of 0 yields an empty list.
    for (unsigned i = 1; i <= count; ++i)
        v.push_back(defaultCamera(i));
    return v;
}

namespace
{
template <typename T>
struct Named
{
    T value;
    const char* name;
};

// Lookup scans the table in order, and the first entry is also the fallback name for a value that
// is not listed.
const Named<Misbehaviour> kMisbehaviours[] = {
    {Misbehaviour::None, "none"},           {Misbehaviour::Silent, "silent"},
    {Misbehaviour::BadUtf8Name, "bad_utf8_name"}, {Misbehaviour::Empty, "empty"},
    {Misbehaviour::BareMagic, "bare_magic"}, {Misbehaviour::Oversize, "oversize"},
    {Misbehaviour::Junk, "junk"},           {Misbehaviour::Raw, "raw"},
};

const Named<HttpAnswer> kHttpAnswers[] = {
    {HttpAnswer::Ok, "ok"},           {HttpAnswer::Refuse, "refuse"},
    {HttpAnswer::Status401, "401"},   {HttpAnswer::Status302, "302"},
    {HttpAnswer::ShortClose, "short-close"}, {HttpAnswer::Hold, "hold"},
    {HttpAnswer::Slow, "slow"},       {HttpAnswer::Drop, "drop"},
    {HttpAnswer::SlowDrop, "slow-drop"}, {HttpAnswer::Reset, "reset"},
    {HttpAnswer::NoSyn, "no-syn"},    {HttpAnswer::TrickleHead, "trickle-head"},
    {HttpAnswer::TrickleBody, "trickle-body"},
};

template <typename Value, std::size_t N>
const char* nameIn(const Named<Value> (&table)[N], Value v)
{
    for (const auto& nm : table)
        if (nm.value == v)
            return nm.name;
    // A value absent from the table gets the first entry's name ("none" or "ok") rather than a
    // null pointer.
    return table[0].name;
}

template <typename Value, std::size_t N>
bool valueIn(const Named<Value> (&table)[N], const std::string& name, Value* out)
{
    // Names must match exactly, case included; when nothing matches, *out is left untouched.
    for (const auto& nm : table)
        if (name == nm.name)
        {
            *out = nm.value;
            return true;
        }
    return false;
}
}  // namespace

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const char* misbehaviourName(Misbehaviour m) { return nameIn(kMisbehaviours, m); }

bool misbehaviourFromName(const std::string& name, Misbehaviour* out)
{
    return valueIn(kMisbehaviours, name, out);
}

const char* httpAnswerName(HttpAnswer a) { return nameIn(kHttpAnswers, a); }

bool httpAnswerFromName(const std::string& name, HttpAnswer* out)
{
    return valueIn(kHttpAnswers, name, out);
}

bool parseIPv4(const std::string& text, uint8_t out[4])
{
    uint8_t tmp[4];
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
        {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        // At most four digits are read per part, so 00001.1.1.1 stops after 0000 and then fails
        // the dot check. 1234 reads as 1234 and fails the range check, while leading zeros are
        // accepted, so 010 reads as 10.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4)
        {
            value = value * 10 + unsigned(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || value > 255)
            return false;
        tmp[i] = uint8_t(value);
    }
    if (pos != text.size())
        return false;
    std::memcpy(out, tmp, 4);
    return true;
}

bool parseMac(const std::string& text, uint8_t out[6])
{
    // 17 characters is exactly six two-digit octets and five separators; the separator check skips
    // the last octet, which has none.
    if (text.size() != 17)
        return false;
    uint8_t tmp[6];
    for (int i = 0; i < 6; ++i)
    {
        const int hi = hexDigit(text[3 * i]);
        const int lo = hexDigit(text[3 * i + 1]);
        if (hi < 0 || lo < 0 || (i < 5 && text[3 * i + 2] != ':'))
            return false;
        tmp[i] = uint8_t(hi * 16 + lo);
    }
    std::memcpy(out, tmp, 6);
    return true;
}

std::string formatIPv4(const uint8_t o[4])
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", o[0], o[1], o[2], o[3]);
    return buf;
}

std::string formatMac(const uint8_t o[6])
{
    // Seventeen characters plus the terminator.
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", o[0], o[1], o[2], o[3], o[4],
                  o[5]);
    return buf;
}

std::string toHex(const uint8_t* data, std::size_t len)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(len * 2);
    for (std::size_t i = 0; i < len; ++i)
    {
        // High nibble first, in lower case, so byte 0xAB becomes "ab"; fromHex reads either case
        // back.
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

bool fromHex(const std::string& hex, std::vector<uint8_t>* out)
{
    // An odd length is rejected before any decoding, and *out is replaced only when every pair is
    // valid; an empty string yields an empty vector.
    if (hex.size() % 2 != 0)
        return false;
    std::vector<uint8_t> v;
    v.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2)
    {
        const int hi = hexDigit(hex[i]);
        const int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        v.push_back(uint8_t(hi * 16 + lo));
    }
    *out = std::move(v);
    return true;
}
