#include "family/url/ValdrunLink.h"

#include <gtest/gtest.h>

#include "engine/DownloadInterface.h"
#include "foundation/links/PrivateLink.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

std::u16string LinkOf(const std::string& urlBytes) {
    std::string link;
    zk::win32::MakePrivateLink(&link, urlBytes.c_str());
    return os::FromUtf8(link);
}

TEST(ValdrunLinkTest, DecodesWithTheCodePageTheEngineDetects) {
    ASSERT_TRUE(CDownloadInterface::Load());
    struct Case {
        std::string bytes;
        uint32_t codePage;
        std::u16string url;
    } cases[] = {
        {os::ToUtf8(u"http://h/\u6587\u4EF6.zv"), 65001, u"http://h/\u6587\u4EF6.zv"},
        {*os::ToCodePage(936, u"http://h/\u6587\u4EF6"), 936, u"http://h/\u6587\u4EF6"},
        {"http://h/a", 936, u"http://h/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        std::u16string text;
        uint32_t codePage = 0;
        ASSERT_EQ(DecodeValdrunPrivateUrl(LinkOf(c.bytes).c_str(), &text, &codePage), S_OK);
        EXPECT_EQ(codePage, c.codePage);
        EXPECT_EQ(text, c.url);
    }
    std::u16string text = u"old";
    uint32_t codePage = 0;
    EXPECT_EQ(DecodeValdrunPrivateUrl(u"http://h/a", &text, &codePage), E_INVALIDARG);
    EXPECT_EQ(text, u"");
    EXPECT_EQ(codePage, 0xFFFFFFFFu);
    EXPECT_EQ(DecodeValdrunPrivateUrl(nullptr, &text, &codePage), E_INVALIDARG);
}

TEST(ValdrunLinkTest, RecognisesLinksAndVodUrls) {
    ASSERT_TRUE(CDownloadInterface::Load());
    EXPECT_EQ(IsValdrunPrivateUrlString(u"VALDRUN://abc"), 1);
    EXPECT_EQ(IsValdrunPrivateUrlString(u"http://valdrun://"), 0);
    EXPECT_EQ(IsValdrunPrivateUrlString(nullptr), 0);
    struct Case {
        std::u16string url;
        int vod;
    } cases[] = {
        {u"http://h/a.ZVOD", 1},      {u"http://h/a.zv?x=1", 1},
        {u"h/a.zv?x=1", 1},           {u"http://h/a.mp4", 0},
        {u"http://h/a.zvx", 0},       {LinkOf("http://h/b.zv"), 1},
        {LinkOf("http://h/b.rm"), 0}, {u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.url));
        EXPECT_EQ(IsVodUrl(c.url.c_str()), c.vod);
    }
}

}  // namespace
}  // namespace ZkTorvane
