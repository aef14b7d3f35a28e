// A downloaded byte range and the download channel it came from (0 origin,
// 1 common P2P, 2 common P2S, 3 offline, 4 VIP): what the channel information
// keeps and the BlockInfo column stores. Any thread (plain values).
#pragma once

#include <cstdint>

namespace ZkTorvane {

constexpr uint32_t kChannelCount = 5;
constexpr int32_t kNoChannel = -1;

// A downloaded byte range [begin, end) and the channel it came from (kNoChannel none).
struct ChannelBlock {
    uint64_t begin = 0;
    uint64_t end = 0;
    int32_t channel = kNoChannel;

    uint64_t Length() const { return end - begin; }
    friend bool operator==(const ChannelBlock&, const ChannelBlock&) = default;
};

}  // namespace ZkTorvane
