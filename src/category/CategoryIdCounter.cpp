/*
 * Counts in 64 bits, so that raising past 0xFFFFFFFE gives 0xFFFFFFFF, where Take refuses, instead
 * of 0, and the unloaded mark equals no 32-bit id.
 */
#include "category/CategoryIdCounter.h"

#include "foundation/KernelResults.h"

namespace ZkTorvane {

void CCategoryIdCounter::Raise(uint32_t id) {
    if (id == 0xFFFFFFFF) {
        LoadIfUnloaded();
        return;
    }
    if (!IsLoaded() || m_next <= id) m_next = uint64_t{id} + 1;
}

void CCategoryIdCounter::LoadIfUnloaded() {
    if (!IsLoaded()) m_next = 0;
}

HRESULT CCategoryIdCounter::Take(uint32_t* pId) {
    if (!IsLoaded() || m_next >= kRunOut) return kKernelNotReady;
    *pId = static_cast<uint32_t>(m_next++);
    return S_OK;
}

}  // namespace ZkTorvane
