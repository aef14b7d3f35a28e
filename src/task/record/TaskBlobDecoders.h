// Readers of the blob columns a task loads from TaskDb.dat: BlockInfo, the
// BitTorrent DownloadFileOrderData, the Tracker text, the Proxy entries and the
// HttpRequestHeader text. Their bytes are outside
// data: every read is bounded by the blob, and a blob that breaks its rules
// loads as nothing rather than in part. Any thread (pure functions).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ZkTorvane {

// The five download channels: origin, common P2P, common P2S, offline, VIP.
inline constexpr uint32_t kDownloadChannelCount = 5;

struct CLoadedBlock {
    uint64_t start = 0;
    uint64_t end = 0;  // exclusive, above start
    uint32_t channel = 0;
};

struct CLoadedBlockInfo {
    std::vector<CLoadedBlock> blocks;
    std::array<uint64_t, kDownloadChannelCount> channelTotals{};
};

// BlockInfo: 24-byte records {u64 start, u64 end, u32 channel, u32 unused},
// little-endian. Each record needs a channel below 5 and end > start; the
// lengths add up per channel. True with every record and the totals; false,
// with no record and zero totals, for a bad record, a truncated one or totals
// beyond 64 bits.
bool DecodeBlockInfo(std::span<const uint8_t> blob, CLoadedBlockInfo* pInfo);

// DownloadFileOrderData: little-endian u32 primitive file indexes; bytes after
// the last whole value are not read.
std::vector<uint32_t> DecodeDownloadFileOrder(std::span<const uint8_t> blob);

// One entry of the Proxy blob: the proxy kinds it serves and its serialised
// proxy record.
struct CLoadedProxyEntry {
    uint32_t kindMask = 0;
    std::vector<uint8_t> record;
};

// Proxy: entries {u32 entry length, u32 kind mask, entry length - 8 bytes}. An
// entry of length 8 holds no proxy and is passed over; an entry length below 8
// or beyond the remaining bytes ends the walk (the entries before it stay).
std::vector<CLoadedProxyEntry> DecodeProxyEntries(std::span<const uint8_t> blob);

// HttpRequestHeader: UTF-8 bytes as wide text; a byte sequence that is not
// UTF-8 becomes U+FFFD.
std::u16string DecodeHttpRequestHeader(std::span<const uint8_t> blob);

// Tracker: the tracker URLs, one per line ("\n"); empty lines hold none.
std::vector<std::u16string> SplitTrackerList(std::u16string_view text);

}  // namespace ZkTorvane
