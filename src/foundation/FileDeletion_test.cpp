/*
 * Runs the file and tree deletes on real temporary folders and checks both the answer and what is
 * left on disk. The link tests add a second folder outside the first, whose files show whether a
 * delete went through a link.
 */
#include "foundation/FileDeletion.h"

#include <gtest/gtest.h>

#include "platform/file/File.h"
#include "platform/file/SymbolicLink.h"
#include "platform/text/Text.h"
#include "testing/TempDir.h"

namespace zk::win32 {
namespace {

TEST(FileDeletionTest, ModesDeleteOrOnlyReport) {
    zk::testing::TempDir dir;
    const std::u16string file = dir.File(u"f");
    struct Case {
        int mode;
        int answer;
        bool remains;
    } cases[] = {{0, 1, true}, {2, 0, true}, {4, 0, true}, {1, 1, false}, {3, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Written anew for each case, since an earlier mode may have deleted it.
        ASSERT_TRUE(os::WriteFile(file, "x"));
        EXPECT_EQ(c.answer, DeleteFileBelow(dir.path(), u"f", c.mode));
        EXPECT_EQ(c.remains, os::FileExists(file));
    }
    // A mode that only reports still answers 1 here, because the answer tells whether a file
    // remains, not whether one was deleted.
    EXPECT_EQ(1, DeleteFileBelow(dir.path(), u"missing", 2));
}

TEST(FileDeletionTest, TreeGoesWhenOnlyThumbsAndEmptyFoldersRemain) {
    zk::testing::TempDir dir;
    const std::u16string root = dir.File(u"task");
    ASSERT_TRUE(os::CreateDirectory(root));
    ASSERT_TRUE(os::CreateDirectory(root + u"/sub"));
    ASSERT_TRUE(os::WriteFile(root + u"/THUMBS.DB", "x"));
    ASSERT_TRUE(os::WriteFile(root + u"/sub/Thumbs.db", "x"));
    // The slashes at the end of both parts are deliberate: they must not change the result. The
    // two spellings of the file name check that case is ignored.
    EXPECT_EQ(1, DeleteDirectoryTree(dir.path() + u"/", u"task/", true));
    EXPECT_FALSE(os::DirectoryExists(root));
}

TEST(FileDeletionTest, OtherFileStopsTheWalkAndKeepsTheFolder) {
    zk::testing::TempDir dir;
    const std::u16string root = dir.File(u"task");
    ASSERT_TRUE(os::CreateDirectory(root));
    ASSERT_TRUE(os::WriteFile(root + u"/keep.txt", "x"));
    // The answer is 0 and the folder stays although removeFolder is set, because something below
    // it remains.
    EXPECT_EQ(0, DeleteDirectoryTree(dir.path(), u"task", true));
    EXPECT_TRUE(os::FileExists(root + u"/keep.txt"));
    // Without removeFolder an empty folder stays.
    ASSERT_TRUE(os::DeleteFile(root + u"/keep.txt"));
    EXPECT_EQ(1, DeleteDirectoryTree(dir.path(), u"task", false));
    EXPECT_TRUE(os::DirectoryExists(root));
}

// A subfolder that keeps a file does not stop the walk: its emptied siblings
// go, whatever order the folder lists them in.
TEST(FileDeletionTest, SubfolderThatKeepsAFileLeavesItsSiblingsGoing) {
    zk::testing::TempDir dir;
    const std::u16string root = dir.File(u"task");
    ASSERT_TRUE(os::CreateDirectory(root));
    // Sixteen siblings make it likely that some are listed after "keeps", so a walk that ended
    // there would leave folders behind.
    for (char16_t c = u'a'; c <= u'p'; ++c) {
        const std::u16string sub = root + u"/" + c;
        ASSERT_TRUE(os::CreateDirectory(sub));
        ASSERT_TRUE(os::WriteFile(sub + u"/Thumbs.db", "x"));
    }
    ASSERT_TRUE(os::CreateDirectory(root + u"/keeps"));
    ASSERT_TRUE(os::WriteFile(root + u"/keeps/file.bin", "x"));
    // Still 0, since the kept file holds its subfolder and with it the root, even though the
    // siblings went.
    EXPECT_EQ(0, DeleteDirectoryTree(dir.path(), u"task", true));
    EXPECT_TRUE(os::FileExists(root + u"/keeps/file.bin"));
    for (char16_t c = u'a'; c <= u'p'; ++c) EXPECT_FALSE(os::DirectoryExists(root + u"/" + c));
}

TEST(FileDeletionTest, LinkedFolderIsNotWalked) {
    zk::testing::TempDir dir;
    zk::testing::TempDir outside;
    // Named like a file the walk deletes, so following the link would remove it and fail the last
    // check.
    ASSERT_TRUE(os::WriteFile(outside.File(u"Thumbs.db"), "x"));
    const std::u16string root = dir.File(u"task");
    ASSERT_TRUE(os::CreateDirectory(root));
    ASSERT_TRUE(os::CreateSymbolicLink(outside.path(), root + u"/link"));
    // The same link gives two answers. Met as an entry during the walk it counts as a file that
    // stays, so 0; named in the relative path, as the folder itself or on the way to it, it is
    // refused.
    EXPECT_EQ(0, DeleteDirectoryTree(dir.path(), u"task", true));
    EXPECT_EQ(kDeleteRefused, DeleteDirectoryTree(dir.path(), u"task/link", true));
    EXPECT_EQ(kDeleteRefused, DeleteDirectoryTree(dir.path(), u"task/link/sub", true));
    EXPECT_TRUE(os::FileExists(outside.File(u"Thumbs.db")));
}

TEST(FileDeletionTest, DeletesBelowAFolderNeverPassThroughALink) {
    zk::testing::TempDir dir;
    zk::testing::TempDir outside;
    ASSERT_TRUE(os::WriteFile(outside.File(u"f"), "theirs"));
    ASSERT_TRUE(os::CreateDirectory(dir.File(u"real")));
    ASSERT_TRUE(os::CreateSymbolicLink(outside.path(), dir.File(u"real/link")));
    ASSERT_TRUE(os::CreateSymbolicLink(outside.File(u"f"), dir.File(u"real/f")));
    ASSERT_TRUE(os::WriteFile(dir.File(u"real/plain"), "x"));
    // A link on the way is refused even when nothing lies behind it, as with real/link/missing,
    // while a missing plain folder counts as gone. The ".." and empty paths are refused as
    // unusable.
    struct Case {
        const char16_t* relative;
        int answer;
    } cases[] = {
        {u"real/link/f", kDeleteRefused},
        {u"real/link/missing", kDeleteRefused},
        {u"../f", kDeleteRefused},
        {u"", kDeleteRefused},
        {u"real/missing/f", 1},
        // Nothing can lie below a plain file.
        {u"real/plain/f", 1},
        // A link as the last component goes itself.
        {u"real/f", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.relative));
        EXPECT_EQ(c.answer, DeleteFileBelow(dir.path(), c.relative, kDeleteFile));
        // Checked after every case, including real/f, where the link points at this very file.
        EXPECT_TRUE(os::FileExists(outside.File(u"f")));
    }
    // The link itself went, while the loop has shown that its target stayed.
    EXPECT_FALSE(os::IsSymbolicLink(dir.File(u"real/f")));
    // The tree delete treats a plain file on the way as the file delete does: the path counts as
    // gone, and the plain file is untouched.
    EXPECT_EQ(1, DeleteDirectoryTree(dir.path(), u"real/plain/sub", true));
    EXPECT_TRUE(os::FileExists(dir.File(u"real/plain")));
    // The folder given is opened as named; a link there is the caller's own choice.
    ASSERT_TRUE(os::WriteFile(outside.File(u"g"), "x"));
    // The link refused as part of a relative path above is followed here, because it belongs to
    // the folder argument.
    EXPECT_EQ(1, DeleteFileBelow(dir.File(u"real/link"), u"g", kDeleteFile));
    EXPECT_FALSE(os::FileExists(outside.File(u"g")));
}

}  // namespace
}  // namespace zk::win32
