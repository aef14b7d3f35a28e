#include "platform/ResourceUsage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/ChildProcess.h"

namespace os {
namespace {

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

}  // namespace
}  // namespace os
