#include "httpwire.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace httpwire
{
namespace
{
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c)
{
    const char* p = c ? std::strchr(kBase64, c) : nullptr;
    return p ? int(p - kBase64) : -1;
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trim(const std::string& s)
{
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Lines of a head, without their CRLF or LF; the empty line ends them.
std::vector<std::string> headLines(const std::string& head)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < head.size())
    {
        std::size_t nl = head.find('\n', at);
        if (nl == std::string::npos)
            nl = head.size();
        std::string line = head.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        lines.push_back(line);
        at = nl + 1;
    }
    return lines;
}

// Splits at the first `sep`: the part before, and the rest (empty when the
// separator is missing).
std::pair<std::string, std::string> splitAt(const std::string& s, char sep)
{
    const std::size_t at = s.find(sep);
    if (at == std::string::npos)
        return {s, std::string()};
    return {s.substr(0, at), s.substr(at + 1)};
}

std::string statusHead(int status, const char* reason)
{
    return "HTTP/1.0 " + std::to_string(status) + " " + reason + "\r\n";
}
}  // namespace

std::size_t headEnd(const std::string& data)
{
    // The first empty line, whichever line ends are used.
    std::size_t at = 0;
    for (;;)
    {
        const std::size_t nl = data.find('\n', at);
        if (nl == std::string::npos)
            return std::string::npos;
        const std::size_t lineLength = nl - at;
        if (lineLength == 0 || (lineLength == 1 && data[at] == '\r'))
            return nl + 1;
        at = nl + 1;
    }
}

Request parseHead(const std::string& head)
{
    Request r;
    const std::vector<std::string> lines = headLines(head);
    if (lines.empty())
        return r;
    r.requestLine = lines[0];
    auto [method, rest] = splitAt(r.requestLine, ' ');
    auto [target, version] = splitAt(rest, ' ');
    r.method = method;
    r.target = target;
    r.version = version;
    auto [beforeFragment, fragment] = splitAt(r.target, '#');
    (void)fragment;
    auto [path, query] = splitAt(beforeFragment, '?');
    r.path = path;
    r.query = query;
    if (!r.query.empty())
    {
        std::size_t at = 0;
        for (;;)
        {
            const std::size_t amp = r.query.find('&', at);
            const std::string field =
                r.query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
            auto [name, value] = splitAt(field, '=');
            r.params.emplace_back(percentDecode(name), percentDecode(value));
            if (amp == std::string::npos)
                break;
            at = amp + 1;
        }
    }
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        auto [name, value] = splitAt(lines[i], ':');
        r.headers.emplace_back(name, trim(value));
    }
    return r;
}

std::optional<std::string> header(const Pairs& headers, const std::string& name)
{
    for (const auto& h : headers)
        if (equalsNoCase(h.first, name))
            return h.second;
    return std::nullopt;
}

std::string percentDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
            hexDigit(text[i + 2]) >= 0)
        {
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

std::optional<std::string> base64Decode(const std::string& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4)
    {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k)
        {
            const char c = text[i + std::size_t(k)];
            if (c == '=' && last && k >= 2)
            {
                v[k] = 0;
                ++padding;
                continue;
            }
            v[k] = base64Value(c);
            if (v[k] < 0 || padding > 0)
                return std::nullopt;
        }
        const unsigned bits = unsigned(v[0]) << 18 | unsigned(v[1]) << 12 | unsigned(v[2]) << 6 |
                              unsigned(v[3]);
        out += char(bits >> 16);
        if (padding < 2)
            out += char((bits >> 8) & 0xFF);
        if (padding < 1)
            out += char(bits & 0xFF);
    }
    return out;
}

std::string base64Encode(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3)
    {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned bits = 0;
        for (std::size_t k = 0; k < 3; ++k)
            bits = bits << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kBase64[(bits >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

std::optional<std::string> basicCredentials(const std::string& authorization)
{
    const std::string value = trim(authorization);
    auto [scheme, rest] = splitAt(value, ' ');
    if (!equalsNoCase(scheme, "Basic"))
        return std::nullopt;
    return base64Decode(trim(rest));
}

Reply replyFor(HttpAnswer answer, bool authorized, const std::string& host)
{
    const std::string body = "OK\n";
    const std::string contentLength = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    const std::string plain = "Content-Type: text/plain\r\n";
    const bool needsLogin = answer != HttpAnswer::Status302;
    if (answer == HttpAnswer::Status401 || (needsLogin && !authorized))
    {
        const std::string denied = "Unauthorized\n";
        return {401,
                statusHead(401, "Unauthorized") + "WWW-Authenticate: Basic realm=\"camera\"\r\n" +
                    plain + "Content-Length: " + std::to_string(denied.size()) + "\r\n\r\n" +
                    denied,
                false};
    }
    switch (answer)
    {
    case HttpAnswer::Status302:
        return {302,
                statusHead(302, "Found") + "Location: http://" + host + "/index.html\r\n" +
                    "Content-Length: 0\r\n\r\n",
                false};
    case HttpAnswer::ShortClose:
        return {200, statusHead(200, "OK") + plain + "\r\n" + body, false};
    case HttpAnswer::Hold:
        return {200, statusHead(200, "OK") + plain + "\r\n" + body, true};
    case HttpAnswer::TrickleBody:
        return {200, statusHead(200, "OK") + plain + "\r\n" + std::string(4096, 'x'), false};
    default:
        return {200, statusHead(200, "OK") + plain + contentLength + "\r\n" + body, false};
    }
}
}  // namespace httpwire
