/*
 * Checks the mapping of stream blocks into the selected files' space against one fixed pair of
 * ranges, comparing both the kept blocks and the removed bytes per channel.
 */
#include "family/bt/file/BtFileChannels.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZkTorvane {
namespace {

TEST(BtFileChannelsTest, BlocksMoveIntoTheSelectedFilesSpace) {
    // Selected: [100, 200) and [300, 350), which follow each other at 0 and 100.
    const std::vector<TaskByteRange> ranges =
        JoinSelectedRanges(std::vector<TaskByteRange>{{100, 150}, {150, 200}, {300, 350}});
    ASSERT_EQ(ranges.size(), 2u) << "touching files are one range";
    const struct {
        const char* name;
        std::vector<ChannelBlock> blocks;
        std::vector<ChannelBlock> kept;
        std::array<uint64_t, kChannelCount> removed;
    } cases[] = {
        {"before, inside, after",
         {{0, 50, 0}, {120, 180, 1}, {400, 410, 2}},
         {{20, 80, 1}},
         {50, 0, 10, 0, 0}},
        {"across both ranges", {{90, 320, 3}}, {{0, 120, 3}}, {0, 0, 0, 110, 0}},
        {"touching parts join", {{100, 150, 1}, {150, 200, 1}, {300, 310, 1}}, {{0, 110, 1}}, {}},
        {"between the ranges", {{200, 300, 4}}, {}, {0, 0, 0, 0, 100}},
    };
    // In "across both ranges", block [90, 320) loses 10 bytes before 100 and 100 bytes between 200
    // and 300, hence 110 removed. Its two kept parts, [0, 100) and [100, 120), touch in the new
    // space and come out as one block.
    for (const auto& c : cases) {
        const BtFileChannelsResult result = MapBlocksToSelectedFiles(c.blocks, ranges);
        EXPECT_EQ(result.blocks, c.kept) << c.name;
        EXPECT_EQ(result.removed, c.removed) << c.name;
    }
}

}  // namespace
}  // namespace ZkTorvane
