#include "task/record/BlockInfoBlob.h"

#include <gtest/gtest.h>

#include "task/record/TaskBlobDecoders.h"

namespace ZkTorvane {
namespace {

// A block the merge left without a channel would make the loader refuse the
// whole column: the attributed blocks must still load.
TEST(BlockInfoBlobTest, RoundTripsTheAttributedBlocksThroughTheLoader) {
    const ChannelBlock blocks[] = {{0, 100, 0}, {100, 150, kNoChannel}, {150, 400, 4}};
    const std::vector<uint8_t> blob = EncodeBlockInfo(blocks);
    ASSERT_EQ(blob.size(), 48u);
    CLoadedBlockInfo loaded;
    ASSERT_TRUE(DecodeBlockInfo(blob, &loaded));
    ASSERT_EQ(loaded.blocks.size(), 2u);
    EXPECT_EQ(loaded.blocks[1].start, 150u);
    EXPECT_EQ(loaded.blocks[1].end, 400u);
    EXPECT_EQ(loaded.blocks[1].channel, 4u);
    EXPECT_EQ(loaded.channelTotals,
              (std::array<uint64_t, kDownloadChannelCount>{100, 0, 0, 0, 250}));
}

}  // namespace
}  // namespace ZkTorvane
