/*
 * Checks the size bound and the refusal of anything but a regular file, each with its last error.
 */
#include "platform/file/RegularFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "platform/file/FileReader.h"
#include "platform/text/Text.h"
#include "testing/TempDir.h"

namespace os {
namespace {

TEST(RegularFileTest, ReadsARegularFileWithinItsBound) {
    zk::testing::TempDir dir;
    const std::u16string path = dir.path() + u"/a.bin";
    // The length 7 keeps the NUL and what follows it, so the read must not stop there.
    ASSERT_TRUE(WriteFile(path, std::string("abc\0def", 7)));
    EXPECT_EQ(ReadRegularFile(path, 7), std::string("abc\0def", 7));
    // The bound is inclusive: 7 bytes pass with 7, while 6 refuses the file instead of cutting it.
    EXPECT_EQ(ReadRegularFile(path, 6), std::nullopt);
    EXPECT_EQ(GetLastError(), kErrorNotEnoughMemory);
    EXPECT_EQ(ReadRegularFile(dir.path() + u"/missing", 100), std::nullopt);
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST(RegularFileTest, RefusesAFifoAndAFolderWithoutBlocking) {
    zk::testing::TempDir dir;
    const std::u16string fifo = dir.path() + u"/pipe";
    ASSERT_EQ(::mkfifo(ToUtf8(fifo).c_str(), 0600), 0);
    // Without a writer, a blocking open of the FIFO would never return.
    EXPECT_EQ(ReadRegularFile(fifo, 100), std::nullopt);
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    // A folder can be opened for reading, so it is the check on the open descriptor that refuses
    // it.
    EXPECT_EQ(ReadRegularFile(dir.path(), 100), std::nullopt);
    FileReader reader;
    EXPECT_FALSE(reader.Open(fifo));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

}  // namespace
}  // namespace os
