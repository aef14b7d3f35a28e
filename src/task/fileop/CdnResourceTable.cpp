/*
 * Keeps a count and an enabled flag for each resource kind of a file, with one validity flag for
 * the counts as a whole.
 */
#include "task/fileop/CdnResourceTable.h"

namespace ZkTorvane {

void CCdnResourceTable::SetCounts(std::span<const te_resource_count_entry> counts) {
    // Only the count is overwritten: a known kind keeps its enabled flag, and kinds absent from
    // this answer stay in the table.
    for (const te_resource_count_entry& pair : counts) m_kinds[pair.key].count = pair.value;
    m_valid = true;
}

void CCdnResourceTable::Clear() {
    // The enabled choices are lost along with the counts.
    m_kinds.clear();
    m_valid = false;
}

HRESULT CCdnResourceTable::GetCount(uint32_t kind, uint32_t* pCount) const {
    if (!pCount) return E_INVALIDARG;
    if (!m_valid) return E_FAIL;
    const auto it = m_kinds.find(kind);
    // *pCount is written only on S_OK.
    if (it == m_kinds.end()) return S_FALSE;
    *pCount = it->second.count;
    return S_OK;
}

HRESULT CCdnResourceTable::SetEnabled(uint32_t kind, bool enabled) {
    const auto it = m_kinds.find(kind);
    if (it == m_kinds.end()) return E_FAIL;
    if (it->second.enabled == enabled) return S_FALSE;
    it->second.enabled = enabled;
    return S_OK;
}

HRESULT CCdnResourceTable::IsEnabled(uint32_t kind) const {
    const auto it = m_kinds.find(kind);
    if (it == m_kinds.end()) return E_FAIL;
    return it->second.enabled ? S_OK : S_FALSE;
}

std::vector<uint32_t> CCdnResourceTable::GetEnabledKinds() const {
    std::vector<uint32_t> kinds;
    // The map is ordered, so the kinds come out ascending.
    for (const auto& [kind, entry] : m_kinds) {
        if (entry.enabled) kinds.push_back(kind);
    }
    return kinds;
}

}  // namespace ZkTorvane
