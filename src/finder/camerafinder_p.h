// Wire layouts and pure conversions of the camera protocol. Used by
// camerafinder.cpp and by the tests and fuzzers; nothing else includes it.
#ifndef TARVIC_CAMERAFINDER_P_H
#define TARVIC_CAMERAFINDER_P_H

#include <cstddef>
#include <ctime>

#include "camerafinder.h"

// Settings datagram, also the layout of the search request (command 2,
// every other byte zero). Single bytes only, so there is no padding.
struct tarvic_new_settings
{
    unsigned char magic[6];        // "PCEdit"
    unsigned char command;         // 1 = set network settings, 2 = search
    unsigned char ifName[4];       // "eth1"
    unsigned char ip[4];
    unsigned char mac[6];
    unsigned char netmask[4];
    unsigned char maskTrailer;     // 1
    unsigned char gatewayTag[2];   // "gw"
    unsigned char gateway[4];
    unsigned char gatewayTrailer;  // 1
    unsigned char name[18];        // UTF-8, zero padded, no terminator when full
    unsigned char nameTrailer;     // 0
    unsigned char httpPort[11];    // "80", zero padded
    unsigned char portTrailer;     // 0
    unsigned char dns1[4];
    unsigned char dns2[4];
    unsigned char dnsTrailer;      // 1
    unsigned char dhcp;            // 1 or 0
};

// The part of a camera's search reply that is read. A datagram is a reply
// when it begins with "IPCam"; bytes past its end read as zero.
struct tarvic_search_reply
{
    unsigned char magic[5];        // "IPCam"
    unsigned char unused1[5];
    unsigned char ip[4];
    unsigned char mac[6];
    unsigned char netmask[4];
    unsigned char unused2[3];
    unsigned char gateway[4];
    unsigned char unused3[1];
    unsigned char name[18];
    unsigned char httpPort[5];
    unsigned char unused4[6];
    unsigned char dns1[4];
    unsigned char dns2[4];
    unsigned char dhcp;
};

static_assert(sizeof(tarvic_new_settings) == 74, "settings datagram is 74 bytes");
static_assert(offsetof(tarvic_new_settings, ip) == 11, "settings layout");
static_assert(offsetof(tarvic_new_settings, name) == 33, "settings layout");
static_assert(offsetof(tarvic_new_settings, httpPort) == 52, "settings layout");
static_assert(offsetof(tarvic_new_settings, dns1) == 64, "settings layout");
static_assert(offsetof(tarvic_new_settings, dhcp) == 73, "settings layout");
static_assert(sizeof(tarvic_search_reply) == 70, "a complete reply is 70 bytes");
static_assert(offsetof(tarvic_search_reply, ip) == 10, "reply layout");
static_assert(offsetof(tarvic_search_reply, gateway) == 27, "reply layout");
static_assert(offsetof(tarvic_search_reply, name) == 32, "reply layout");
static_assert(offsetof(tarvic_search_reply, httpPort) == 50, "reply layout");
static_assert(offsetof(tarvic_search_reply, dns1) == 61, "reply layout");
static_assert(offsetof(tarvic_search_reply, dhcp) == 69, "reply layout");

// "a.b.c.d" from four octets.
wxString ipToString(const unsigned char* ip);

// Reads "%d.%d.%d.%d" by scanf rules and stores the low 8 bits of each
// number; numbers that were not reached store 0. True when all four were read.
bool stringToIp(unsigned char* ip, const wxString& text);

// Fills a zeroed settings datagram from a record.
void cameraDataToTarvicSettings(tarvic_new_settings* settings, const camera_data& cam);

// Turns a reply into a record.
camera_data tarvicSearchReplyToCameraData(const tarvic_search_reply& reply);

// Checks bytes as strict UTF-8: no overlong forms, no encoded surrogates, no
// code points past U+10FFFF (the toolkit's own decoder lets all three
// through). True when the bytes are whole well-formed characters, possibly
// followed by the beginning of one more that the end cuts off; *whole is then
// the length of the whole characters. False for anything else.
bool utf8WholeCharacters(const unsigned char* bytes, size_t length, size_t* whole);

// A camera's name from its bytes: UTF-8 decoded, and each byte that is not
// part of well-formed UTF-8 kept as a character of its own (see
// cameraNameBytes).
wxString cameraNameFromBytes(const unsigned char* bytes, size_t length);

// Builds a reply from a received datagram: the first bytes copied, the rest
// zero. Returns false when the datagram is not a reply (no "IPCam").
bool readSearchReply(const unsigned char* data, size_t length, tarvic_search_reply* reply);

// Text with every byte of its UTF-8 form other than A-Z a-z 0-9 - . _ ~
// written as %XX, for insertion into a URL.
wxString percentEncode(const wxString& text);

// One HTTP GET; 1 when the reply's status line and headers said 1xx-3xx.
int touchUrl(const wxString& url);

// The local zone's standard offset east of UTC in minutes, at a given time
// and now.
int timeZoneDiffInMinutesAt(time_t when);
int timeZoneDiffInMinutes();

#endif
