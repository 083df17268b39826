/*
 * Converts SimCamera values to and from JSON objects, and camera lists to and from JSON arrays.
 * Reading goes through small helpers that look a key up, hand back the caller's default when it is
 * absent, and throw std::runtime_error naming the key when the value has the wrong type or fails
 * to parse. The MAC and addresses are parsed and then re-formatted, so they come out in the form
 * formatMac and formatIPv4 print. Byte texts are written by putBytes in hex, plus a plain form
 * when they are valid UTF-8, and read back from the hex key first. cameraFromJson starts from a
 * default SimCamera, so each absent key keeps its default.
 */
#include "simcamera_json.h"

#include <stdexcept>

using nlohmann::json;

namespace
{
// Largest UDP payload over IPv4.
const std::size_t kMaxDatagram = 65507;
// Upper bound for http_delay_ms: 600000 ms is ten minutes.
const uint64_t kMaxDelayMs = 600000;

// Every read error names the offending key; being [[noreturn]], it can end a helper that would
// otherwise need to return a value.
[[noreturn]] void bad(const std::string& key, const std::string& why)
{
    throw std::runtime_error("camera key \"" + key + "\": " + why);
}

// Absent key gives dflt; a present key whose value is not a string, JSON null included, throws.
std::string textOf(const json& j, const char* key, const std::string& dflt)
{
    auto it = j.find(key);
    if (it == j.end())
        return dflt;
    if (!it->is_string())
        bad(key, "must be a string");
    return it->get<std::string>();
}

// The default goes through the same parse as a given value, and the result is re-formatted by
// formatIPv4 rather than returned as written.
std::string addressOf(const json& j, const char* key, const std::string& dflt)
{
    std::string s = textOf(j, key, dflt);
    uint8_t o[4];
    if (!parseIPv4(s, o))
        bad(key, "not a dotted-decimal IPv4 address: " + s);
    return formatIPv4(o);
}

// The hex key wins: when it is present, the plain key is never looked at, even if both are given.
std::string bytesOf(const json& j, const char* key, const char* hexKey, const std::string& dflt)
{
    auto it = j.find(hexKey);
    if (it == j.end())
        return textOf(j, key, dflt);
    std::vector<uint8_t> v;
    if (!it->is_string() || !fromHex(it->get<std::string>(), &v))
        bad(hexKey, "must be a string of hex digit pairs");
    return std::string(v.begin(), v.end());
}
}  // namespace

// Decodes one sequence at a time: the lead byte gives the number of continuation bytes n (1 to 3)
// and the top bits of the code point. For example C3 A9 gives n=1, cp=0x03, then (0x03<<6)|0x29 =
// 0xE9, which is accepted.
bool isValidUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size())
    {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        unsigned cp;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        else if ((c & 0xE0) == 0xC0)
            n = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            n = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            n = 3, cp = c & 0x07;
        else
            return false;
        // The sequence occupies i..i+n, so the string must be longer than i+n; a lone C3 as the
        // last byte gives i+n == size and fails.
        if (i + n >= s.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k)
        {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point that needs n continuation bytes; C0 80 decodes to 0 with n=1 and is
        // rejected as overlong. Surrogates and values above 0x10FFFF are rejected too.
        static const unsigned kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// The hex key is always written; the plain key is added only for valid UTF-8, because
// nlohmann::json throws by default when asked to dump a string holding other bytes.
void putBytes(json& j, const std::string& key, const std::string& bytes)
{
    j[key + "_hex"] = toHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (isValidUtf8(bytes))
        j[key] = bytes;
}

// Gives an empty string when neither key is present, and throws like cameraFromJson on a badly
// typed value.
std::string bytesFromJson(const json& j, const std::string& key)
{
    return bytesOf(j, key.c_str(), (key + "_hex").c_str(), std::string());
}

// Produces the form cameraFromJson reads. raw_hex is left out when rawReply is empty, so reading
// the result back leaves rawReply at its default.
json cameraToJson(const SimCamera& c)
{
    json j = {
        {"mac", c.mac},
        {"ip", c.ip},
        {"netmask", c.netmask},
        {"gateway", c.gateway},
        {"dns1", c.dns1},
        {"dns2", c.dns2},
        {"dhcp", c.dhcp},
        {"misbehaviour", misbehaviourName(c.misbehaviour)},
        {"oversize_length", c.oversizeLength},
    };
    putBytes(j, "name", c.name);
    putBytes(j, "http_port", c.httpPort);
    putBytes(j, "http_user", c.httpUser);
    putBytes(j, "http_password", c.httpPassword);
    json answers = json::array();
    for (HttpAnswer a : c.httpAnswers)
        answers.push_back(httpAnswerName(a));
    j["http_answers"] = answers;
    j["http_delay_ms"] = c.httpDelayMs;
    if (!c.rawReply.empty())
        j["raw_hex"] = toHex(c.rawReply);
    return j;
}

// "mac" is read first. Each other present key overrides the default SimCamera field, which is also
// the fallback handed to the helpers.
SimCamera cameraFromJson(const json& j)
{
    if (!j.is_object())
        throw std::runtime_error("a camera must be a JSON object");
    SimCamera c;
    uint8_t mac[6];
    const std::string macText = textOf(j, "mac", "");
    if (!parseMac(macText, mac))
        bad("mac", "not six hex octets joined by colons: " + macText);
    c.mac = formatMac(mac);
    c.ip = addressOf(j, "ip", c.ip);
    c.netmask = addressOf(j, "netmask", c.netmask);
    c.gateway = addressOf(j, "gateway", c.gateway);
    c.dns1 = addressOf(j, "dns1", c.dns1);
    c.dns2 = addressOf(j, "dns2", c.dns2);
    c.name = bytesOf(j, "name", "name_hex", c.name);
    c.httpPort = bytesOf(j, "http_port", "http_port_hex", c.httpPort);
    c.httpUser = bytesOf(j, "http_user", "http_user_hex", c.httpUser);
    c.httpPassword = bytesOf(j, "http_password", "http_password_hex", c.httpPassword);
    // A given list replaces the default answers entirely rather than adding to them.
    if (auto it = j.find("http_answers"); it != j.end())
    {
        if (!it->is_array() || it->empty())
            bad("http_answers", "must be a non-empty array of answer names");
        c.httpAnswers.clear();
        for (const auto& a : *it)
        {
            HttpAnswer answer;
            if (!a.is_string() || !httpAnswerFromName(a.get<std::string>(), &answer))
                bad("http_answers", "unknown answer " + a.dump());
            c.httpAnswers.push_back(answer);
        }
    }
    if (auto it = j.find("dhcp"); it != j.end())
    {
        if (!it->is_boolean())
            bad("dhcp", "must be true or false");
        c.dhcp = it->get<bool>();
    }
    if (auto it = j.find("misbehaviour"); it != j.end())
    {
        if (!it->is_string() || !misbehaviourFromName(it->get<std::string>(), &c.misbehaviour))
            bad("misbehaviour", "unknown");
    }
    if (auto it = j.find("http_delay_ms"); it != j.end())
    {
        // The type check rejects negative and fractional numbers; the range check runs on the
        // 64-bit value before narrowing, so anything kept fits in unsigned.
        if (!it->is_number_unsigned() || it->get<uint64_t>() > kMaxDelayMs)
            bad("http_delay_ms", "must be a whole number of milliseconds up to 600000");
        c.httpDelayMs = it->get<unsigned>();
    }
    if (auto it = j.find("raw_hex"); it != j.end())
    {
        if (!it->is_string() || !fromHex(it->get<std::string>(), &c.rawReply))
            bad("raw_hex", "must be a string of hex digit pairs");
        // Keeps a raw reply sendable as a single IPv4 UDP datagram.
        if (c.rawReply.size() > kMaxDatagram)
            bad("raw_hex", "longer than a UDP datagram can be");
    }
    if (auto it = j.find("oversize_length"); it != j.end())
    {
        if (!it->is_number_unsigned())
            bad("oversize_length", "must be a whole number");
        c.oversizeLength = it->get<std::size_t>();
        // The lower bound is the 70-byte reply length: padding in replyFor starts there, so 70
        // adds no bytes and 3000 adds 2930.
        if (c.oversizeLength < 70 || c.oversizeLength > kMaxDatagram)
            bad("oversize_length", "must lie between 70 and 65507");
    }
    return c;
}

json camerasToJson(const std::vector<SimCamera>& cams)
{
    json a = json::array();
    for (const auto& c : cams)
        a.push_back(cameraToJson(c));
    return a;
}

// The first bad element's exception propagates, so no partial list is ever returned.
std::vector<SimCamera> camerasFromJson(const json& j)
{
    if (!j.is_array())
        throw std::runtime_error("the camera list must be a JSON array");
    std::vector<SimCamera> v;
    v.reserve(j.size());
    for (const auto& e : j)
        v.push_back(cameraFromJson(e));
    return v;
}
