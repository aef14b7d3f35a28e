// CProtocolProxyList: one proxy per protocol kind 0 to 9 (kind bit 1 << kind),
// kept by a task extra and the magnet downloader and pushed into their engine
// task. An entry, once made, stays and is only overwritten or set to type 0.
// Also reads and writes the entries of a task's Proxy column. The entries are
// allocated with the first proxy stored: a list without one holds no memory.
// Interface thread; owned by its holder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/links/ProxyInfo.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CProtocolProxyList {
public:
    static constexpr uint32_t kKindCount = 10;

    CProtocolProxyList() = default;
    CProtocolProxyList(const CProtocolProxyList&) = delete;
    CProtocolProxyList& operator=(const CProtocolProxyList&) = delete;

    // The entry of the lowest kind whose bit is set in mask; null when that entry
    // is empty or no bit of 0..9 is set. No new reference. Interface thread.
    CProxyInfo* GetProxyByTypeMask(uint32_t mask) const;
    // For every kind in mask: an entry equal to proxy (CProxyInfo::IsEqual) is
    // left alone; with a proxy the entry (made when empty) copies it; with null a
    // stored entry gets type 0. Answers 1 when any entry changed, 0 when none did,
    // or the creation failure code. Interface thread.
    HRESULT SetProxyByTypeMask(uint32_t mask, IProxyInfo* proxy);
    // SetProxyByTypeMask(target, 1 << kind, entry) for every kind; answers 1 when
    // any target entry changed, else 0. Interface thread.
    HRESULT CopyTo(CProtocolProxyList* target) const;

    // The serialised blob of each kind's entry, empty for none or type 0, in kind
    // order (the Proxy column takes the non-empty ones). Interface thread.
    std::vector<std::vector<uint8_t>> SerializeEntries() const;
    // A loaded proxy: a new proxy object from a serialised blob (CProxyInfo's
    // form), stored for every kind in mask. False, storing nothing, for a blob
    // that does not deserialise or whose type is not 0 to 3 (no engine record
    // could carry it). Interface thread.
    bool LoadEntry(uint32_t mask, std::span<const uint8_t> blob);
    // Reads a Proxy column: per entry u32 length L (including the 8-byte header),
    // u32 kind bits, L - 8 bytes of blob, each stored for every kind of its bits.
    // Stops at the first entry whose length is below 8 or past the column, or
    // that LoadEntry refuses; the entries read stay. Interface thread.
    void LoadColumn(std::span<const uint8_t> column);

private:
    using Entries = std::array<os::ComPtr<CProxyInfo>, kKindCount>;
    // The entry of kind; null while no entry was ever made.
    CProxyInfo* Entry(uint32_t kind) const {
        return m_entries ? (*m_entries)[kind].Get() : nullptr;
    }

    std::unique_ptr<Entries> m_entries;
    [[no_unique_address]] os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
