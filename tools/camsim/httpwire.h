// The HTTP of a camera as the simulator speaks it: reading a request head,
// its query and its Basic credentials, and building the few replies a
// camera sends. Pure text conversions; the sockets are in httpserver.
#ifndef CAMSIM_HTTPWIRE_H
#define CAMSIM_HTTPWIRE_H

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "simcamera.h"

namespace httpwire
{
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A request head ends with an empty line; heads longer than this are not
// read to their end.
const std::size_t kMaxHead = 16 * 1024;

// Where the head ends (just past its empty line, CRLF or bare LF), or
// npos while it is incomplete.
std::size_t headEnd(const std::string& data);

struct Request
{
    std::string requestLine;  // the first line, without its line end
    std::string method;
    std::string target;       // as sent: path and raw query
    std::string version;      // "HTTP/1.0"; empty when the line has no third part
    std::string path;         // target up to "?" (or "#")
    std::string query;        // raw, between "?" and "#"
    Pairs params;             // query split at "&" and the first "=", decoded
    Pairs headers;            // names and values as sent, values trimmed
};

// Reads a complete head (as delimited by headEnd). Never fails: what is not
// there stays empty.
Request parseHead(const std::string& head);

// First value of a header, names compared without regard to case.
std::optional<std::string> header(const Pairs& headers, const std::string& name);

// %XX (either case) becomes the byte; anything else, "+" included, stays.
std::string percentDecode(const std::string& text);

// Standard Base64 with padding; nullopt on anything else.
std::optional<std::string> base64Decode(const std::string& text);
std::string base64Encode(const std::string& bytes);

// The decoded "user:password" bytes of an Authorization header value
// "Basic <base64>" (scheme without regard to case); nullopt otherwise.
std::optional<std::string> basicCredentials(const std::string& authorization);

// What a camera sends for one request: the status code and the bytes.
// `authorized` is whether the credentials matched the camera's login;
// `host` goes into the Location of a redirection. Slow replies as Ok (the
// server adds the delay); Refuse never gets this far, and Drop, SlowDrop and
// Reset send nothing.
struct Reply
{
    int status;
    std::string bytes;
    bool keepOpen;  // Hold: the body is sent but the connection stays open
};
Reply replyFor(HttpAnswer answer, bool authorized, const std::string& host);
}  // namespace httpwire

#endif
