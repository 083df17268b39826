// The HTTP client of the cameras' adjustment requests: one HTTP/1.0 GET with
// Basic authorisation, bounded as a whole by one time limit counted from its
// start, which hands control to a caller's function while it waits.
//
// Part of the network engine: no GUI headers.
#ifndef TARVIC_HTTPCLIENT_H
#define TARVIC_HTTPCLIENT_H

#include <chrono>
#include <functional>
#include <string>

// "http://user:password@host[:port]/path?query", split as the request needs
// it. The user and password are the bytes that go into the Authorization
// header.
struct HttpTarget
{
    std::string host;
    unsigned short port = 80;
    std::string pathAndQuery;  // "/" when the URL has none
    std::string user;
    std::string password;
};

// Parses an http URL. The user information is split at its first ":" and
// each part is percent-decoded: every %XX escape becomes the byte XX, so the
// header carries exactly the bytes that were escaped, whatever they encode.
// False for anything that is not an http URL with a host.
bool parseHttpUrl(const std::string& url, HttpTarget* target);

// The Base64 form of bytes (RFC 4648, with padding).
std::string base64Encode(const std::string& bytes);

// The bytes of the GET request for a target.
std::string httpRequestBytes(const HttpTarget& target);

// Sends the GET and reads the reply's status line and headers, then reads
// once from the body, at most `bodyLength` bytes. The whole request ends
// within `limit` of its start, whatever the server does. True when the
// status line and headers were read and the status is 1xx, 2xx or 3xx (or
// the first line is no HTTP status line at all), however the body read ends
// after that; false when the host cannot be reached, the server ends the
// connection or the time runs out before that, or the status is any other.
//
// While it waits (to connect, to send, for the reply and for the body) it
// calls `whileWaiting`, when given, at least every `slice`.
bool httpGet(const HttpTarget& target, std::size_t bodyLength, std::chrono::milliseconds limit,
             const std::function<void()>& whileWaiting, std::chrono::milliseconds slice);

#endif
