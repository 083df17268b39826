#include "camerafinder_p.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/strconv.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "httpclient.h"

namespace {

const int kPort = 4022;
const size_t kDatagramLength = sizeof(tarvic_new_settings);
const size_t kReceiveBufferLength = 2048;
const int kPasses = 5;
const int kPassWaitMs = 100;

// A drain reads for at most this long, so that a host that keeps sending to
// the port (a flood) cannot stretch a search: its five passes then end
// within about a second (5 x (100 + 80) ms) whatever arrives. Draining the
// replies of a thousand cameras takes a few milliseconds; what a drain
// leaves is read by the next one.
const std::chrono::milliseconds kDrainLimit(80);

// A drain's trace lines are written together; only an unusually long drain
// writes them in parts of about this size.
const size_t kTraceChunk = 64 * 1024;

// A large site answers with hundreds of replies inside one 100 ms pass; the
// kernel's default receive buffer holds only about 250 of them and drops the
// rest. The buffer is enlarged so that every reply of a pass is kept.
const int kReceiveSocketBuffer = 4 * 1024 * 1024;

const int kFramesPerSecond = 5;
const size_t kBodyReadLength = 1023;
// Each HTTP request ends this long after its start at the latest.
const std::chrono::milliseconds kRequestLimit(60000);
// How long a waiting request leaves window events unhandled at most.
const std::chrono::milliseconds kEventSlice(10);
const char kDefaultCameraLogin[] = "pelut";
const char kDefaultNtpServer[] = "pool.ntp.org";

const char kSettingsMagic[] = "PCEdit";
const char kReplyMagic[] = "IPCam";
const unsigned char kCommandSetSettings = 1;
const unsigned char kCommandSearch = 2;

// perror() that leaves errno as it found it, so callers can still report
// the reason of the failure.
void reportFailure(const char* label)
{
    const int saved = errno;
    std::perror(label);
    errno = saved;
}

// The length of a zero-padded byte field's text: up to the first zero byte.
size_t fieldLength(const unsigned char* field, size_t width)
{
    const void* zero = std::memchr(field, 0, width);
    return zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - field) : width;
}

// Text taken from a zero-padded byte field, decoded as strict UTF-8. A
// character cut off by the end of the text (a camera that stored a name cut
// inside a character) is left out; any other fault gives the empty text.
wxString fieldText(const unsigned char* field, size_t width)
{
    size_t whole = 0;
    if (!utf8WholeCharacters(field, fieldLength(field, width), &whole))
        return wxString();
    return wxString::FromUTF8(reinterpret_cast<const char*>(field), whole);
}

// A camera's name from its field. A name in UTF-8 is decoded as such, a
// character cut off at its end left out. A name that is not UTF-8 (another
// tool wrote it in Latin-1, say) keeps every byte: what is not UTF-8 becomes
// a byte character, which cameraNameBytes turns back into the same byte.
wxString nameText(const unsigned char* field, size_t width)
{
    size_t length = fieldLength(field, width);
    size_t whole = 0;
    if (utf8WholeCharacters(field, length, &whole))
        length = whole;
    return cameraNameFromBytes(field, length);
}

const char kHexDigits[] = "0123456789ABCDEF";

// The decimal digits of a number, at most three (0-255), into text; returns
// how many were written.
size_t writeOctet(char* text, unsigned char octet)
{
    size_t length = 0;
    if (octet >= 100)
        text[length++] = static_cast<char>('0' + octet / 100);
    if (octet >= 10)
        text[length++] = static_cast<char>('0' + octet / 10 % 10);
    text[length++] = static_cast<char>('0' + octet % 10);
    return length;
}

// "XX:XX:XX:XX:XX:XX" with upper-case digits, the record's MAC text.
wxString macText(const unsigned char* mac)
{
    char text[17];
    for (int i = 0; i < 6; ++i) {
        text[3 * i] = kHexDigits[mac[i] >> 4];
        text[3 * i + 1] = kHexDigits[mac[i] & 0x0F];
        if (i < 5)
            text[3 * i + 2] = ':';
    }
    return wxString::FromAscii(text, sizeof text);
}

// Appends the trace line of a reply: ".%s. %lu\n" with the bytes from the
// name's offset up to the first zero (never past what was received) and the
// number of records in the set.
void appendTrace(std::string* trace, const unsigned char* datagram, size_t length,
                 size_t records)
{
    const size_t nameOffset = offsetof(tarvic_search_reply, name);
    size_t nameLength = 0;
    if (length > nameOffset) {
        const unsigned char* name = datagram + nameOffset;
        const void* zero = std::memchr(name, 0, length - nameOffset);
        nameLength = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - name)
                          : length - nameOffset;
    }
    trace->push_back('.');
    trace->append(reinterpret_cast<const char*>(datagram + nameOffset), nameLength);
    char number[24];
    const int digits =
        std::snprintf(number, sizeof number, ". %lu\n", static_cast<unsigned long>(records));
    trace->append(number, static_cast<size_t>(digits));
}

void writeTrace(std::string* trace)
{
    std::fwrite(trace->data(), 1, trace->size(), stderr);
    trace->clear();
}

void enlargeReceiveBuffer(int fd)
{
    const int size = kReceiveSocketBuffer;
    // The forced form passes the system's cap but needs privileges; without
    // them the plain form gets as close as the cap allows.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) == 0)
        return;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) < 0)
        reportFailure("setsockopt");
}

// Hands out the datagrams of a search's receiving socket one by one, in
// the order they arrived, reading up to kReadBatch of them per system call:
// at a thousand cameras the calls, not the replies, would cost the time.
// Datagrams read but not yet handed out when a drain ends wait for the
// next drain, as they would have waited in the socket.
class DatagramReader
{
public:
    explicit DatagramReader(int fd) : m_fd(fd), m_buffers(kReadBatch * kReceiveBufferLength)
    {
        for (size_t i = 0; i < kReadBatch; ++i) {
            m_iov[i].iov_base = &m_buffers[i * kReceiveBufferLength];
            m_iov[i].iov_len = kReceiveBufferLength;
            std::memset(&m_messages[i], 0, sizeof m_messages[i]);
            m_messages[i].msg_hdr.msg_iov = &m_iov[i];
            m_messages[i].msg_hdr.msg_iovlen = 1;
        }
    }
    // The message headers point into this object's own buffers: a copy
    // would read into the original's memory.
    DatagramReader(const DatagramReader&) = delete;
    DatagramReader& operator=(const DatagramReader&) = delete;

    // The next datagram's length, up to the buffer's 2048 bytes, with its
    // bytes in *data; 0 for an empty datagram; -1 with errno set when none
    // is waiting or the read failed. Never waits.
    ssize_t next(const unsigned char** data)
    {
        if (m_next == m_count) {
            m_next = m_count = 0;
            const int read = recvmmsg(m_fd, m_messages, kReadBatch, MSG_DONTWAIT, nullptr);
            if (read <= 0)
                return -1;
            m_count = static_cast<size_t>(read);
        }
        const size_t i = m_next++;
        *data = &m_buffers[i * kReceiveBufferLength];
        return static_cast<ssize_t>(m_messages[i].msg_len);
    }

private:
    static const size_t kReadBatch = 64;

    int m_fd;
    std::vector<unsigned char> m_buffers;
    iovec m_iov[kReadBatch];
    mmsghdr m_messages[kReadBatch];
    size_t m_count = 0;
    size_t m_next = 0;
};

// Reads the waiting datagrams until none is left, an empty one comes, or
// the drain's time is up. The trace lines are collected and written before
// the "recvfrom" line, which gives the reason the drain ended: the read's,
// or ETIMEDOUT when its time ran out.
void drain(DatagramReader& reader, unsigned int* count, camera_set* cams)
{
    const std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() + kDrainLimit;
    std::string trace;
    camera_data known;  // looked up by MAC: a known camera's reply is not converted
    int reason = 0;
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            reason = ETIMEDOUT;
            break;
        }
        const unsigned char* datagram = nullptr;
        const ssize_t received = reader.next(&datagram);
        if (received <= 0) {
            reason = received == 0 ? 0 : errno;
            break;
        }
        tarvic_search_reply reply;
        if (!readSearchReply(datagram, static_cast<size_t>(received), &reply))
            continue;
        if (count)
            ++*count;
        if (cams) {
            // The set keeps the first record per MAC and drops later ones.
            known.mac = macText(reply.mac);
            const camera_set::iterator at = cams->lower_bound(known);
            if (at == cams->end() || known < *at)
                cams->insert(at, tarvicSearchReplyToCameraData(reply));
            appendTrace(&trace, datagram, static_cast<size_t>(received), cams->size());
            if (trace.size() >= kTraceChunk)
                writeTrace(&trace);
        }
    }
    writeTrace(&trace);
    errno = reason;
    std::perror("recvfrom");
}

void sendOnePacket(int fd, const tarvic_new_settings* packet)
{
    sockaddr_in destination;
    std::memset(&destination, 0, sizeof destination);
    destination.sin_family = AF_INET;
    destination.sin_port = htons(kPort);
    destination.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    if (sendto(fd, packet, kDatagramLength, 0, reinterpret_cast<const sockaddr*>(&destination),
               sizeof destination) < 0)
        reportFailure("sendto");
}

// The device that holds an address getifaddrs lists under the given name.
// An address added with a label (ifupdown's "iface eth0:1", or `ip addr add
// ... label eth0:1`) is listed under its label: the device's name, a colon
// and a suffix. Binding to the label fails with ENODEV, and the copy would
// then leave unbound, through the default route. Device names cannot hold
// a colon, so the device is the label's part before it.
std::string deviceOfAddress(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, colon) : std::string(name);
}

// Sends one copy through the named device, from a socket of its own. A
// socket already bound to a device can be bound to another only with
// CAP_NET_RAW, but any user may bind a fresh one (Linux 5.7 and later), so
// every copy gets a fresh socket and leaves through its own device.
void sendThroughDevice(const std::string& device, const tarvic_new_settings* packet)
{
    const int fd = create_udp_socket(0);
    if (fd == -1)
        reportFailure("creating udp socket");
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0)
        reportFailure("setsockopt");
    if (setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(),
                   static_cast<socklen_t>(device.size() + 1)) < 0)
        reportFailure(device.c_str());
    sendOnePacket(fd, packet);
    closesocket(fd);
}

// Broadcasts one copy per IPv4 interface address other than 0.0.0.0,
// loopback included, in the order in which the system lists them, each
// through the device that holds the address. Nothing is sent when the list
// cannot be had.
void sendToAllDevices(const tarvic_new_settings* packet)
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return;
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (address->sin_addr.s_addr == htonl(INADDR_ANY))
            continue;
        sendThroughDevice(deviceOfAddress(entry->ifa_name), packet);
    }
    freeifaddrs(interfaces);
}

// Broadcasts a search request or settings datagram once: a copy through
// every interface address, each from its own socket.
void SendPacket(const tarvic_new_settings* packet)
{
    sendToAllDevices(packet);
}

} // namespace

namespace {

// The well-formed UTF-8 sequence at the start of `bytes` (of which there
// are `length`, at least one): its length, with its code point in *code.
// 0 when the bytes do not begin one; *cut then tells whether they would, had
// the text not ended first.
size_t utf8Sequence(const unsigned char* bytes, size_t length, uint32_t* code, bool* cut)
{
    *cut = false;
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    // The well-formed sequences: the second byte's range depends on the
    // lead byte, which rules out overlong forms (C0, C1, E0 80-9F,
    // F0 80-8F), surrogates (ED A0-BF) and code points past U+10FFFF
    // (F4 90-BF, F5-FF). Every further byte is 80-BF.
    size_t trail = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        *code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        *code = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        *code = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k <= trail; ++k) {
        if (k == length) {
            *cut = true;
            return 0;
        }
        const unsigned char byte = bytes[k];
        if (byte < low || byte > high)
            return 0;
        *code = (*code << 6) | (byte & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return trail + 1;
}

// A byte that is not part of well-formed UTF-8 stands in a text as the
// character kByteCharacters + byte, as with the toolkit's UTF-8 converter
// that maps invalid bytes to private-use characters. Only bytes from 0x80
// up are ever invalid.
const uint32_t kByteCharacters = 0x10FC00;

bool isByteCharacter(uint32_t code)
{
    return code >= kByteCharacters + 0x80 && code <= kByteCharacters + 0xFF;
}

// Appends the bytes a camera keeps for one character of a name.
void appendNameBytes(std::string* bytes, uint32_t code)
{
    if (isByteCharacter(code)) {
        bytes->push_back(static_cast<char>(code - kByteCharacters));
    } else if (code < 0x80) {
        bytes->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        bytes->push_back(static_cast<char>(0xC0 | (code >> 6)));
        bytes->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        bytes->push_back(static_cast<char>(0xE0 | (code >> 12)));
        bytes->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        bytes->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        bytes->push_back(static_cast<char>(0xF0 | (code >> 18)));
        bytes->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        bytes->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        bytes->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace

bool utf8WholeCharacters(const unsigned char* bytes, size_t length, size_t* whole)
{
    size_t i = 0;
    while (i < length) {
        uint32_t code = 0;
        bool cut = false;
        const size_t sequence = utf8Sequence(bytes + i, length - i, &code, &cut);
        if (sequence == 0) {
            if (!cut)
                return false;
            *whole = i;  // cut off by the end
            return true;
        }
        i += sequence;
    }
    *whole = length;
    return true;
}

wxString cameraNameFromBytes(const unsigned char* bytes, size_t length)
{
    wxString name;
    size_t i = 0;
    while (i < length) {
        uint32_t code = 0;
        bool cut = false;
        const size_t sequence = utf8Sequence(bytes + i, length - i, &code, &cut);
        // A character that reads as a byte character would come back as
        // one byte: its bytes are kept as bytes instead.
        if (sequence == 0 || isByteCharacter(code)) {
            name += wxUniChar(kByteCharacters + bytes[i]);
            ++i;
        } else {
            name += wxUniChar(code);
            i += sequence;
        }
    }
    return name;
}

std::string cameraNameBytes(const wxString& name)
{
    std::string bytes;
    for (const wxUniChar c : name)
        appendNameBytes(&bytes, c.GetValue());
    return bytes;
}

size_t cameraNameFit(const wxString& name, size_t room)
{
    size_t characters = 0;
    std::string bytes;
    for (const wxUniChar c : name) {
        appendNameBytes(&bytes, c.GetValue());
        if (bytes.size() > room)
            break;
        ++characters;
    }
    return characters;
}

camera_data::camera_data() : dhcp(false) {}

camera_data::camera_data(const camera_data& other)
    : ip(other.ip), mac(other.mac), netmask(other.netmask), gateway(other.gateway),
      name(other.name), httpPort(other.httpPort), dns1(other.dns1), dns2(other.dns2),
      dhcp(other.dhcp)
{
}

camera_data::~camera_data() {}

bool camera_data::operator<(const camera_data& other) const
{
    return other.mac.Cmp(mac) < 0;
}

CameraFinder::~CameraFinder() {}

wxString ipToString(const unsigned char* ip)
{
    char text[15];
    size_t length = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            text[length++] = '.';
        length += writeOctet(text + length, ip[i]);
    }
    return wxString::FromAscii(text, length);
}

bool stringToIp(unsigned char* ip, const wxString& text)
{
    int numbers[4] = {0, 0, 0, 0};
    const int read = std::sscanf(text.utf8_str().data(), "%d.%d.%d.%d", &numbers[0],
                                 &numbers[1], &numbers[2], &numbers[3]);
    for (int i = 0; i < 4; ++i)
        ip[i] = static_cast<unsigned char>(numbers[i] & 0xFF);
    return read == 4;
}

void cameraDataToTarvicSettings(tarvic_new_settings* settings, const camera_data& cam)
{
    std::memcpy(settings->magic, kSettingsMagic, sizeof settings->magic);
    settings->command = kCommandSetSettings;
    std::memcpy(settings->ifName, "eth1", sizeof settings->ifName);

    stringToIp(settings->ip, cam.ip);

    unsigned int mac[6] = {0, 0, 0, 0, 0, 0};
    std::sscanf(cam.mac.utf8_str().data(), "%02X:%02X:%02X:%02X:%02X:%02X", &mac[0], &mac[1],
                &mac[2], &mac[3], &mac[4], &mac[5]);
    for (int i = 0; i < 6; ++i)
        settings->mac[i] = static_cast<unsigned char>(mac[i] & 0xFF);

    stringToIp(settings->netmask, cam.netmask);
    settings->maskTrailer = 1;
    std::memcpy(settings->gatewayTag, "gw", sizeof settings->gatewayTag);

    stringToIp(settings->gateway, cam.gateway);
    settings->gatewayTrailer = 1;

    // A longer name is cut at the last whole character within the field: a
    // camera keeps the bytes as they come, and a broken character at the end
    // would spoil the whole name when it is read back.
    const std::string name =
        cameraNameBytes(cam.name.Left(cameraNameFit(cam.name, sizeof settings->name)));
    std::memcpy(settings->name, name.data(), name.size());

    settings->nameTrailer = 0;
    std::memcpy(settings->httpPort, "80", 2);
    settings->portTrailer = 0;

    stringToIp(settings->dns1, cam.dns1);
    stringToIp(settings->dns2, cam.dns2);
    settings->dnsTrailer = 1;
    settings->dhcp = cam.dhcp ? 1 : 0;
}

camera_data tarvicSearchReplyToCameraData(const tarvic_search_reply& reply)
{
    camera_data cam;
    cam.ip = ipToString(reply.ip);
    cam.netmask = ipToString(reply.netmask);
    cam.gateway = ipToString(reply.gateway);
    cam.dns1 = ipToString(reply.dns1);
    cam.dns2 = ipToString(reply.dns2);
    cam.dhcp = reply.dhcp != 0;
    cam.name = nameText(reply.name, sizeof reply.name);
    cam.httpPort = fieldText(reply.httpPort, sizeof reply.httpPort);
    cam.mac = macText(reply.mac);
    return cam;
}

bool readSearchReply(const unsigned char* data, size_t length, tarvic_search_reply* reply)
{
    const size_t magicLength = sizeof reply->magic;
    if (length < magicLength || std::memcmp(data, kReplyMagic, magicLength) != 0)
        return false;
    std::memset(reply, 0, sizeof *reply);
    std::memcpy(reply, data, std::min(length, sizeof *reply));
    return true;
}

bool netmaskAccepted(const wxString& netmask)
{
    unsigned char octets[4];
    stringToIp(octets, netmask);
    return octets[0] == 255;
}

std::string diagnosticText(const wxString& text)
{
    const wxScopedCharBuffer local = text.mb_str(wxConvLibc);
    if (local.length() > 0 || text.empty())
        return std::string(local.data(), local.length());
    // Not representable in the locale's encoding: UTF-8 is the best guess.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

namespace {

// create_udp_socket, also telling why the bind failed: *bindError is the
// bind's error number, 0 when the socket is bound.
int openUdpSocket(int port, int* bindError)
{
    *bindError = 0;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        reportFailure("socket");
        return -1;
    }
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
        *bindError = errno;
        reportFailure("bind");
    }
    return fd;
}

} // namespace

int create_udp_socket(int port)
{
    int bindError;
    return openUdpSocket(port, &bindError);
}

int setSocketNonblock(int fd)
{
    const int result = fcntl(fd, F_SETFL, O_NONBLOCK);
    if (result < 0)
        reportFailure("fcntl");
    return result;
}

void closesocket(int fd)
{
    close(fd);
}

int TarvicFinder::Search(unsigned int* count, camera_set* cams, wxString* error)
{
    // A socket that cannot have the port (another program holds it) would
    // hear no camera: that search fails as one without a socket does.
    int bindError = 0;
    const int fd = openUdpSocket(kPort, &bindError);
    if (fd == -1 || bindError != 0) {
        const int reason = fd == -1 ? errno : bindError;
        if (fd != -1)
            closesocket(fd);
        if (error)
            *error = wxString(std::strerror(reason), wxConvLocal);
        return -1;
    }
    setSocketNonblock(fd);
    enlargeReceiveBuffer(fd);

    tarvic_new_settings request;
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.magic, kSettingsMagic, sizeof request.magic);
    request.command = kCommandSearch;

    DatagramReader reader(fd);

    for (int pass = 0; pass < kPasses; ++pass) {
        SendPacket(&request);
        wxMilliSleep(kPassWaitMs);
        drain(reader, count, cams);
    }
    closesocket(fd);
    return 1;
}

void TarvicFinder::SendSettings(const camera_data& cam)
{
    tarvic_new_settings settings;
    std::memset(&settings, 0, sizeof settings);
    cameraDataToTarvicSettings(&settings, cam);

    // A camera given such a mask would drop off the network; send nothing.
    if (settings.netmask[0] != 255) {
        std::fprintf(stderr, "not sending settings to %s: invalid subnet mask \"%s\"\n",
                     diagnosticText(cam.mac).c_str(), diagnosticText(cam.netmask).c_str());
        return;
    }

    SendPacket(&settings);
    std::fprintf(stderr, "sending: %s [%s]\n", diagnosticText(cam.ip).c_str(),
                 diagnosticText(cam.mac).c_str());
    std::fputs("sending settings...\n", stderr);

    // Lets the camera settle while any replies are drained and dropped. A
    // search that cannot run (its port is held) returns at once; the camera
    // still needs that time to take its new address before it is asked
    // anything at that address.
    if (Search(nullptr, nullptr, nullptr) != 1)
        wxMilliSleep(kPasses * kPassWaitMs);
}

// A setting from the environment. The value is read as UTF-8 first, so
// that it does not depend on the locale the process runs in (in a C locale
// a non-ASCII login would otherwise be lost), then in the locale's encoding.
wxString environmentSetting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    if (!value)
        return fallback;
    wxString text = wxString::FromUTF8(value);
    if (text.empty())
        text = wxString(value, wxConvLibc);
    return text;
}

wxString cameraLoginSetting()
{
    return environmentSetting("TARVICTOOL_CAMERA_LOGIN", kDefaultCameraLogin);
}

wxString ntpServerSetting()
{
    return environmentSetting("TARVICTOOL_NTP_SERVER", kDefaultNtpServer);
}

wxString percentEncode(const wxString& text)
{
    wxString encoded;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    for (size_t i = 0; i < utf8.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~')
            encoded += static_cast<char>(c);
        else
            encoded += wxString::Format("%%%02X", c);
    }
    return encoded;
}

// While a request waits, the window events that have come in are handled,
// so that the window repaints and answers the window manager; only on the
// main thread, where the toolkit's event loop runs.
void handlePendingEvents()
{
    if (!wxThread::IsMain())
        return;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop)
        loop->YieldFor(wxEVT_CATEGORY_ALL);
}

int touchUrl(const wxString& url)
{
    HttpTarget target;
    if (!parseHttpUrl(std::string(url.utf8_str()), &target))
        return 0;
    // The body is of no interest; reading once lets the camera finish its reply.
    return httpGet(target, kBodyReadLength, kRequestLimit, handlePendingEvents, kEventSlice) ? 1
                                                                                            : 0;
}

int timeZoneDiffInMinutesAt(time_t when)
{
    tm local;
    tm utc;
    localtime_r(&when, &local);
    gmtime_r(&when, &utc);
    // The UTC fields read back as local standard time (tm_isdst is 0), so the
    // difference is the zone's standard offset, summer or winter.
    const time_t localSeconds = mktime(&local);
    const time_t utcAsLocalSeconds = mktime(&utc);
    return static_cast<int>((localSeconds - utcAsLocalSeconds) / 60);
}

int timeZoneDiffInMinutes()
{
    return timeZoneDiffInMinutesAt(time(nullptr));
}

int TarvicFinder::SetSensibleDefaults(const camera_data& cam, const wxString& user,
                                      const wxString& password)
{
    // The login and the server are percent-encoded so that a character with
    // a meaning in a URL reaches the camera as itself; the login's bytes go
    // into the Authorization header as they are escaped, as UTF-8.
    const wxString encodedUser = percentEncode(user);
    const wxString encodedPassword = percentEncode(password);

    wxString url;
    url.Printf("http://%s:%s@%s/SetMultimedia.cgi?FPS=%d", encodedUser, encodedPassword, cam.ip,
               kFramesPerSecond);
    if (!touchUrl(url))
        return 0;

    const int offset = timeZoneDiffInMinutes();
    const long now = static_cast<long>(time(nullptr));
    url.Printf("http://%s:%s@%s/SetTime.cgi?TimeZone=%+d&UseNtp=0&NtpIP=%s&LocalTime=%ld",
               encodedUser, encodedPassword, cam.ip, offset, percentEncode(ntpServerSetting()),
               now);
    return touchUrl(url) ? 1 : 0;
}
