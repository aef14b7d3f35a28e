/*
 * Checks the path helpers against real files in a temporary folder that is filled anew for each
 * test. One table puts the same paths through the file, folder and size functions, so their
 * answers must agree with each other. The remaining tests cover null and empty paths and the
 * creation of nested folders, including where a file stands in the way.
 */
#include "foundation/FileUtil.h"

#include <gtest/gtest.h>

#include "foundation/PathUtil.h"
#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "testing/TempDir.h"

namespace zk::win32 {
namespace {

// Spelled out as a number, so the tests pin the value the header promises.
constexpr uint64_t kNoSize = 0xFFFFFFFFFFFFFFFFull;

class FileUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(os::WriteFile(m_dir.File(u"five.bin"), "12345"));
        ASSERT_TRUE(os::WriteFile(m_dir.File(u"empty.bin"), ""));
        ASSERT_TRUE(os::CreateDirectory(m_dir.File(u"folder")));
    }
    std::u16string Path(const std::u16string& name) const { return m_dir.File(name); }

    zk::testing::TempDir m_dir;
};

TEST_F(FileUtilTest, FileAndFolderTests) {
    struct Case {
        std::u16string name;
        bool isFile;
        bool isFolder;
        uint64_t size;
    } const cases[] = {
        {u"five.bin", true, false, 5},
        {u"empty.bin", true, false, 0},
        {u"folder", false, true, kNoSize},
        {u"folder/", false, true, kNoSize},
        {u"missing.bin", false, false, kNoSize},
        {u"missing/five.bin", false, false, kNoSize},
        {u"five.bin/inside", false, false, kNoSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.name));
        const std::u16string path = Path(c.name);
        EXPECT_EQ(IsExistingFile(path.c_str()), c.isFile);
        EXPECT_EQ(FileExists(path.c_str()), c.isFile);
        EXPECT_EQ(IsExistingDirectory(path.c_str()), c.isFolder);
        // An empty file answers 0, which must stay distinct from kNoSize.
        EXPECT_EQ(GetFileSize64(path.c_str()), c.size);
    }
}

TEST_F(FileUtilTest, NullAndEmptyPathsAnswerFalseOrMinusOne) {
    for (const char16_t* path : {static_cast<const char16_t*>(nullptr), u""}) {
        SCOPED_TRACE(path ? "empty" : "null");
        EXPECT_FALSE(IsExistingFile(path));
        EXPECT_FALSE(FileExists(path));
        EXPECT_FALSE(CreateDirectoryTree(path));
        os::SetLastError(0);
        EXPECT_FALSE(IsExistingDirectory(path));
        EXPECT_EQ(os::GetLastError(), kBadPathArgument);
        // Cleared again, since the code left by IsExistingDirectory would otherwise satisfy the
        // check after GetFileSize64.
        os::SetLastError(0);
        EXPECT_EQ(GetFileSize64(path), kNoSize);
        EXPECT_EQ(os::GetLastError(), kBadPathArgument);
    }
}

TEST_F(FileUtilTest, CreateDirectoryTreeCreatesMissingLevels) {
    ASSERT_TRUE(os::CreateDirectory(Path(u"a")));
    ASSERT_TRUE(os::CreateDirectory(Path(u"a/x")));
    // Two levels are missing: creating z fails for want of y, the recursive call makes y inside
    // the existing x, then z succeeds.
    const std::u16string deep = Path(u"a/x/y/z");
    EXPECT_TRUE(CreateDirectoryTree(deep.c_str()));
    EXPECT_TRUE(os::DirectoryExists(Path(u"a/x/y")));
    EXPECT_TRUE(os::DirectoryExists(deep));
    EXPECT_TRUE(CreateDirectoryTree(deep.c_str()));  // already there

    // Both slashes are stripped first; otherwise the parent would be worked out from a path with
    // an empty last name.
    const std::u16string trailing = Path(u"b/c//");
    EXPECT_TRUE(CreateDirectoryTree(trailing.c_str()));
    EXPECT_TRUE(os::DirectoryExists(Path(u"b/c")));

    const std::u16string folder = Path(u"folder");
    EXPECT_TRUE(CreateDirectoryTree(folder.c_str()));
    // Stripping stops at one character, so the root stays "/" and is found to exist.
    EXPECT_TRUE(CreateDirectoryTree(u"/"));
}

TEST_F(FileUtilTest, CreateDirectoryTreeFailsUnderAFile) {
    const std::u16string underFile = Path(u"five.bin/sub/deeper");
    EXPECT_FALSE(CreateDirectoryTree(underFile.c_str()));
    const std::u16string asFile = Path(u"five.bin");
    // The name is taken by a file, so neither creating nor the final folder test succeeds, and the
    // file must survive.
    EXPECT_FALSE(CreateDirectoryTree(asFile.c_str()));
    EXPECT_TRUE(os::FileExists(asFile));
    EXPECT_EQ(GetFileSize64(asFile.c_str()), 5u);
}

}  // namespace
}  // namespace zk::win32
