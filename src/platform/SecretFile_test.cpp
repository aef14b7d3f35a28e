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
}

}  // namespace
}  // namespace os
