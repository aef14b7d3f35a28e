/*
 * Runs FileWriter against real files, links, folders and a FIFO in a temporary folder. The fixture
 * plants the names, each test tries to create or replace some of them, and the contents are then
 * read back by path to show which files changed. Refusals are checked in two ways: by the last
 * error, and by the files that must have stayed as they were.
 */
#include "platform/file/FileWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "platform/file/FileDescriptor.h"
#include "platform/file/RegularFile.h"
#include "platform/text/Text.h"
#include "testing/TempDir.h"

namespace os {
namespace {

// A file that cannot be read gives a marker text, so a comparison fails with a readable message
// instead of using an empty optional.
std::string Contents(const std::u16string& path) {
    return ReadRegularFile(path, 1 << 20).value_or("<unreadable>");
}

// Fills a new folder before each test with two regular files, a folder, a link to a file, a link
// to nothing and a FIFO.
class FileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteFile(victim, "victim"));
        ASSERT_TRUE(WriteFile(existing, "existing"));
        ASSERT_TRUE(CreateDirectory(dir.File(u"folder")));
        ASSERT_EQ(::symlink(ToUtf8(victim).c_str(), ToUtf8(dir.File(u"link")).c_str()), 0);
        // The target is never made here, so if absent exists later, a writer has followed the
        // link.
        ASSERT_EQ(
            ::symlink(ToUtf8(dir.File(u"absent")).c_str(), ToUtf8(dir.File(u"dangling")).c_str()),
            0);
        ASSERT_EQ(::mkfifo(ToUtf8(dir.File(u"fifo")).c_str(), 0600), 0);
    }

    // Declared before the two paths because their initialisers call dir.File, and members are
    // built in the order of declaration.
    zk::testing::TempDir dir;
    const std::u16string victim = dir.File(u"victim");
    const std::u16string existing = dir.File(u"existing");
};

// A name planted beforehand, whatever it is, never receives the bytes nor makes
// the writer follow it; a FIFO fails at once instead of blocking.
TEST_F(FileWriterTest, TakenNamesAreRefusedWithoutFollowingLinks) {
    // The pair of existing and kReplace is left out, since that is the one replacement this mode
    // allows; a later test covers it.
    struct Case {
        const char16_t* name;
        FileWriter::Mode mode;
    } const cases[] = {
        {u"existing", FileWriter::Mode::kCreateNew}, {u"folder", FileWriter::Mode::kCreateNew},
        {u"link", FileWriter::Mode::kCreateNew},     {u"dangling", FileWriter::Mode::kCreateNew},
        {u"fifo", FileWriter::Mode::kCreateNew},     {u"folder", FileWriter::Mode::kReplace},
        {u"link", FileWriter::Mode::kReplace},       {u"dangling", FileWriter::Mode::kReplace},
        {u"fifo", FileWriter::Mode::kReplace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name) + (c.mode == FileWriter::Mode::kReplace ? " replace" : ""));
        FileWriter writer;
        // Cleared so that the error checked below must come from this call and not from the case
        // before it.
        SetLastError(0);
        EXPECT_FALSE(writer.Create(dir.File(c.name), c.mode));
        EXPECT_EQ(GetLastError(), kErrorFileExists);
        // After a failed Create there is no file to discard; had this deleted anything, the check
        // of existing after the loop would show it.
        writer.Discard();
    }
    EXPECT_EQ(Contents(victim), "victim");
    EXPECT_EQ(Contents(existing), "existing");
    EXPECT_FALSE(FileExists(dir.File(u"absent")));
    EXPECT_TRUE(DirectoryExists(dir.File(u"folder")));
}

TEST_F(FileWriterTest, WritesKeepOrDiscardTheFileItMade) {
    FileWriter writer;
    ASSERT_TRUE(writer.Create(dir.File(u"new"), FileWriter::Mode::kCreateNew));
    ASSERT_TRUE(writer.Write("ab", 2));
    ASSERT_TRUE(writer.Write("cd", 2));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(Contents(dir.File(u"new")), "abcd");

    ASSERT_TRUE(writer.Create(existing, FileWriter::Mode::kReplace));
    ASSERT_TRUE(writer.Write("x", 1));
    EXPECT_TRUE(writer.Close());
    // Shows that the old bytes were cut off before writing: without that, the file would read
    // "xxisting".
    EXPECT_EQ(Contents(existing), "x");

    ASSERT_TRUE(writer.Create(dir.File(u"partial"), FileWriter::Mode::kCreateNew));
    ASSERT_TRUE(writer.Write("half", 4));
    writer.Discard();
    EXPECT_FALSE(FileExists(dir.File(u"partial")));
    // Discard after a failed Create removes nothing, not even the last file made.
    EXPECT_FALSE(writer.Create(dir.File(u"new"), FileWriter::Mode::kCreateNew));
    writer.Discard();
    EXPECT_EQ(Contents(dir.File(u"new")), "abcd");
}

// In an open folder: a file of one's own is rewritten only while it is that
// very file with one link; a rename there never replaces.
TEST_F(FileWriterTest, InAnOpenFolderOnlyTheOwnFileIsReplaced) {
    const FileDescriptor folder(::open(ToUtf8(dir.path()).c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(folder.valid());
    // A hard link gives victim a link count of 2, so kReplaceOwn must refuse the name second even
    // when no id is given.
    ASSERT_EQ(::link(ToUtf8(victim).c_str(), ToUtf8(dir.File(u"second")).c_str()), 0);
    const std::optional<FileStatus> own = StatAt(folder.get(), u"existing");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->kind, FileStatus::Kind::kRegular);
    EXPECT_EQ(StatAt(folder.get(), u"link")->kind, FileStatus::Kind::kLink);
    // The first and last cases use the same name and differ only in the id: inode + 1 is not the
    // file's own, so only the last may replace it.
    struct Case {
        const char16_t* name;
        std::optional<FileId> own;
        bool replaced;
    } const cases[] = {
        {u"existing", FileId{own->id.device, own->id.inode + 1}, false},
        {u"second", std::nullopt, false},
        {u"link", std::nullopt, false},
        {u"existing", own->id, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        FileWriter writer;
        SetLastError(0);
        EXPECT_EQ(writer.CreateAt(folder.get(), c.name, FileWriter::Mode::kReplaceOwn, c.own),
                  c.replaced);
        if (!c.replaced) {
            EXPECT_EQ(GetLastError(), kErrorFileExists);
            continue;
        }
        // The file is truncated in place and not made anew, so it keeps its id and Made is false.
        EXPECT_EQ(writer.Id(), own->id);
        EXPECT_FALSE(writer.Made());
        ASSERT_TRUE(writer.Write("new", 3));
        EXPECT_TRUE(writer.Close());
    }
    EXPECT_EQ(Contents(existing), "new");
    EXPECT_EQ(Contents(victim), "victim");

    // The refused rename must leave existing where it is, since the next rename starts from it.
    EXPECT_FALSE(RenameNoReplaceAt(folder.get(), u"existing", u"victim"));
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    EXPECT_TRUE(RenameNoReplaceAt(folder.get(), u"existing", u"moved"));
    EXPECT_EQ(Contents(dir.File(u"moved")), "new");
}

TEST_F(FileWriterTest, MissingFolderIsNotAnExistingName) {
    FileWriter writer;
    // The missing folder shows up as ENOENT from openat and must not be reported as a taken name.
    // The empty name below is refused earlier, before any system call, with an error of its own.
    EXPECT_FALSE(writer.Create(dir.File(u"none/file"), FileWriter::Mode::kCreateNew));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    EXPECT_FALSE(writer.Create(u"", FileWriter::Mode::kCreateNew));
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

}  // namespace
}  // namespace os
