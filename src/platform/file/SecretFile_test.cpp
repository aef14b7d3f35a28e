#include "platform/file/SecretFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "testing/TempDir.h"

namespace os {
namespace {

TEST(SecretFileTest, CreatedOnceOwnerOnlyAndReadBackTheSame) {
    zk::testing::TempDir dir;
    const std::u16string path = dir.File(u"TaskDb.key");
    std::vector<uint8_t> created;
    ASSERT_TRUE(ReadOrCreateSecretFile(path, 32, &created));
    ASSERT_EQ(created.size(), 32u);
    struct stat st {};
    ASSERT_EQ(::stat(ToUtf8(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<uint8_t> read;
    ASSERT_TRUE(ReadOrCreateSecretFile(path, 32, &read));
    EXPECT_EQ(read, created);
    // A file of another size is not a key.
    EXPECT_FALSE(ReadOrCreateSecretFile(path, 16, &read));
    EXPECT_EQ(GetLastError(), kErrorInvalidData);
    EXPECT_TRUE(read.empty());
    // The key was renamed into place: nothing else is left in the folder.
    const auto entries = ListDirectory(dir.path());
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->size(), 1u);
}

// Reading never makes a file, and a file that is not a key (left empty by a
// crash, or cut short) is reported and never replaced.
TEST(SecretFileTest, AMissingOrWrongSizedFileIsReportedAndLeftAsItIs) {
    zk::testing::TempDir dir;
    const std::u16string path = dir.File(u"TaskDb.key");
    std::vector<uint8_t> bytes = {1};
    EXPECT_FALSE(ReadSecretFile(path, 32, &bytes));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(FileExists(path));
    for (const std::string& content : {std::string(), std::string("12345")}) {
        SCOPED_TRACE(content.size());
        ASSERT_TRUE(WriteFile(path, content));
        ASSERT_EQ(::chmod(ToUtf8(path).c_str(), 0600), 0);
        EXPECT_FALSE(ReadSecretFile(path, 32, &bytes));
        EXPECT_EQ(GetLastError(), kErrorInvalidData);
        EXPECT_FALSE(ReadOrCreateSecretFile(path, 32, &bytes));
        EXPECT_EQ(GetLastError(), kErrorInvalidData);
        EXPECT_EQ(GetFileSize(path), content.size());
    }
}

// A key file others may read, or another user owns, is refused and left as it is.
TEST(SecretFileTest, AKeyFileNotClosedToOthersIsRefused) {
    zk::testing::TempDir dir;
    const std::u16string path = dir.File(u"TaskDb.key");
    std::vector<uint8_t> key;
    ASSERT_TRUE(ReadOrCreateSecretFile(path, 32, &key));
    const std::string native = ToUtf8(path);
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;
        bool read;
    } cases[] = {
        {"owner only", 0600, false, true},      {"group readable", 0640, false, false},
        {"world readable", 0604, false, false}, {"world writable", 0602, false, false},
        {"another owner", 0600, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(native.c_str(), c.mode), 0);
        if (c.otherOwner) {
            // Only root can hand a file to another user.
            if (::geteuid() != 0) continue;
            ASSERT_EQ(::chown(native.c_str(), 4242, 4242), 0);
        }
        std::vector<uint8_t> bytes;
        EXPECT_EQ(ReadSecretFile(path, 32, &bytes), c.read);
        EXPECT_EQ(bytes.empty(), !c.read);
        if (!c.read) {
            EXPECT_EQ(GetLastError(), kErrorAccessDenied);
            EXPECT_FALSE(ReadOrCreateSecretFile(path, 32, &bytes));
            EXPECT_EQ(GetLastError(), kErrorAccessDenied);
        }
        ASSERT_EQ(::chown(native.c_str(), ::geteuid(), ::getegid()), 0);
    }
    std::vector<uint8_t> bytes;
    ASSERT_EQ(::chmod(native.c_str(), 0600), 0);
    ASSERT_TRUE(ReadSecretFile(path, 32, &bytes));
    EXPECT_EQ(bytes, key);
}

TEST(SecretFileTest, AFifoInTheKeysPlaceIsRefusedWithoutWaitingForAWriter) {
    zk::testing::TempDir dir;
    const std::u16string path = dir.File(u"TaskDb.key");
    ASSERT_EQ(::mkfifo(ToUtf8(path).c_str(), 0600), 0);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ReadSecretFile(path, 32, &bytes));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

// Temporaries a crash left beside the key are removed once they are old;
// anything else, and one another opener may still be making, stays.
TEST(SecretFileTest, StaleTemporariesBesideTheKeyAreRemoved) {
    zk::testing::TempDir dir;
    const std::u16string key = dir.File(u"TaskDb.key");
    const auto make = [&](const std::u16string& name, bool old) {
        ASSERT_TRUE(WriteFile(dir.File(name), "k"));
        if (!old) return;
        const timespec times[2] = {{1000, 0}, {1000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, ToUtf8(dir.File(name)).c_str(), times, 0), 0);
    };
    make(u"TaskDb.key", true);
    make(u"TaskDb.key.Ab3xY9", true);
    make(u"TaskDb.key.fresh1", false);
    make(u"TaskDb.key.toolong", true);
    make(u"TaskDb.key.ab-de1", true);
    make(u"Other.key.Ab3xY9", true);
    ASSERT_EQ(::symlink(ToUtf8(dir.File(u"Other.key.Ab3xY9")).c_str(),
                        ToUtf8(dir.File(u"TaskDb.key.LnK000")).c_str()),
              0);
    RemoveStaleSecretTemporaries(key);
    EXPECT_FALSE(FileExists(dir.File(u"TaskDb.key.Ab3xY9")));
    for (const char16_t* kept : {u"TaskDb.key", u"TaskDb.key.fresh1", u"TaskDb.key.toolong",
                                 u"TaskDb.key.ab-de1", u"Other.key.Ab3xY9"}) {
        EXPECT_TRUE(FileExists(dir.File(kept))) << ToUtf8(kept);
    }
    struct stat st {};
    EXPECT_EQ(::lstat(ToUtf8(dir.File(u"TaskDb.key.LnK000")).c_str(), &st), 0);
}

}  // namespace
}  // namespace os
