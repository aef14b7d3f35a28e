/*
 * Translates blocks from the torrent's byte stream into the space of the selected files and
 * totals, per channel, the bytes that fall outside them. JoinSelectedRanges prepares the ranges;
 * MapBlocksToSelectedFiles then walks blocks and ranges together in one forward pass, handing each
 * piece to Keep or Remove. The range cursor never moves back, so both inputs must ascend.
 */
#include "family/bt/file/BtFileChannels.h"

#include <algorithm>

namespace ZkTorvane {

namespace {

void Remove(BtFileChannelsResult* result, int32_t channel, uint64_t bytes) {
    // A channel number outside the array is left uncounted, as it would index past removed.
    if (channel >= 0 && channel < static_cast<int32_t>(kChannelCount))
        result->removed[channel] += bytes;
}

void Keep(BtFileChannelsResult* result, ChannelBlock block) {
    if (block.end <= block.begin) return;
    std::vector<ChannelBlock>& kept = result->blocks;
    if (!kept.empty() && kept.back().channel == block.channel && kept.back().end == block.begin) {
        kept.back().end = block.end;
        return;
    }
    kept.push_back(block);
}

}  // namespace

std::vector<TaskByteRange> JoinSelectedRanges(std::span<const TaskByteRange> files) {
    std::vector<TaskByteRange> ranges;
    for (const TaskByteRange& file : files) {
        if (file.end <= file.begin) continue;
        // An exact touch is needed: [100, 150) and [150, 200) become [100, 200), while a gap
        // starts a new range.
        if (!ranges.empty() && ranges.back().end == file.begin) {
            ranges.back().end = file.end;
        } else {
            ranges.push_back(file);
        }
    }
    return ranges;
}

BtFileChannelsResult MapBlocksToSelectedFiles(std::span<const ChannelBlock> blocks,
                                              std::span<const TaskByteRange> ranges) {
    BtFileChannelsResult result;
    size_t r = 0;
    uint64_t passed = 0;  // length of the ranges already passed
    for (ChannelBlock block : blocks) {
        while (block.begin < block.end) {
            if (r == ranges.size()) {
                Remove(&result, block.channel, block.Length());
                break;
            }
            const TaskByteRange& range = ranges[r];
            // The cursor and passed carry over to the next block. With ranges [100, 200) and [300,
            // 350), passed is 100 once the first is left behind, so a block at 300 lands at 100.
            if (block.begin >= range.end) {
                passed += range.end - range.begin;
                ++r;
                continue;
            }
            if (block.end <= range.begin) {
                Remove(&result, block.channel, block.Length());
                break;
            }
            if (block.begin < range.begin) {
                Remove(&result, block.channel, range.begin - block.begin);
                block.begin = range.begin;
            }
            const uint64_t end = std::min(block.end, range.end);
            Keep(&result,
                 {passed + block.begin - range.begin, passed + end - range.begin, block.channel});
            // What remains of the block starts at the range's end, so the next turn moves on to
            // the following range.
            block.begin = end;
        }
    }
    return result;
}

}  // namespace ZkTorvane
