// Tables for the pieces of the HTTP adjustments that need no camera: the
// zone offset sent to cameras, the encoding of texts put into URLs and how
// the HTTP client reads them back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "camerafinder_p.h"
#include "httpclient.h"

namespace {

class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        m_hadOld = old != nullptr;
        if (m_hadOld)
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadOld = false;
    std::string m_old;
};

const time_t kJanuary = 1768478400;  // 2026-01-15 12:00:00 UTC
const time_t kJuly = 1784116800;     // 2026-07-15 12:00:00 UTC

TEST(TimeZoneDiff, StandardOffsetInWinterAndSummer)
{
    const struct
    {
        const char* zone;
        int minutes;
    } cases[] = {{"UTC", 0},
                 {"Europe/Berlin", 60},
                 {"America/New_York", -300},
                 {"Asia/Kolkata", 330},
                 {"Australia/Sydney", 600},
                 {"America/St_Johns", -210}};
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(c.minutes, timeZoneDiffInMinutesAt(kJanuary)) << c.zone << " in January";
        EXPECT_EQ(c.minutes, timeZoneDiffInMinutesAt(kJuly)) << c.zone << " in July";
    }
}

TEST(TimeZoneDiff, NowUsesTheCurrentZone)
{
    ScopedTimeZone zone("Asia/Kolkata");
    EXPECT_EQ(330, timeZoneDiffInMinutes());
}

TEST(PercentEncode, OnlyUnreservedCharactersStay)
{
    const struct
    {
        const char* text;
        const char* encoded;
    } cases[] = {{"pelut", "pelut"},
                 {"pool.ntp.org", "pool.ntp.org"},
                 {"A-z_0.9~", "A-z_0.9~"},
                 {"a:b@c/d?e#f%g&h=i j", "a%3Ab%40c%2Fd%3Fe%23f%25g%26h%3Di%20j"},
                 {"%s", "%25s"},
                 {"\xC3\xBC", "%C3%BC"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(wxString(c.encoded), percentEncode(wxString::FromUTF8(c.text))) << c.text;
}

// The user information's escapes become bytes as they are, whether or not
// they form UTF-8; what is no escape stays as it is.
TEST(ParseHttpUrl, UserInformationIsDecodedToBytes)
{
    const struct
    {
        const char* url;
        const char* user;
        const char* password;
    } cases[] = {
        {"http://pelut:pelut@h/SetMultimedia.cgi?FPS=5", "pelut", "pelut"},
        {"http://%FF:%80@h/", "\xFF", "\x80"},  // no UTF-8
        {"http://a%3Ab%40c:%25s@h/", "a:b@c", "%s"},
        {"http://%C3%BC:%F0%9F%98%80@h/", "\xC3\xBC", "\xF0\x9F\x98\x80"},
        {"http://%41%2:%%@h/", "A%2", "%%"},  // no whole escape
        {"http://%4:%zz@h/", "%4", "%zz"},
        {"http://user@h/", "user", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HttpTarget target;
        ASSERT_TRUE(parseHttpUrl(c.url, &target));
        EXPECT_EQ(c.user, target.user);
        EXPECT_EQ(c.password, target.password);
        EXPECT_EQ("h", target.host);
    }
    // A zero byte is a byte like any other.
    HttpTarget target;
    ASSERT_TRUE(parseHttpUrl("http://%FF:%80%00x@h/", &target));
    EXPECT_EQ(std::string("\x80\0x", 3), target.password);
}

// The login is plain percent-encoding of its UTF-8 bytes: parsed back out of
// a URL it gives exactly those bytes.
TEST(ParseHttpUrl, PercentEncodedLoginComesBackAsItsUtf8Bytes)
{
    for (const char* login : {"pelut", "a:b@c/d?e#f%g&h=i j", "%41%2", "\xC3\xBC\xE2\x82\xAC"}) {
        SCOPED_TRACE(login);
        const wxString text = wxString::FromUTF8(login);
        HttpTarget target;
        ASSERT_TRUE(parseHttpUrl(
            std::string(("http://" + percentEncode(text) + ":" + percentEncode(text) + "@h/")
                            .utf8_str()),
            &target));
        EXPECT_EQ(login, target.user);
        EXPECT_EQ(login, target.password);
    }
}

} // namespace
