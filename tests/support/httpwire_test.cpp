// Tables for the simulator's reading of HTTP requests.
#include <gtest/gtest.h>

#include "httpwire.h"

namespace
{
using httpwire::Pairs;

// A head ends just past its first empty line. For example, the first request line is 16 bytes with
// its CRLF, so the blank CRLF ends it at 18. A bare LF also counts as a line end, as in 14 plus
// two LFs giving 16. A lone CR, or no empty line at all, gives npos.
TEST(HttpWire, HeadEndsAtTheFirstEmptyLine)
{
    const struct
    {
        const char* data;
        std::size_t end;
    } cases[] = {
        {"GET / HTTP/1.0\r\n\r\n", 18},
        {"GET / HTTP/1.0\n\nbody", 16},
        {"GET / HTTP/1.0\r\nA: b\r\n\r\nrest", 24},
        {"GET / HTTP/1.0\r\nA: b\r\n", std::string::npos},
        {"GET / HTTP/1.0\r\n\r", std::string::npos},
        {"", std::string::npos},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.end, httpwire::headEnd(c.data)) << c.data;
}

TEST(HttpWire, HeadPartsAndDecodedQuery)
{
    const httpwire::Request r =
        httpwire::parseHead("GET /a.cgi?x=%41%2b+&y&=z&w=%4#frag HTTP/1.0\r\nHost:  h \r\nBare\r\n\r\n");
    EXPECT_EQ("GET", r.method);
    // The target keeps its query and fragment exactly as sent. The path and query split at '?',
    // and the fragment is cut off.
    EXPECT_EQ("/a.cgi?x=%41%2b+&y&=z&w=%4#frag", r.target);
    EXPECT_EQ("HTTP/1.0", r.version);
    EXPECT_EQ("/a.cgi", r.path);
    EXPECT_EQ("x=%41%2b+&y&=z&w=%4", r.query);
    // A plus sign stays a plus sign rather than becoming a blank, and the incomplete escape "%4"
    // is kept as written. A pair without '=' gets an empty value; a leading '=' gives an empty
    // name.
    EXPECT_EQ((Pairs{{"x", "A++"}, {"y", ""}, {"", "z"}, {"w", "%4"}}), r.params);
    // Blanks around a header value are trimmed. A line without a colon becomes a header with an
    // empty value.
    EXPECT_EQ((Pairs{{"Host", "h"}, {"Bare", ""}}), r.headers);
    // Looking up a header ignores case.
    EXPECT_EQ("h", *httpwire::header(r.headers, "HOST"));
    EXPECT_FALSE(httpwire::header(r.headers, "Authorization"));

    // A request line with only a method leaves the target and version empty instead of failing.
    const httpwire::Request bare = httpwire::parseHead("GET\r\n\r\n");
    EXPECT_EQ("GET", bare.method);
    EXPECT_EQ("", bare.target);
    EXPECT_EQ("", bare.version);
}

TEST(HttpWire, BasicCredentials)
{
    const struct
    {
        const char* header;
        const char* credentials;  // null: none
    } cases[] = {
        {"Basic cGVsdXQ6cGVsdXQ=", "pelut:pelut"},
        {"  bAsIc   YTpi  ", "a:b"},
        {"Basic Og==", ":"},
        {"Basic ", ""},
        {"Basic YQ", nullptr},      // not a multiple of four
        {"Basic Y=Fi", nullptr},    // padding inside
        {"Basic YW=j", nullptr},
        {"Basic ****", nullptr},
        {"Digest YTpi", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.header);
        const auto got = httpwire::basicCredentials(c.header);
        ASSERT_EQ(c.credentials != nullptr, got.has_value());
        if (c.credentials)
        {
            EXPECT_EQ(c.credentials, *got);
        }
    }
    // Prefixes of lengths 0 to 5 cover each padding remainder, with a NUL byte and high bytes
    // included.
    const std::string bytes("\x00\xFF\x80:\xC3", 5);
    for (std::size_t n = 0; n <= bytes.size(); ++n)
        EXPECT_EQ(bytes.substr(0, n),
                  *httpwire::base64Decode(httpwire::base64Encode(bytes.substr(0, n))));
}
}  // namespace
