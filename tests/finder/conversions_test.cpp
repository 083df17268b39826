// Table tests of the datagram layouts and the conversions between camera
// records and datagram bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "camerafinder_p.h"
#include "wire_bytes.h"

namespace {

struct StringToIpCase
{
    const char* text;
    Octets octets;
    bool result;
};

class StringToIpTest : public testing::TestWithParam<StringToIpCase> {};

TEST_P(StringToIpTest, ReadsLikeScanf)
{
    const StringToIpCase& c = GetParam();
    // Prefilled octets show what a call leaves behind even when it fails. In the table, "1.2.x.4"
    // returns false yet leaves {1, 2, 0, 0}: octets read before the failure keep their values and
    // the rest end up zero.
    Octets octets = {0xEE, 0xEE, 0xEE, 0xEE};  // every octet must be written
    EXPECT_EQ(c.result, stringToIp(octets.data(), wxString::FromUTF8(c.text)));
    EXPECT_EQ(c.octets, octets);
}

// The table shows how the text is read. Numbers wrap to one byte, so 256 gives 0, 511 gives 255
// and -1 gives 255. Blanks before a number and a plus sign are accepted, and leading zeros stay
// decimal (010 is 10). Text after the fourth number is ignored. The result is false when fewer
// than four numbers are read, as with "10.0.0", a blank before a dot, or a first field that is not
// a number.
INSTANTIATE_TEST_SUITE_P(
    Table, StringToIpTest,
    testing::Values(StringToIpCase{"192.168.1.20", {192, 168, 1, 20}, true},
                    StringToIpCase{"256.1.2.3", {0, 1, 2, 3}, true},
                    StringToIpCase{"-1.0.0.0", {255, 0, 0, 0}, true},
                    StringToIpCase{"511.255.255.0", {255, 255, 255, 0}, true},
                    StringToIpCase{"10.0.0", {10, 0, 0, 0}, false},
                    StringToIpCase{"", {0, 0, 0, 0}, false},
                    StringToIpCase{"1.2.3.4xyz", {1, 2, 3, 4}, true},
                    StringToIpCase{"1.2.3.4.5", {1, 2, 3, 4}, true},
                    StringToIpCase{"1 .2.3.4", {1, 0, 0, 0}, false},
                    StringToIpCase{" 1. 2.\t3.+4", {1, 2, 3, 4}, true},
                    StringToIpCase{"010.001.0.9", {10, 1, 0, 9}, true},
                    StringToIpCase{"abc", {0, 0, 0, 0}, false},
                    StringToIpCase{"1.2.x.4", {1, 2, 0, 0}, false},
                    StringToIpCase{"\xc3\xa9.1.1.1", {0, 0, 0, 0}, false}));

// Each of the four byte arrays pairs by index with the expected text below it, so the loop bound
// of 4 must match both arrays.
TEST(IpToString, WritesDecimalWithoutLeadingZeros)
{
    const unsigned char cases[][4] = {
        {192, 168, 0, 5}, {0, 0, 0, 0}, {255, 255, 255, 255}, {10, 100, 9, 200}};
    const char* expected[] = {"192.168.0.5", "0.0.0.0", "255.255.255.255", "10.100.9.200"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(wxString(expected[i]), ipToString(cases[i]));
}

// A complete reply, written here byte by byte from the reply layout.
std::vector<unsigned char> makeReply()
{
    // The reply layout used here puts the magic at 0, ip at 10, mac at 14, netmask at 20, gateway
    // at 27, name at 32 (18 bytes), port at 50 (5 bytes), dns1 at 61, dns2 at 65 and the dhcp flag
    // at 69. The gaps keep the 0xA5 filler, which the reader must skip.
    std::vector<unsigned char> r(70, 0xA5);  // unread bytes hold filler
    std::memcpy(&r[0], "IPCam", 5);
    const unsigned char ip[] = {10, 1, 2, 3}, mac[] = {0x00, 0x0E, 0xAB, 0x01, 0x02, 0xFF},
                        mask[] = {255, 255, 255, 0}, gw[] = {10, 1, 2, 254},
                        dns1[] = {8, 8, 8, 8}, dns2[] = {9, 9, 9, 9};
    std::memcpy(&r[10], ip, 4);
    std::memcpy(&r[14], mac, 6);
    std::memcpy(&r[20], mask, 4);
    std::memcpy(&r[27], gw, 4);
    // The whole name field is cleared first so "Porch" ends with a zero inside its 18 bytes; the
    // port field gets the same treatment for "8080".
    std::memset(&r[32], 0, 18);
    std::memcpy(&r[32], "Porch", 5);
    std::memset(&r[50], 0, 5);
    std::memcpy(&r[50], "8080", 4);
    std::memcpy(&r[61], dns1, 4);
    std::memcpy(&r[65], dns2, 4);
    // A dhcp byte of 0 reads as off; the variants below show that 2 reads as on.
    r[69] = 0;
    return r;
}

// A datagram that readSearchReply refuses fails the calling test at this point, before the
// conversion.
camera_data convert(const std::vector<unsigned char>& datagram)
{
    tarvic_search_reply reply;
    EXPECT_TRUE(readSearchReply(datagram.data(), datagram.size(), &reply));
    return tarvicSearchReplyToCameraData(reply);
}

TEST(SearchReply, CompleteReplyGivesCanonicalRecord)
{
    // The MAC comes back as upper-case hex octets joined by colons, whatever the bytes.
    const camera_data cam = convert(makeReply());
    EXPECT_EQ("10.1.2.3", cam.ip);
    EXPECT_EQ("00:0E:AB:01:02:FF", cam.mac);
    EXPECT_EQ("255.255.255.0", cam.netmask);
    EXPECT_EQ("10.1.2.254", cam.gateway);
    EXPECT_EQ("Porch", cam.name);
    EXPECT_EQ("8080", cam.httpPort);
    EXPECT_EQ("8.8.8.8", cam.dns1);
    EXPECT_EQ("9.9.9.9", cam.dns2);
    EXPECT_FALSE(cam.dhcp);
}

// Each case edits one field of the complete reply and states the name, port and dhcp flag
// expected. A name or port filling its whole field without a zero is read up to the field's end. A
// name that is not well-formed UTF-8 keeps its raw bytes, while a well-formed one is decoded. A
// port that is not well-formed comes out empty.
TEST(SearchReply, Variants)
{
    struct Case
    {
        const char* what;
        void (*edit)(std::vector<unsigned char>&);
        const char* name;
        const char* port;
        bool dhcp;
    };
    const Case cases[] = {
        {"dhcp byte 2 means on", [](std::vector<unsigned char>& r) { r[69] = 2; }, "Porch",
         "8080", true},
        {"18 name bytes without zero",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "ABCDEFGHIJKLMNOPQR", 18); },
         "ABCDEFGHIJKLMNOPQR", "8080", false},
        {"5 port bytes without zero",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[50], "65535", 5); }, "Porch",
         "65535", false},
        {"name not valid UTF-8 keeps its bytes",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "\xC3\x28zz", 5); }, "\xC3(zz",
         "8080", false},
        {"Latin-1 name keeps its bytes",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "K\xFC" "che", 6); },
         "K\xFC" "che", "8080", false},
        {"UTF-8 name is decoded",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "T\xC3\xBCr", 5); },
         "T\xC3\xBCr", "8080", false},
        {"overlong encoding is kept as bytes",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "\xC0\xAF", 3); }, "\xC0\xAF",
         "8080", false},
        {"encoded surrogate is kept as bytes",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "a\xED\xA0\x80", 5); },
         "a\xED\xA0\x80", "8080", false},
        {"code point past U+10FFFF is kept as bytes",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "\xF4\x90\x80\x80", 5); },
         "\xF4\x90\x80\x80", "8080", false},
        {"port past U+10FFFF is refused",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[50], "\xF4\x90\x80\x80", 4); },
         "Porch", "", false},
        {"three-byte overlong form is kept as bytes",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "A\xE0\x80\x80" "B", 6); },
         "A\xE0\x80\x80" "B", "8080", false},
        {"four-byte overlong form is kept as bytes",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "\xF0\x8F\xBF\xBF", 5); },
         "\xF0\x8F\xBF\xBF", "8080", false},
        {"a name not UTF-8 keeps a cut-off character's bytes too",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "\xFF" "ABCDEFGHIJKLMNOP\xC3", 18); },
         "\xFF" "ABCDEFGHIJKLMNOP\xC3", "8080", false},
        {"character cut off by the field's end is left out",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "ABCDEFGHIJKLMNOPQ\xC3", 18); },
         "ABCDEFGHIJKLMNOPQ", "8080", false},
        {"four-byte character cut after three bytes is left out",
         [](std::vector<unsigned char>& r) {
             // That is 15 letters plus three bytes of a four-byte character, 18 in all, so the
             // field ends inside the character and the three bytes are dropped.
             std::memcpy(&r[32], "ABCDEFGHIJKLMNO\xF0\x9F\x98", 18);
         },
         "ABCDEFGHIJKLMNO", "8080", false},
        {"character cut off before the terminator is left out",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "T\xC3\xBCr\xE2\x82", 7); },
         "T\xC3\xBCr", "8080", false},
        {"port cut inside a character",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[50], "8080\xC3", 5); }, "Porch",
         "8080", false},
        {"a cut-off start that can never be whole is kept as bytes",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "AB\xE0\x80", 5); },
         "AB\xE0\x80", "8080", false},
        {"lone continuation byte at the end is kept",
         [](std::vector<unsigned char>& r) { std::memcpy(&r[32], "AB\x80", 4); }, "AB\x80",
         "8080", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> r = makeReply();
        c.edit(r);
        const camera_data cam = convert(r);
        // The name's bytes, as they would go back to the camera; a name in
        // UTF-8 is its characters.
        EXPECT_EQ(std::string(c.name), cameraNameBytes(cam.name));
        // The decoded form is compared only when every byte of the expected name belongs to a
        // whole UTF-8 character; names kept as raw bytes are checked through cameraNameBytes
        // alone.
        size_t whole = 0;
        const size_t length = std::strlen(c.name);
        if (utf8WholeCharacters(reinterpret_cast<const unsigned char*>(c.name), length, &whole) &&
            whole == length) {
            EXPECT_EQ(wxString::FromUTF8(c.name), cam.name);
        }
        EXPECT_EQ(wxString(c.port), cam.httpPort);
        EXPECT_EQ(c.dhcp, cam.dhcp);
        // Unedited fields before and after the edited one must still read as in the complete
        // reply.
        EXPECT_EQ("00:0E:AB:01:02:FF", cam.mac);  // other fields still filled
        EXPECT_EQ("9.9.9.9", cam.dns2);
    }
}

TEST(SearchReply, ShortDatagramsReadMissingBytesAsZero)
{
    const camera_data bare = convert(std::vector<unsigned char>{'I', 'P', 'C', 'a', 'm'});
    EXPECT_EQ("0.0.0.0", bare.ip);
    EXPECT_EQ("0.0.0.0", bare.netmask);
    EXPECT_EQ("0.0.0.0", bare.gateway);
    EXPECT_EQ("0.0.0.0", bare.dns1);
    EXPECT_EQ("0.0.0.0", bare.dns2);
    EXPECT_EQ("00:00:00:00:00:00", bare.mac);
    EXPECT_EQ("", bare.name);
    EXPECT_EQ("", bare.httpPort);
    EXPECT_FALSE(bare.dhcp);

    // Cut inside the name: the name ends where the datagram ends.
    std::vector<unsigned char> r = makeReply();
    // Keeping 34 bytes keeps offsets 32 and 33, the first two bytes of the name field, so the name
    // is "Po"; dns1 at 61 lies past the end and reads as zeros.
    r.resize(34);
    const camera_data cut = convert(r);
    EXPECT_EQ("Po", cut.name);
    EXPECT_EQ("00:0E:AB:01:02:FF", cut.mac);
    EXPECT_EQ("0.0.0.0", cut.dns1);
}

TEST(SearchReply, OnlyIPCamMagicIsAReply)
{
    // The magic must be the full five bytes at offset 0 in exactly this case: "IPCa" is too short,
    // "IPCAM" and "ipcam" differ in case, and "xIPCam" is shifted by one.
    const std::vector<std::string> notReplies = {"", "IPCa", "IPCAM.....", "ipcam", "PCEdit\x02",
                                                 "xIPCam"};
    for (const std::string& d : notReplies) {
        tarvic_search_reply reply;
        EXPECT_FALSE(readSearchReply(reinterpret_cast<const unsigned char*>(d.data()), d.size(),
                                     &reply))
            << d;
    }
}

// A true result means the bytes are well-formed, apart from a character cut off at the very end
// that could still complete. In that case whole is the byte count of the complete characters
// before it. For "a\xC3\xA4\xF0\x9F" that is 1 + 2 = 3, and the last two bytes start a four-byte
// character.
TEST(Utf8WholeCharacters, LimitsOfTheWellFormedSequences)
{
    const struct
    {
        const char* bytes;
        bool valid;
        size_t whole;
    } cases[] = {
        {"", true, 0},
        {"a\x7F", true, 2},
        {"\xC2\x80", true, 2},          // U+0080, the first two-byte character
        {"\xC1\xBF", false, 0},         // overlong U+007F
        {"\xE0\xA0\x80", true, 3},      // U+0800
        {"\xE0\x9F\xBF", false, 0},     // overlong U+07FF
        {"\xED\x9F\xBF", true, 3},      // U+D7FF
        {"\xED\xA0\x80", false, 0},     // U+D800, a surrogate
        {"\xEF\xBF\xBF", true, 3},      // U+FFFF
        {"\xF0\x90\x80\x80", true, 4},  // U+10000
        {"\xF0\x8F\xBF\xBF", false, 0},  // overlong U+FFFF
        {"\xF4\x8F\xBF\xBF", true, 4},  // U+10FFFF
        {"\xF4\x90\x80\x80", false, 0},  // past U+10FFFF
        {"\xF5\x80\x80\x80", false, 0},
        {"\xFF", false, 0},
        {"a\xC3\xA4\xF0\x9F", true, 3},   // cut inside the last character
        {"a\xF0\x9F\x98", true, 1},
        {"a\xF0\x8F", false, 0},           // cut, but never well-formed
        {"\xC3\xA4\xC3" "a", false, 0},    // incomplete, and not at the end
    };
    for (const auto& c : cases) {
        // The 99 sentinel shows that whole is written on success; it is checked only when the
        // result is true, so its value after a false result is not pinned down.
        size_t whole = 99;
        EXPECT_EQ(c.valid, utf8WholeCharacters(reinterpret_cast<const unsigned char*>(c.bytes),
                                               std::strlen(c.bytes), &whole))
            << testing::PrintToString(c.bytes);
        if (c.valid) {
            EXPECT_EQ(c.whole, whole) << testing::PrintToString(c.bytes);
        }
    }
}

std::vector<unsigned char> datagramOf(const camera_data& cam)
{
    tarvic_new_settings s;
    // Zeroing the struct first makes padding and fields the conversion leaves alone compare as
    // zero bytes.
    std::memset(&s, 0, sizeof s);
    cameraDataToTarvicSettings(&s, cam);
    // The datagram is the struct's bytes in memory order, so the struct layout is the wire layout.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&s);
    return std::vector<unsigned char>(p, p + sizeof s);
}

camera_data sampleRecord()
{
    camera_data cam;
    cam.ip = "192.168.38.70";
    cam.mac = "00:0E:AB:01:02:FF";
    cam.netmask = "255.255.255.0";
    cam.gateway = "192.168.38.1";
    cam.name = "Gate";
    cam.httpPort = "8080";  // never sent
    cam.dns1 = "8.8.8.8";
    cam.dns2 = "8.8.4.4";
    cam.dhcp = false;
    return cam;
}

const MacOctets kMac = {0x00, 0x0E, 0xAB, 0x01, 0x02, 0xFF};

TEST(SettingsDatagram, EveryByteOfASampleRecord)
{
    // settingsBytes builds the expected datagram field by field; it takes no port, since the
    // settings datagram carries none.
    EXPECT_EQ(settingsBytes({192, 168, 38, 70}, kMac, {255, 255, 255, 0}, {192, 168, 38, 1},
                               "Gate", {8, 8, 8, 8}, {8, 8, 4, 4}, 0),
              datagramOf(sampleRecord()));
}

TEST(SettingsDatagram, Variants)
{
    struct Case
    {
        const char* what;
        void (*edit)(camera_data&);
        MacOctets mac;
        std::string name;
        unsigned char dhcp;
    };
    const MacOctets sample = kMac;
    // The cases show the MAC read as hex regardless of case. With '-' as separator only the first
    // octet is read and the rest stay zero. The dhcp flag is written as 1, and the name is cut at
    // 18 bytes without splitting a UTF-8 character. In the two-byte case, 17 bytes fit and the
    // final character would need bytes 18 and 19, so it is left out.
    const Case cases[] = {
        {"lower-case MAC", [](camera_data& c) { c.mac = "00:0e:ab:01:02:ff"; }, sample, "Gate", 0},
        {"other separator: first octet only", [](camera_data& c) { c.mac = "0A-0E-AB-01-02-FF"; },
         {0x0A, 0, 0, 0, 0, 0}, "Gate", 0},
        {"empty MAC", [](camera_data& c) { c.mac = ""; }, {0, 0, 0, 0, 0, 0}, "Gate", 0},
        {"dhcp on", [](camera_data& c) { c.dhcp = true; }, sample, "Gate", 1},
        {"name of exactly 18 bytes",
         [](camera_data& c) { c.name = "ABCDEFGHIJKLMNOPQR"; }, sample, "ABCDEFGHIJKLMNOPQR", 0},
        {"long name cut at 18 bytes",
         [](camera_data& c) { c.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"; }, sample,
         "ABCDEFGHIJKLMNOPQR", 0},
        {"two-byte character across the field's end is left out",
         [](camera_data& c) { c.name = wxString::FromUTF8("B\xC3\xBCroflur 2. OG S\xC3\xBC" "d"); },
         sample, "B\xC3\xBCroflur 2. OG S", 0},
        {"four-byte character across the field's end is left out",
         [](camera_data& c) { c.name = wxString::FromUTF8("ABCDEFGHIJKLMNO\xF0\x9F\x98\x80"); },
         sample, "ABCDEFGHIJKLMNO", 0},
        {"two-byte character ending at the field's end is kept",
         [](camera_data& c) { c.name = wxString::FromUTF8("ABCDEFGHIJKLMNOP\xC3\xBCxyz"); }, sample,
         "ABCDEFGHIJKLMNOP\xC3\xBC", 0},
        {"empty name", [](camera_data& c) { c.name = ""; }, sample, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera_data cam = sampleRecord();
        c.edit(cam);
        EXPECT_EQ(settingsBytes({192, 168, 38, 70}, c.mac, {255, 255, 255, 0},
                                   {192, 168, 38, 1}, c.name, {8, 8, 8, 8}, {8, 8, 4, 4}, c.dhcp),
                  datagramOf(cam));
    }
}

TEST(SettingsDatagram, UnparsableAddressesGiveZeros)
{
    camera_data cam;  // all texts empty
    cam.ip = "10.0.0";
    cam.netmask = "255.255.x.0";
    const std::vector<unsigned char> bytes = datagramOf(cam);
    // Octets read before a parse failure are kept, giving {10, 0, 0, 0} and {255, 255, 0, 0}; the
    // empty MAC and the empty addresses give zeros.
    EXPECT_EQ(settingsBytes({10, 0, 0, 0}, MacOctets{}, {255, 255, 0, 0}, {0, 0, 0, 0}, "",
                               {0, 0, 0, 0}, {0, 0, 0, 0}, 0),
              bytes);
}

TEST(SettingsDatagram, RoundTripThroughAReply)
{
    // A camera that takes the settings and answers with them gives back the
    // record that was sent (the reply repeats the layout shifted by one byte
    // up to the name).
    const std::vector<unsigned char> s = datagramOf(sampleRecord());
    std::vector<unsigned char> r(70, 0);
    std::memcpy(&r[0], "IPCam", 5);
    // Each reply offset is one below its settings offset up to the name. After the name the gap
    // widens: dns moves from 64 to 61 and the dhcp flag from 73 to 69.
    std::memcpy(&r[10], &s[11], 22);       // ip, mac, netmask, trailers, gateway
    std::memcpy(&r[32], &s[33], 18);       // name
    std::memcpy(&r[61], &s[64], 8);        // dns
    r[69] = s[73];
    // The port is not compared, because the settings datagram has no port bytes to copy into the
    // reply.
    const camera_data back = convert(r);
    const camera_data sent = sampleRecord();
    EXPECT_EQ(sent.ip, back.ip);
    EXPECT_EQ(sent.mac, back.mac);
    EXPECT_EQ(sent.netmask, back.netmask);
    EXPECT_EQ(sent.gateway, back.gateway);
    EXPECT_EQ(sent.name, back.name);
    EXPECT_EQ(sent.dns1, back.dns1);
    EXPECT_EQ(sent.dns2, back.dns2);
}

// What a camera gave as its name goes back to it byte for byte, whether or
// not it was UTF-8, when the record is sent unchanged (as the automatic
// configuration and an Apply without a new name do).
TEST(SettingsDatagram, NameBytesOfAReplyGoBackUnchanged)
{
    // Besides UTF-8, the list covers Latin-1, stray bytes, a full 18-byte field without a
    // terminator, and well-formed four-byte sequences that the name reader keeps as byte
    // characters.
    const char* const names[] = {
        "Porch",
        "K\xFC" "che",                                // Latin-1
        "Bad-\xFF\xFE-Name",                        // stray bytes
        "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",  // 18, no terminator
        "\xE7\x9B\xA3\xE8\xA6\x96\xE3\x82\xAB\xE3\x83\xA1\xE3\x83\xA9\xE5\x8C\x97",  // 6 CJK
        "\xF4\x8F\xB3\xBC" "x",                     // well-formed, but reads as a byte character
        "\xF4\x8F\xB0\x80",                         // the same just below the bytes' range
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const size_t length = std::strlen(name);
        std::vector<unsigned char> r = makeReply();
        // Clearing the field first lets shorter names end with a zero, as a camera would send
        // them.
        std::memset(&r[32], 0, 18);
        std::memcpy(&r[32], name, length);
        // The name goes from reply to record and back into a settings datagram, where it sits at
        // offset 33.
        const std::vector<unsigned char> sent = datagramOf(convert(r));
        // strnlen stops at 18 because a full-length name has no terminator in its field.
        EXPECT_EQ(std::string(name), std::string(reinterpret_cast<const char*>(&sent[33]),
                                        strnlen(reinterpret_cast<const char*>(&sent[33]), 18)));
    }
}

// The result counts how many leading characters of the name fit in the given number of bytes once
// encoded. For example, "Küche" with room 2 fits only "K" (1 byte), because the ü needs 2 more;
// with room 3 it fits 2 characters.
TEST(CameraName, FitCountsTheBytesACameraKeeps)
{
    const struct
    {
        const char* utf8;
        size_t room;
        size_t fit;
    } cases[] = {
        {"ABC", 2, 2},
        {"ABC", 3, 3},
        {"K\xC3\xBC" "che", 2, 1},               // the two bytes of u-umlaut do not fit
        {"K\xC3\xBC" "che", 3, 2},
        {"\xE7\x9B\xA3\xE8\xA6\x96", 5, 1},    // three bytes a character
        {"\xF0\x9F\x98\x80" "A", 4, 1},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(c.fit, cameraNameFit(wxString::FromUTF8(c.utf8), c.room));
    }
    // A byte kept from a name that was not UTF-8 is one byte.
    const wxString kept = cameraNameFromBytes(reinterpret_cast<const unsigned char*>("\xFC\xFC"), 2);
    EXPECT_EQ(2u, kept.length());
    EXPECT_EQ(1u, cameraNameFit(kept, 1));
}

TEST(Netmask, FirstOctetMustBe255)
{
    const struct
    {
        const char* mask;
        bool accepted;
    } cases[] = {{"255.255.255.0", true}, {"511.0.0.0", true}, {"255", true}, {"", false},
                 {"0.255.255.255", false}, {"254.0.0.0", false}, {"abc", false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.accepted, netmaskAccepted(c.mask)) << c.mask;
}

camera_data withMac(const char* mac, const char* name)
{
    camera_data cam;
    cam.mac = mac;
    cam.name = name;
    return cam;
}

TEST(CameraOrder, SetIteratesInDescendingMacOrderOneRecordPerMac)
{
    // The set orders by descending MAC text and puts an empty MAC last.
    camera_set cams;
    cams.insert(withMac("00:0E:AB:00:00:02", "b"));
    cams.insert(withMac("", "empty"));
    cams.insert(withMac("00:0E:AB:00:00:10", "c"));
    cams.insert(withMac("00:0E:AB:00:00:01", "a"));
    // An insert with a MAC already present returns false and keeps the first record, which is why
    // "b" is listed and "duplicate" is not.
    EXPECT_FALSE(cams.insert(withMac("00:0E:AB:00:00:02", "duplicate")).second);

    std::vector<wxString> names;
    for (const camera_data& cam : cams)
        names.push_back(cam.name);
    EXPECT_EQ((std::vector<wxString>{"c", "b", "a", "empty"}), names);
}

TEST(CameraOrder, ComparisonIsExactAndByCharacterCode)
{
    // Lower case sorts above upper case: 'a' > 'A' by code.
    EXPECT_TRUE(withMac("aa", "") < withMac("AA", ""));
    EXPECT_FALSE(withMac("AA", "") < withMac("aa", ""));
    // A proper prefix is smaller, so it comes later.
    EXPECT_TRUE(withMac("00:01", "") < withMac("00:0", ""));
    // Equal MACs are equivalent whatever else differs.
    camera_data a = withMac("00:0E:AB:00:00:01", "a"), b = withMac("00:0E:AB:00:00:01", "b");
    b.ip = "1.2.3.4";
    b.dhcp = true;
    // Neither record is less than the other, so a set holds only one of two records with the same
    // MAC.
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(CameraRecord, CopyIsIndependent)
{
    camera_data original = sampleRecord();
    original.dhcp = true;
    // After the copy, changes to the original must not reach the copy's text or flag fields.
    camera_data copy(original);
    original.name = "changed";
    original.dhcp = false;
    EXPECT_EQ("Gate", copy.name);
    EXPECT_TRUE(copy.dhcp);
    EXPECT_EQ("8.8.4.4", copy.dns2);
    EXPECT_EQ("8080", copy.httpPort);
}

} // namespace
