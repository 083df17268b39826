// One simulated camera as the simulator and its clients describe it.
// Shared by camsim and the test-support library so that both sides agree
// on the control protocol and on the default camera list.
#ifndef CAMSIM_SIMCAMERA_H
#define CAMSIM_SIMCAMERA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a camera deviates from a well-behaved reply to a search request.
enum class Misbehaviour
{
    None,         // the 70-byte reply
    Silent,       // no reply at all
    BadUtf8Name,  // the reply, with byte 0xFF put in front of the name bytes
    Empty,        // an empty datagram
    BareMagic,    // the five bytes "IPCam" alone
    Oversize,     // the reply followed by non-zero filler up to oversizeLength
    Junk,         // the reply with its magic spelt "IPCaM"
    Raw,          // the bytes of rawReply, verbatim
};

// How a camera's HTTP server (port 80 at its address) treats one TCP
// connection. A camera works through its list one connection at a time;
// the last entry repeats.
enum class HttpAnswer
{
    Ok,          // 200 with a short body and Content-Length, then close;
                 // 401 when the login does not match
    Refuse,      // nothing listens: the connection is refused (RST)
    Status401,   // 401 whatever the login
    Status302,   // 302 with a Location header whatever the login, then close
    ShortClose,  // 200 with a short body and no Content-Length, then close;
                 // 401 when the login does not match
    Hold,        // 200, headers and a short body, then the connection stays
                 // open until the client closes it; 401 when the login does
                 // not match
    Slow,        // as Ok, but the reply starts httpDelayMs after the request
    Drop,        // reads the request, then closes the connection unanswered
    SlowDrop,    // as Drop, but the close comes httpDelayMs after the request
    Reset,       // reads the request, then resets the connection (RST)
    NoSyn,       // the port's SYNs are never answered, as behind a filter that
                 // drops them; the camera keeps this answer, since it never
                 // takes a connection
    TrickleHead, // as Ok, but the whole reply goes out one byte every
                 // httpDelayMs
    TrickleBody, // 200 and its headers at once, then a body of 4096 bytes one
                 // byte every httpDelayMs, then close; 401 when the login does
                 // not match
};

struct SimCamera
{
    std::string mac = "00:00:00:00:00:00";  // six hex octets joined by colons
    std::string ip = "0.0.0.0";             // dotted decimal
    std::string netmask = "255.255.255.0";
    std::string gateway = "0.0.0.0";
    std::string name;                       // raw bytes, UTF-8 when well-behaved
    std::string httpPort = "80";            // raw bytes of the reply's port text
    std::string dns1 = "0.0.0.0";
    std::string dns2 = "0.0.0.0";
    bool dhcp = false;
    Misbehaviour misbehaviour = Misbehaviour::None;
    std::vector<uint8_t> rawReply;          // for Misbehaviour::Raw
    std::size_t oversizeLength = 3000;      // total length for Misbehaviour::Oversize
    // HTTP Basic login: the credentials must be exactly user ":" password.
    std::string httpUser = "pelut";         // raw bytes
    std::string httpPassword = "pelut";     // raw bytes
    std::vector<HttpAnswer> httpAnswers = {HttpAnswer::Ok};  // never empty
    unsigned httpDelayMs = 1000;            // for HttpAnswer::Slow, SlowDrop and Trickle*

    bool operator==(const SimCamera& other) const;
    bool operator!=(const SimCamera& other) const { return !(*this == other); }
};

// The n cameras that `camsim --cameras n` starts with, numbered from 1:
//   mac      02:7A:C0:00:HH:LL   (HH:LL = the number, big-endian)
//   ip       10.80.H.L           (H = (i-1)/250, L = (i-1)%250 + 1)
//   netmask  255.255.0.0, gateway 10.80.255.254,
//   dns1     10.80.255.1, dns2 10.80.255.2,
//   name     "Camera i", httpPort "80", dhcp off.
// Valid for up to 62500 cameras; none lies in 192.168.38.0/24.
SimCamera defaultCamera(unsigned index);
std::vector<SimCamera> makeCameras(unsigned count);

// Names of the misbehaviours on the control socket ("none", "silent", ...).
const char* misbehaviourName(Misbehaviour m);
bool misbehaviourFromName(const std::string& name, Misbehaviour* out);

// Names of the HTTP answers: "ok", "refuse", "401", "302", "short-close",
// "hold", "slow", "drop", "slow-drop", "reset", "no-syn", "trickle-head",
// "trickle-body".
const char* httpAnswerName(HttpAnswer a);
bool httpAnswerFromName(const std::string& name, HttpAnswer* out);

// Strict text forms: four decimal numbers 0-255 and six two-digit hex
// octets. Both return false and leave out untouched on anything else.
bool parseIPv4(const std::string& text, uint8_t out[4]);
bool parseMac(const std::string& text, uint8_t out[6]);
std::string formatIPv4(const uint8_t octets[4]);
std::string formatMac(const uint8_t octets[6]);

// Value of one hex digit (either case), -1 for any other character.
int hexDigit(char c);
std::string toHex(const uint8_t* data, std::size_t len);
inline std::string toHex(const std::vector<uint8_t>& v) { return toHex(v.data(), v.size()); }
bool fromHex(const std::string& hex, std::vector<uint8_t>* out);

#endif
