/*
 * Pins down the difference between a path, which is split at separators, and a name, where they
 * are replaced.
 */
#include "family/bt/torrent/TorrentNames.h"

#include <gtest/gtest.h>

namespace ZkTorvane {
namespace {

// The control character case is two literals so that the hex escape stops before 'b'.
TEST(TorrentNamesTest, PathsStayInsideTheirFolder) {
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"a/b", u"a/b"},
        {u"../x", u"x"},
        {u"a/../../b", u"a/b"},
        {u"/etc/passwd", u"etc/passwd"},
        {u"C:\\Windows\\x", u"Windows/x"},
        {u"a//./b/", u"a/b"},
        {u"..", u""},
        {std::u16string(u"a\x01"
                        u"b/c:d",
                        7),
         u"a_b/c_d"},
    };
    for (const auto& c : cases) EXPECT_EQ(SanitizeTorrentPath(c.in), c.out);
}

// "../x" keeps its dots because only a whole name of "." or ".." is emptied.
TEST(TorrentNamesTest, ANameIsOneComponent) {
    EXPECT_EQ(SanitizeTorrentComponent(u"../x"), u".._x");
    EXPECT_EQ(SanitizeTorrentComponent(u"a\\b"), u"a_b");
    EXPECT_EQ(SanitizeTorrentComponent(u".."), u"");
    EXPECT_EQ(SanitizeTorrentComponent(u"."), u"");
    EXPECT_EQ(SanitizeTorrentComponent(u"Thumbs.db"), u"Thumbs.db");
}

}  // namespace
}  // namespace ZkTorvane
