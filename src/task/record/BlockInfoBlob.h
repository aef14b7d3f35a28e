// The BlockInfo column of a task: its attributed blocks as 24-byte records
// {u64 begin, u64 end, u32 channel, u32 0}, little-endian, as the loader reads
// them back. Any thread (pure function).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "task/record/ChannelBlock.h"

namespace ZkTorvane {

// Blocks without a channel (or empty ones) are left out: the loader refuses a
// column with such a record as a whole, and they are attributed again by the
// next merge.
std::vector<uint8_t> EncodeBlockInfo(std::span<const ChannelBlock> blocks);

}  // namespace ZkTorvane
