/*
 * Checks the stored form of URLs, the scheme test behind the refresh choice and the plain rtsp
 * prefix test. The cases run through tables, with each URL traced so that a failure names its row.
 */
#include "family/p2sp/P2spUrl.h"

#include <gtest/gtest.h>

#include "engine/DownloadInterface.h"
#include "foundation/links/PrivateLink.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

TEST(P2spUrlTest, ATrailingRunOfSeparatorsBecomesOneSlash) {
    struct Case {
        std::u16string_view url, stored;
    } cases[] = {
        {u"http://h/a", u"http://h/a"},
        {u"http://h/a/", u"http://h/a/"},
        {u"http://h/a/\\//", u"http://h/a/"},
        {u"http://h/a\\", u"http://h/a/"},
        {u"", u""},
        {u"\\\\", u"/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.url));
        EXPECT_EQ(NormalizeP2spUrl(c.url), c.stored);
    }
}

TEST(P2spUrlTest, StreamingSchemesAndVodUrlsTakeTheSecondQuery) {
    // The table's last row is a private link, and decoding one asks the engine, so the engine has
    // to be loaded first.
    ASSERT_TRUE(CDownloadInterface::Load());
    std::string link;
    // The upper-case scheme inside the link shows that lowering happens after decoding.
    zk::win32::MakePrivateLink(&link, "RTSP://h/live");
    struct Case {
        std::u16string url;
        int skips;
    } cases[] = {
        {u"RTSP://h/a", 0},
        {u"rtspt://h/a", 0},
        {u"mms://h/a", 0},
        {u"Mmst://h/a", 0},
        {u"sftp://h/a", 0},
        {u"http://h/movie.zvod", 0},
        {u"http://h/movie.ZV?x=1", 0},
        {u"http://h/a.bin", 1},
        {u"ftp://h/a", 1},
        {u"rtspx://h/a", 1},
        {u"no scheme", 1},
        {os::FromUtf8(link), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.url));
        EXPECT_EQ(UrlSkipsBlockRefresh(c.url), c.skips);
    }
    EXPECT_TRUE(IsRtspUrl(u"rTsP://x"));
    // Three characters are too short for the prefix, so the length check answers before any
    // comparison.
    EXPECT_FALSE(IsRtspUrl(u"rts"));
}

}  // namespace
}  // namespace ZkTorvane
