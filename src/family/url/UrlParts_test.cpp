#include "family/url/UrlParts.h"

#include <gtest/gtest.h>

#include "family/url/UrlScheme.h"

namespace ZkTorvane {
namespace {

TEST(UrlSchemeTest, SchemesAndDefaultPorts) {
    struct Case {
        const char* text;
        UrlScheme id;
        uint16_t port;
    } cases[] = {
        {"http://", kSchemeHttp, 80},     {"FTP://", kSchemeFtp, 21},
        {"mms://", kSchemeMms, 1755},     {"HttpS://", kSchemeHttps, 443},
        {"mmst://", kSchemeMmst, 1755},   {"peer://", kSchemePeer, 3077},
        {"rtsp://", kSchemeRtsp, 554},    {"rtspt://", kSchemeRtspt, 554},
        {"ftps://", kSchemeFtps, 21},     {"http:", kSchemeUnknown, 80},
        {"http://x", kSchemeUnknown, 80}, {"", kSchemeUnknown, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UrlSchemeFromPrefix(c.text), c.id);
        EXPECT_EQ(DefaultPortForScheme(UrlSchemeFromPrefix(c.text)), c.port);
    }
}

TEST(UrlPartsTest, SplitsUrls) {
    struct Case {
        const char* url;
        CUrlParts parts;
    } cases[] = {
        {"HTTP://a:b%40c@Host:8080/x/y#frag", {"HTTP://", "a", "b@c", "Host", 8080, "/x/y", ""}},
        {"ftp://h", {"ftp://", "", "", "h", 21, "/", ""}},
        {"rtspt://h:/p", {"rtspt://", "", "", "h", 0, "/p", ""}},
        {"peer://", {"peer://", "", "", "", 3077, "/", ""}},
        {" \thttp://u@h/p%20q", {"http://", "u", "", "h", 80, "/p%20q", ""}},
        {"http://a@b@h:65535/", {"http://", "a@b", "", "h", 65535, "/", ""}},
        {"x://h", {"x://", "", "", "h", 80, "/", ""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CUrlParts parts;
        ASSERT_TRUE(ParseUrl(c.url, &parts));
        EXPECT_EQ(parts.scheme, c.parts.scheme);
        EXPECT_EQ(parts.user, c.parts.user);
        EXPECT_EQ(parts.password, c.parts.password);
        EXPECT_EQ(parts.host, c.parts.host);
        EXPECT_EQ(parts.port, c.parts.port);
        EXPECT_EQ(parts.path, c.parts.path);
        EXPECT_EQ(parts.fileName, "");
    }
}

TEST(UrlPartsTest, RefusesMalformedUrls) {
    // The large ports used to wrap through u32 and be cut to 16 bits.
    for (const char* url :
         {"http://h:80a/", "host/path", "://h/", "http:///p", " \t ", "http://h:65536/",
          "http://h:4294967376/", "http://h:99999999999999/"}) {
        SCOPED_TRACE(url);
        CUrlParts parts;
        EXPECT_FALSE(ParseUrl(url, &parts));
    }
}

TEST(UrlPartsTest, PercentDecodeKeepsIncompleteEscapes) {
    struct Case {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"a%41%6a", "aAj"}, {"%4", "%4"}, {"x%", "x%"}, {"%zz%2", "%zz%2"}, {"%%41", "%A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PercentDecode(c.text), c.decoded);
    }
    EXPECT_EQ(ParseHexDigit('f'), 15);
    EXPECT_EQ(ParseHexDigit('G'), -1);
}

}  // namespace
}  // namespace ZkTorvane
