/*
 * Exercises the path checks a removal relies on: first the pure string rules for canonical form,
 * relative names and containment, then the link rules, which need real folders and symbolic links
 * on disk. A refusal shows as an empty optional or false, and nothing is deleted. The link tests
 * use two temporary folders, one as the base and one as the place outside it that a link points
 * to.
 */
#include "task/remove/RemovalPath.h"

#include <gtest/gtest.h>

#include "platform/file/File.h"
#include "platform/file/SymbolicLink.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// The NUL case passes its length, 4, because the literal would otherwise end at "/a" and test
// nothing new. The last input is one slash plus kMaxRemovalPathLength letters, so it is one
// character over that length.
TEST(RemovalPathTest, CanonicalFormRefusesRelativeParentAndOverlong) {
    struct Case {
        std::u16string in;
        std::optional<std::u16string> out;
    } cases[] = {
        {u"/a//b/./c/", u"/a/b/c"},
        {u"/a\\b", u"/a/b"},
        {u"/", u"/"},
        {u"a/b", std::nullopt},
        {u"", std::nullopt},
        {u"/a/../b", std::nullopt},
        {std::u16string(u"/a\0b", 4), std::nullopt},
        {u"/" + std::u16string(kMaxRemovalPathLength, u'x'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
        EXPECT_EQ(CanonicalRemovalPath(c.in), c.out);
    }
}

TEST(RemovalPathTest, RelativeNamesMayNotClimbOrStartAtRoot) {
    EXPECT_TRUE(IsSafeRelativeName(u"a/b.txt"));
    // Leading dots alone do not climb; a component has to be exactly ".." to be refused.
    EXPECT_TRUE(IsSafeRelativeName(u"..a"));
    EXPECT_FALSE(IsSafeRelativeName(u""));
    EXPECT_FALSE(IsSafeRelativeName(u".."));
    EXPECT_FALSE(IsSafeRelativeName(u"a/../../etc"));
    EXPECT_FALSE(IsSafeRelativeName(u"/etc/passwd"));
    EXPECT_FALSE(IsSafeRelativeName(u"\\etc"));
}

TEST(RemovalPathTest, InsideOnlyStrictlyBelowTheFolder) {
    EXPECT_EQ(PathInsideFolder(u"/d/save/", u"/d/save/x/y"), std::u16string(u"/d/save/x/y"));
    EXPECT_FALSE(PathInsideFolder(u"/d/save", u"/d/save"));
    // "/d/saveother" shares the text prefix "/d/save", so a comparison that ignored the separator
    // would accept it.
    EXPECT_FALSE(PathInsideFolder(u"/d/save", u"/d/saveother/x"));
    EXPECT_FALSE(PathInsideFolder(u"/d/save", u"/d/save/../x"));
    EXPECT_FALSE(PathInsideFolder(u"save", u"save/x"));
}

TEST(RemovalPathTest, LinkedFolderBelowTheBaseIsRefused) {
    zk::testing::TempDir dir;
    zk::testing::TempDir outside;
    ASSERT_TRUE(os::CreateDirectory(dir.File(u"real")));
    ASSERT_TRUE(os::CreateSymbolicLink(outside.path(), dir.File(u"link")));
    EXPECT_TRUE(PathInsideFolder(dir.path(), dir.File(u"real/f")));
    // By its text the path lies in the base, but "link" leads to the other folder, so a string
    // check alone would let the file there be reached.
    EXPECT_FALSE(PathInsideFolder(dir.path(), dir.File(u"link/f")));
    // The last component may be a link: deleting it removes the link only.
    EXPECT_TRUE(PathInsideFolder(dir.path(), dir.File(u"link")));
}

TEST(RemovalPathTest, TargetsAreCheckedFromTheirRootDown) {
    zk::testing::TempDir dir;
    zk::testing::TempDir outside;
    ASSERT_TRUE(os::CreateDirectory(dir.File(u"T")));
    ASSERT_TRUE(os::CreateSymbolicLink(outside.path(), dir.File(u"L")));
    const std::u16string root = dir.path();
    // The trailing slash given with the root is gone from the answer, and the rest comes back
    // relative to it as "T/a".
    EXPECT_EQ(TargetInsideFolder(root + u"/", dir.File(u"T"), dir.File(u"T/a")),
              (RemovalTarget{root, u"T/a"}));
    // The folder itself a link: refused although the file lies directly in it.
    EXPECT_FALSE(TargetInsideFolder(root, dir.File(u"L"), dir.File(u"L/a")));
    EXPECT_FALSE(TargetInsideFolder(dir.File(u"T"), root, dir.File(u"T/a")))
        << "a folder above the root";
    EXPECT_FALSE(TargetInsideFolder(root, dir.File(u"T"), dir.File(u"U/a")));
}

}  // namespace
}  // namespace ZkTorvane
