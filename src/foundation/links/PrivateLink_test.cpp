/*
 * Exercises private links from both ends: URLs are wrapped and parsed back, and hand-written links
 * cover escapes, decoration and refusals. Output strings are often filled with "stale" beforehand,
 * so a function that leaves its output alone fails the comparison. The replacer and the percent
 * decoder are also tested directly.
 */
#include "foundation/links/PrivateLink.h"

#include <gtest/gtest.h>

#include "foundation/PathUtil.h"
#include "platform/base/LastError.h"

namespace zk::win32 {
namespace {

std::string Parse(const char* link) {
    std::string out = "stale";
    ParsePrivateLink(&out, link);
    return out;
}

TEST(PrivateLinkTest, MadeLinksParseBack) {
    // The third URL has bytes above 127, and its encoding contains both "+" and "/"; "x" makes the
    // shortest payload, five bytes with its markers.
    for (const char* url : {"http://a.b/c.zip", "ftp://h/f", "http://x/\x80\xfc.zip", "x"}) {
        SCOPED_TRACE(url);
        std::string link;
        MakePrivateLink(&link, url);
        EXPECT_TRUE(IsPrivateLink(link.c_str()));
        EXPECT_EQ(Parse(link.c_str()), url);
    }
    std::string link;
    MakePrivateLink(&link, "http://a.b/c.zip");
    // Pins the exact text: 16 URL bytes and 4 marker bytes make 20, which encode to 28 characters
    // with one "=".
    EXPECT_EQ(link, "valdrun://QUFodHRwOi8vYS5iL2MuemlwWlo=");
}

TEST(PrivateLinkTest, ParsesEscapedAndDecoratedForms) {
    struct Case {
        const char* what;
        const char* link;
        const char* url;
    } cases[] = {
        {"escaped + / and padding, any case, trailing /",
         "valdrun://QUFodHRwOi8veC%2bA%2FC56aXBaWg%3D%3d/", "http://x/\x80\xfc.zip"},
        {"plain + / and padding",
         "valdrun://QUFodHRwOi8veC+A/C56aXBaWg==", "http://x/\x80\xfc.zip"},
        {"prefix in capitals", "VALDRUN://QUFmdHA6Ly9oL2ZaWg==", "ftp://h/f"},
        {"printable escape decoded", "valdrun://QUFodHRwOi8veC8lNDFiWlo=", "http://x/Ab"},
        {"unprintable escape kept", "valdrun://QUFodHRwOi8veC8lMEFiWlo=", "http://x/%0Ab"},
        {"stray byte after the marker", "valdrun://QUFodHRwOi8veC95Wloh", "http://x/y"},
        {"no closing marker: returned as it is", "valdrun://QUFodHRwOi8veC95", "http://x/y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Parse(c.link), c.url);
    }
}

TEST(PrivateLinkTest, RefusesWhatIsNoPrivateLink) {
    // "QQ==" passes the prefix test and decodes to a single "A", too short for the opening marker.
    const char* cases[] = {
        nullptr,
        "",
        "valdrun://",                       // the prefix alone
        "http://QUFodHRwOi8veC95",          // another scheme
        "valdrun://QkJodHRwOi8veC95Wlo=",   // no "AA"
        "valdrun://QUFod HRwOi8veC95Wlo=",  // invalid base64
        "valdrun://QQ==",                   // one byte
        "valdrun://%3D%3D",                 // decodes to nothing
    };
    for (const char* link : cases) {
        SCOPED_TRACE(link ? link : "(null)");
        EXPECT_EQ(Parse(link), "");
    }
    EXPECT_FALSE(IsPrivateLink("valdrun://"));
    // The body is not decoded by this test, so a lone "x" after the prefix is enough.
    EXPECT_TRUE(IsPrivateLink("ValdRun://x"));
}

TEST(PrivateLinkTest, EmptyUrlMakesNothingAndSetsTheLastError) {
    std::string link = "stale";
    // Zeroed first, so the code checked below must come from the empty-URL call.
    os::SetLastError(0);
    MakePrivateLink(&link, "");
    EXPECT_EQ(link, "");
    EXPECT_EQ(os::GetLastError(), kBadPathArgument);
    MakePrivateLink(&link, nullptr);
    EXPECT_EQ(link, "");
    std::u16string wide = u"stale";
    MakePrivateLinkWide(&wide, nullptr);
    EXPECT_EQ(wide, u"");
}

TEST(PrivateLinkTest, WideFormsConvertThroughTheAnsiCodePage) {
    // These bytes travel inside the base64 text, so the wide link is plain ASCII and the result
    // does not hinge on the machine's code page.
    const char kGbkUrl[] = "http://x/\xD6\xD0\xCE\xC4.zip";  // 中文 in code page 936
    std::u16string wide;
    MakePrivateLinkWide(&wide, kGbkUrl);
    ASSERT_FALSE(wide.empty());
    std::string url;
    ParsePrivateLinkWide(&url, wide.c_str());
    EXPECT_EQ(url, kGbkUrl);
    url = "stale";
    ParsePrivateLinkWide(&url, nullptr);
    EXPECT_EQ(url, "");
}

TEST(PrivateLinkTest, ReplaceAllAndPercentDecoding) {
    struct Replace {
        const char* text;
        const char* pattern;
        const char* replacement;
        bool ignoreCase;
        const char* expected;
    } replaces[] = {
        {"a%2bb%2Bc", "%2B", "+", true, "a+b+c"}, {"a%2bb%2Bc", "%2B", "+", false, "a%2bb+c"},
        {"aaa", "aa", "b", false, "ba"},  // resumes after each replacement
        {"abc", "", "x", false, "abc"},           {nullptr, "a", "b", false, ""},
        {"abc", nullptr, "b", false, ""},
    };
    for (const Replace& r : replaces) {
        SCOPED_TRACE(r.text ? r.text : "(null)");
        std::string out = "stale";
        ReplaceAll(&out, r.text, r.pattern, r.replacement, r.ignoreCase);
        EXPECT_EQ(out, r.expected);
    }
    // Codes 32 ("%20") and 126 ("%7e") are the ends of the printable range; 127 and 31 lie just
    // outside and stay escaped. In "%%41" the first "%" lacks two digits after it and is copied,
    // then the second one decodes.
    struct Decode {
        const char* in;
        const char* out;
    } decodes[] = {{"%41%7e%7E", "A~~"}, {"%20", " "},   {"%7F%1f", "%7F%1f"},
                   {"%zz%4", "%zz%4"},   {"ab%", "ab%"}, {"%%41", "%A"}};
    for (const Decode& d : decodes) {
        SCOPED_TRACE(d.in);
        EXPECT_EQ(PercentDecodePrintable(d.in), d.out);
    }
}

}  // namespace
}  // namespace zk::win32
