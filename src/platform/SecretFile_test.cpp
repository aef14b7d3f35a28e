#include "platform/SecretFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/File.h"
#include "platform/LastError.h"
#include "platform/Text.h"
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
        EXPECT_FALSE(ReadSecretFile(path, 32, &bytes));
        EXPECT_EQ(GetLastError(), kErrorInvalidData);
        EXPECT_FALSE(ReadOrCreateSecretFile(path, 32, &bytes));
        EXPECT_EQ(GetLastError(), kErrorInvalidData);
        EXPECT_EQ(GetFileSize(path), content.size());
    }
}

}  // namespace
}  // namespace os
