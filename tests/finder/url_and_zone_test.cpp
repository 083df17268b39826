// Tables for the pieces of the HTTP adjustments that need no camera: the
// zone offset sent to cameras and the encoding of texts put into URLs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "camerafinder_p.h"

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

TEST(UserInfoEncode, AsciiIsPlainPercentEncoding)
{
    EXPECT_EQ("pelut", userInfoEncode("pelut"));
    EXPECT_EQ("a%3Ab%40c", userInfoEncode("a:b@c"));
    // One character per UTF-8 byte: U+00C3 U+00BC, each again in UTF-8.
    EXPECT_EQ("%C3%83%C2%BC", userInfoEncode(wxString::FromUTF8("\xC3\xBC")));
}

} // namespace
