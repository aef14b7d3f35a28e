// The blocks of a BitTorrent task as its channel information shows them: the
// engine reports blocks in the torrent's byte stream, the task shows them in
// the byte space of its selected files laid end to end in position order.
// Any thread (pure).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "task/channel/TaskChannelInfo.h"
#include "task/model/TaskExtraInterfaces.h"

namespace ZkTorvane {

struct BtFileChannelsResult {
    std::vector<ChannelBlock> blocks;               // in the selected files' space, joined
    std::array<uint64_t, kChannelCount> removed{};  // bytes outside every range, per channel
};

// The selected ranges [offset, offset + size) in position order, a range that
// starts where the previous one ends joined to it.
std::vector<TaskByteRange> JoinSelectedRanges(std::span<const TaskByteRange> files);

// blocks (ascending, not overlapping) against ranges (ascending): the parts
// inside a range move to the range's place in the selected space; the parts
// outside every range are counted as removed. Touching kept blocks of one
// channel are joined.
BtFileChannelsResult MapBlocksToSelectedFiles(std::span<const ChannelBlock> blocks,
                                              std::span<const TaskByteRange> ranges);

}  // namespace ZkTorvane
