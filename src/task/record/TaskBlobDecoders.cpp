/*
 * Each decoder walks its blob from the front and keeps no state between calls. The two
 * little-endian readers check no bounds themselves, so the loops must make sure the bytes are
 * there before calling them. Damage is handled differently per column: block info is all or
 * nothing, the file order ignores a partial tail, and the proxy walk keeps the entries before a
 * bad one.
 */
#include "task/record/TaskBlobDecoders.h"

#include "foundation/Conversions.h"

namespace ZkTorvane {
namespace {

constexpr size_t kBlockRecordSize = 24;

uint64_t ReadU64(const uint8_t* p) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool DecodeBlockInfo(std::span<const uint8_t> blob, CLoadedBlockInfo* pInfo) {
    *pInfo = CLoadedBlockInfo{};
    if (blob.size() % kBlockRecordSize != 0) return false;
    // Records gather in a local that moves out only after the last one passes, so an early return
    // leaves the caller with the empty value set above.
    CLoadedBlockInfo info;
    info.blocks.reserve(blob.size() / kBlockRecordSize);
    for (size_t at = 0; at < blob.size(); at += kBlockRecordSize) {
        const uint8_t* p = blob.data() + at;
        const CLoadedBlock block{ReadU64(p), ReadU64(p + 8), ReadU32(p + 16)};
        // The channel indexes channelTotals just below, so it must be checked first; end > start
        // also keeps the length subtraction from wrapping.
        if (block.channel >= kDownloadChannelCount || block.end <= block.start) return false;
        uint64_t& total = info.channelTotals[block.channel];
        const uint64_t length = block.end - block.start;
        // Totals beyond 64 bits cannot be a file's: the blob is damaged.
        if (total > UINT64_MAX - length) return false;
        total += length;
        info.blocks.push_back(block);
    }
    *pInfo = std::move(info);
    return true;
}

std::vector<uint32_t> DecodeDownloadFileOrder(std::span<const uint8_t> blob) {
    std::vector<uint32_t> order;
    order.reserve(blob.size() / 4);
    for (size_t at = 0; at + 4 <= blob.size(); at += 4) order.push_back(ReadU32(blob.data() + at));
    return order;
}

std::vector<std::u16string> SplitTrackerList(std::u16string_view text) {
    std::vector<std::u16string> trackers;
    while (!text.empty()) {
        const size_t end = text.find(u'\n');
        // With no newline left, end is npos and substr takes the whole rest.
        const std::u16string_view line = text.substr(0, end);
        if (!line.empty()) trackers.emplace_back(line);
        if (end == std::u16string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return trackers;
}

std::vector<CLoadedProxyEntry> DecodeProxyEntries(std::span<const uint8_t> blob) {
    constexpr size_t kEntryHeader = 8;
    std::vector<CLoadedProxyEntry> entries;
    size_t at = 0;
    // at never passes blob.size(), so the unsigned subtraction cannot wrap.
    while (blob.size() - at >= kEntryHeader) {
        const size_t length = ReadU32(blob.data() + at);
        // A length of at least 8 also guarantees that the walk moves on.
        if (length < kEntryHeader || length > blob.size() - at) break;
        const uint32_t mask = ReadU32(blob.data() + at + 4);
        if (length > kEntryHeader)
            entries.push_back({mask, std::vector<uint8_t>(blob.begin() + at + kEntryHeader,
                                                          blob.begin() + at + length)});
        at += length;
    }
    return entries;
}

std::u16string DecodeHttpRequestHeader(std::span<const uint8_t> blob) {
    std::u16string text;
    // A failed conversion reads as empty text, the same as an empty blob.
    if (!zk::win32::Utf8ToWide(reinterpret_cast<const char*>(blob.data()), blob.size(), &text))
        text.clear();
    return text;
}

}  // namespace ZkTorvane
