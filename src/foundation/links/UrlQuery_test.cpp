/*
 * Feeds the parser URLs whose "fid" is built from known parts, and checks the decoded identity,
 * the refusals and the srcid flag. Fid produces the encoded value in any length, so the same
 * helper serves valid and wrongly sized cases.
 */
#include "foundation/links/UrlQuery.h"

#include <gtest/gtest.h>

#include "foundation/Conversions.h"
#include "foundation/crypto/Base64.h"

namespace ZkTorvane {
namespace {

// CID and GCID use different fill bytes, and the bytes of kSize all differ, so swapped fields or a
// wrong byte order would show.
const std::string kCid(20, '\x11');
const std::string kGcid(20, '\x22');
const uint64_t kSize = 0x0102030405060708ull;

std::u16string Fid(size_t bytes = CUrlQueryParser::kFidSize) {
    std::string raw = kCid;
    // Lowest byte first, matching the order in which Parse puts the size together.
    for (int i = 0; i < 8; ++i) raw.push_back(static_cast<char>(kSize >> (8 * i) & 0xFF));
    raw += kGcid;
    // Cuts the GCID short or appends 0x33 bytes when a length other than 48 is asked for.
    raw.resize(bytes, '\x33');
    std::string text;
    EXPECT_TRUE(zk::win32::Base64EncodeString(raw, &text));
    return zk::win32::AnsiToWide(text);
}

TEST(UrlQueryParserTest, ValidFidFillsTheIdentity) {
    // The upper-case key shows that case is ignored, and the unknown "x" must neither count nor
    // disturb the rest.
    CUrlQueryParser parser(u"http://h/f.zip?fid=" + Fid() + u"&SRCID=4&reduce_cdn=7&x=1");
    ASSERT_TRUE(parser.Parse());
    EXPECT_EQ(parser.GetCid(), kCid);
    EXPECT_EQ(parser.GetGcid(), kGcid);
    EXPECT_EQ(parser.GetFileSize(), kSize);
    EXPECT_EQ(parser.GetSrcid(), 4);
    EXPECT_EQ(parser.GetReduceCdn(), 7);
    EXPECT_EQ(parser.GetSrcid4Flag(), 1);
}

TEST(UrlQueryParserTest, RefusedQueries) {
    struct Case {
        const char* what;
        std::u16string url;
    } cases[] = {
        {"empty", u""},
        {"no query", u"http://h/f.zip"},
        {"fid alone", u"http://h/f.zip?fid=" + Fid()},
        {"45 bytes", u"http://h/f.zip?fid=" + Fid(45) + u"&srcid=1"},
        {"51 bytes", u"http://h/f.zip?fid=" + Fid(51) + u"&srcid=1"},
        // Padding "=" splits the pair into more than two parts.
        {"47 bytes, padded", u"http://h/f.zip?fid=" + Fid(47) + u"&srcid=1"},
        {"49 bytes, padded", u"http://h/f.zip?fid=" + Fid(49) + u"&srcid=1"},
        {"empty fid", u"http://h/f.zip?fid=&srcid=1&dt=0"},
        {"no fid", u"http://h/f.zip?srcid=1&dt=0"},
        {"three parts do not count", u"http://h/f.zip?fid=" + Fid() + u"&srcid=1=2"},
        {"invalid base64", u"http://h/f.zip?fid=ab cd&srcid=1"},
    };
    // 45 and 51 are multiples of three, so their base64 has no padding and they fail on the
    // decoded size. 47 and 49 bytes end in "=" and "==", so the pair is dropped before any
    // decoding.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUrlQueryParser parser(c.url);
        EXPECT_FALSE(parser.Parse());
        EXPECT_TRUE(parser.GetCid().empty());
        EXPECT_TRUE(parser.GetGcid().empty());
        EXPECT_EQ(parser.GetFileSize(), 0u);
    }
}

TEST(UrlQueryParserTest, FlagNeedsSrcidFourAndNoDt) {
    struct Case {
        const char16_t* extra;
        uint8_t flag;
        int32_t srcid;
    } cases[] = {{u"&srcid=4&dt=1", 0, 4},
                 {u"&srcid=4&dt=0", 1, 4},
                 {u"&srcid=3", 0, 3},
                 {u"&srcid=1&srcid=4", 1, 4},
                 {u"&srcid=99999999999", 0, 2147483647},
                 {u"&srcid= -5x", 0, -5}};
    // A repeated srcid takes its last value, an oversized one stops at 2147483647, and " -5x"
    // reads as -5.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extra, c.extra + std::char_traits<char16_t>::length(c.extra)));
        // The doubled "?" leaves an empty piece that is dropped, so the query is still the second
        // one.
        CUrlQueryParser parser(u"http://h/f.zip??fid=" + Fid() + c.extra);
        ASSERT_TRUE(parser.Parse());
        EXPECT_EQ(parser.GetSrcid4Flag(), c.flag);
        EXPECT_EQ(parser.GetSrcid(), c.srcid);
    }
}

}  // namespace
}  // namespace ZkTorvane
