/*
 * Keeps a separate proxy object for each protocol kind and converts these objects from and to
 * stored bytes. Copying and column loading both go through SetProxyByTypeMask, so the rules for
 * creating, comparing and clearing entries sit in one place. Its answers 0 and 1 both count as
 * success and tell whether an entry changed.
 */
#include "foundation/links/ProtocolProxyList.h"

namespace ZkTorvane {

// An empty lowest kind hides the higher ones: mask 0x5 gives null when kind 0 is empty, even if
// kind 2 is stored.
CProxyInfo* CProtocolProxyList::GetProxyByTypeMask(uint32_t mask) const {
    ZK_ASSERT_THREAD(m_thread);
    for (uint32_t kind = 0; kind < kKindCount; ++kind) {
        if (mask & (1u << kind)) return Entry(kind);
    }
    return nullptr;
}

HRESULT CProtocolProxyList::SetProxyByTypeMask(uint32_t mask, IProxyInfo* proxy) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT changed = 0;
    for (uint32_t kind = 0; kind < kKindCount; ++kind) {
        if (!(mask & (1u << kind))) continue;
        // Clearing an empty kind is no change, and skipping it here keeps a list without proxies
        // unallocated. It also guarantees that the entry exists when proxy is null below.
        if (!Entry(kind) && !proxy) continue;
        if (!m_entries) m_entries = std::make_unique<Entries>();
        os::ComPtr<CProxyInfo>& entry = (*m_entries)[kind];
        if (entry && entry->IsEqual(proxy)) continue;
        if (!proxy) {
            // Clearing is a change too: the engine and the column must hear of it.
            entry->SetProxyType(kProxyTypeNone);
            changed = 1;
            continue;
        }
        if (!entry) {
            HRESULT hr = CProxyInfo::CreateFromProxyRecord(nullptr, entry.Put());
            if (FAILED(hr)) return hr;
        }
        entry->CopyFrom(proxy);
        changed = 1;
    }
    return changed;
}

HRESULT CProtocolProxyList::CopyTo(CProtocolProxyList* target) const {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT changed = 0;
    for (uint32_t kind = 0; kind < kKindCount; ++kind) {
        // A null Entry is passed on as well, which clears that kind in the target.
        HRESULT hr = target->SetProxyByTypeMask(1u << kind, Entry(kind));
        if (FAILED(hr)) return hr;
        changed |= hr;
    }
    return changed;
}

std::vector<std::vector<uint8_t>> CProtocolProxyList::SerializeEntries() const {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<std::vector<uint8_t>> blobs(kKindCount);
    for (uint32_t kind = 0; kind < kKindCount; ++kind) {
        if (CProxyInfo* entry = Entry(kind)) blobs[kind] = entry->Serialize();
    }
    return blobs;
}

bool CProtocolProxyList::LoadEntry(uint32_t mask, std::span<const uint8_t> blob) {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<CProxyInfo> proxy;
    if (FAILED(CProxyInfo::CreateFromProxyRecord(nullptr, proxy.Put()))) return false;
    // Deserialize accepts any type value and may stop half way, so it fills a fresh object that
    // reaches the list after both checks.
    if (proxy->Deserialize(blob) == 0 || proxy->Type() > kProxyTypeFtp) return false;
    return SUCCEEDED(SetProxyByTypeMask(mask, proxy.Get()));
}

void CProtocolProxyList::LoadColumn(std::span<const uint8_t> column) {
    ZK_ASSERT_THREAD(m_thread);
    auto readUInt32 = [&](size_t at) {
        return uint32_t{column[at]} | uint32_t{column[at + 1]} << 8 |
               uint32_t{column[at + 2]} << 16 | uint32_t{column[at + 3]} << 24;
    };
    size_t at = 0;
    while (column.size() - at >= 8) {
        const uint32_t length = readUInt32(at);
        const uint32_t kinds = readUInt32(at + 4);
        // At least 8 makes the loop advance; no more than the rest keeps size - at from wrapping.
        if (length < 8 || length > column.size() - at) return;
        // A bare 8-byte header stores nothing, and reading goes on.
        if (length > 8 && !LoadEntry(kinds, column.subspan(at + 8, length - 8))) return;
        at += length;
    }
}

}  // namespace ZkTorvane
