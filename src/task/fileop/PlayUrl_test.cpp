/*
 * Compares whole URLs from BuildPlayUrl for names with one dot, several dots, no dot, reserved
 * characters and non-ASCII letters, all at port 5000.
 */
#include "task/fileop/PlayUrl.h"

#include <gtest/gtest.h>

namespace ZkTorvane {
namespace {

TEST(PlayUrlTest, LoopbackPortTokenAndEncodedExtension) {
    struct Case {
        uint64_t playId;
        uint32_t fileIndex;
        std::u16string name;
        std::u16string url;
    } cases[] = {
        // base64("7&0") is "NyYw".
        {7, 0, u"movie.mkv", u"http://127.0.0.1:5000/NyYw.mkv"},
        {7, 0, u"movie", u"http://127.0.0.1:5000/NyYw."},
        {7, 0, u"a.b.MP4", u"http://127.0.0.1:5000/NyYw.MP4"},
        // base64("12&3") is "MTImMw==".
        {12, 3, u"x.m?q#f/y", u"http://127.0.0.1:5000/MTImMw==.m%3Fq%23f%2Fy"},
        {7, 0, u"clip.\u00e9t\u00e9", u"http://127.0.0.1:5000/NyYw.%C3%A9t%C3%A9"},
    };
    // A name without a dot still gets the final ".", and "a.b.MP4" keeps only "MP4" with its case
    // unchanged.
    for (const Case& c : cases) {
        // Narrowing the name may garble non-ASCII letters, which matters little because the text
        // only labels a failure.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(BuildPlayUrl(5000, c.playId, c.fileIndex, c.name), c.url);
    }
}

}  // namespace
}  // namespace ZkTorvane
