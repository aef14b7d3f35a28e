// The task blob readers of TaskDb.dat on arbitrary bytes: BlockInfo,
// DownloadFileOrderData, the Tracker split, the Proxy entries and the
// HttpRequestHeader text. A good BlockInfo's totals are the sum of its blocks;
// the Proxy entries never hold more bytes than the blob, and a loaded proxy has
// a type an engine record can carry.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/links/ProtocolProxyList.h"
#include "task/record/TaskBlobDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> blob(data, size);
    ZkTorvane::CLoadedBlockInfo info;
    if (ZkTorvane::DecodeBlockInfo(blob, &info)) {
        std::array<uint64_t, ZkTorvane::kDownloadChannelCount> sums{};
        for (const auto& block : info.blocks) {
            if (block.end <= block.start || block.channel >= sums.size()) __builtin_trap();
            sums[block.channel] += block.end - block.start;
        }
        if (sums != info.channelTotals) __builtin_trap();
    } else if (!info.blocks.empty()) {
        __builtin_trap();
    }
    if (ZkTorvane::DecodeDownloadFileOrder(blob).size() != size / 4) __builtin_trap();
    const std::u16string_view text(reinterpret_cast<const char16_t*>(data), size / 2);
    for (const auto& tracker : ZkTorvane::SplitTrackerList(text)) {
        if (tracker.empty() || tracker.find(u'\n') != std::u16string::npos) __builtin_trap();
    }
    size_t proxyBytes = 0;
    for (const auto& entry : ZkTorvane::DecodeProxyEntries(blob)) {
        if (entry.record.empty()) __builtin_trap();
        proxyBytes += entry.record.size() + 8;
    }
    if (proxyBytes > size) __builtin_trap();
    ZkTorvane::CProtocolProxyList proxies;
    proxies.LoadColumn(blob);
    for (uint32_t kind = 0; kind < ZkTorvane::CProtocolProxyList::kKindCount; ++kind) {
        const ZkTorvane::CProxyInfo* proxy = proxies.GetProxyByTypeMask(1u << kind);
        if (proxy && proxy->Type() > ZkTorvane::kProxyTypeFtp) __builtin_trap();
    }
    if (size > 0 && ZkTorvane::DecodeHttpRequestHeader(blob).empty()) __builtin_trap();
    return 0;
}
