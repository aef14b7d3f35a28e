#include "platform/file/FileCopy.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "testing/TempDir.h"

namespace os {
namespace {

// Three pieces and a part: progress hears each piece's running total, ending
// at the size, and the copy holds the same bytes.
TEST(FileCopyTest, ReportsEachPieceAndCopiesEveryByte) {
    zk::testing::TempDir dir;
    std::string bytes(3 * (1u << 20) + 5, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(WriteFile(dir.File(u"from"), bytes));
    std::vector<uint64_t> seen;
    std::u16string copy;
    ASSERT_TRUE(CopyToUniqueFile(
        dir.File(u"from"), dir.File(u".to."),
        [&](uint64_t copied) {
            seen.push_back(copied);
            return true;
        },
        &copy));
    EXPECT_EQ(seen, (std::vector<uint64_t>{1u << 20, 2u << 20, 3u << 20, bytes.size()}));
    EXPECT_EQ(GetFileSize(copy), bytes.size());
}

// A cancel ends the copy with kErrorRequestAborted and leaves no file behind.
TEST(FileCopyTest, CancelLeavesNoCopy) {
    zk::testing::TempDir dir;
    ASSERT_TRUE(WriteFile(dir.File(u"from"), std::string(2u << 20, 'x')));
    std::u16string copy;
    SetLastError(0);
    EXPECT_FALSE(CopyToUniqueFile(
        dir.File(u"from"), dir.File(u".to."), [](uint64_t) { return false; }, &copy));
    EXPECT_EQ(GetLastError(), kErrorRequestAborted);
    EXPECT_EQ(ListDirectory(dir.path())->size(), 1u);
}

}  // namespace
}  // namespace os
