#include "platform/ResourceUsage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/ChildProcess.h"

namespace os {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerHeap = true;
#elif defined(__has_feature)
constexpr bool kSanitizerHeap = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitizerHeap = false;
#endif

TEST(ResourceUsageTest, PeakGrowsWithTouchedMemory) {
    // In a child of its own, whose peak starts at what it has mapped now.
    ChildProcess child;
    ASSERT_TRUE(child.Start([](ChildProcess::Reporter& reporter) {
        const uint64_t before = PeakResidentBytes();
        constexpr size_t kSize = 64 << 20;
        auto block = std::make_unique<char[]>(kSize);
        std::memset(block.get(), 1, kSize);
        const uint64_t after = PeakResidentBytes();
        reporter.Write(&before, sizeof before);
        reporter.Write(&after, sizeof after);
        return block[kSize - 1] == 1 ? 0 : 1;
    }));
    uint64_t peaks[2] = {};
    ASSERT_EQ(child.Read(peaks, sizeof peaks), sizeof peaks);
    EXPECT_GT(peaks[0], 0u);
    EXPECT_GE(peaks[1], peaks[0] + (48u << 20));
}

TEST(ResourceUsageTest, ResidentGrowsWithTouchedMemory) {
    ChildProcess child;
    ASSERT_TRUE(child.Start([](ChildProcess::Reporter& reporter) {
        constexpr size_t kSize = 64 << 20;
        const uint64_t before = ResidentBytes();
        auto block = std::make_unique<char[]>(kSize);
        std::memset(block.get(), 1, kSize);
        const uint64_t figures[2] = {before, ResidentBytes()};
        return reporter.Write(figures, sizeof figures) && block[kSize - 1] == 1 ? 0 : 1;
    }));
    uint64_t figures[2] = {};
    ASSERT_EQ(child.Read(figures, sizeof figures), sizeof figures);
    EXPECT_GT(figures[0], 0u);
    EXPECT_GE(figures[1], figures[0] + (48u << 20));
}

// Small blocks come from the heap, not from mappings of their own, and a block
// still in use at the top keeps the allocator from giving back the freed ones
// below it by itself.
TEST(ResourceUsageTest, ReleaseFreeHeapGivesBackFreedBlocksBelowOnesInUse) {
    // A sanitizer's heap holds freed blocks in quarantine, apart from the allocator's.
    if (kSanitizerHeap) GTEST_SKIP() << "the sanitizer's heap";
    ChildProcess child;
    ASSERT_TRUE(child.Start([](ChildProcess::Reporter& reporter) {
        KeepFreedHeap(true);
        constexpr size_t kBlocks = 64 * 1024;
        constexpr size_t kBlockSize = 1024;
        auto blocks = std::make_unique<std::unique_ptr<char[]>[]>(kBlocks);
        for (size_t i = 0; i < kBlocks; ++i) {
            blocks[i] = std::make_unique<char[]>(kBlockSize);
            std::memset(blocks[i].get(), 1, kBlockSize);
        }
        for (size_t i = 0; i + 1 < kBlocks; ++i) blocks[i].reset();
        const uint64_t before = ResidentBytes();
        ReleaseFreeHeap();
        const uint64_t figures[2] = {before, ResidentBytes()};
        return reporter.Write(figures, sizeof figures) && blocks[kBlocks - 1][0] == 1 ? 0 : 1;
    }));
    uint64_t figures[2] = {};
    ASSERT_EQ(child.Read(figures, sizeof figures), sizeof figures);
    EXPECT_LE(figures[1] + (32u << 20), figures[0]);
}

}  // namespace
}  // namespace os
