/*
 * Walks a list of task basics with a cursor, as COM enumerators do. Add fills the list, Next and
 * Skip move the cursor forward, Reset rewinds it, and Clone yields a second enumerator with its
 * own position.
 */
#include "kernel/taskmgr/EnumTask.h"

#include "foundation/KernelResults.h"

namespace ZkTorvane {

HRESULT CEnumTask::CreateInstance(os::ComPtr<CEnumTask>* ppEnum) {
    *ppEnum = os::ComObject<CEnumTask>::Create();
    return *ppEnum ? S_OK : E_FAIL;
}

void CEnumTask::Add(CTaskBasic* basic) { m_elements.emplace_back(basic); }

HRESULT CEnumTask::Next(uint32_t count, ITaskBasic** ppBasics, uint32_t* pFetched) {
    if (count == 0 || !ppBasics || !pFetched) return E_INVALIDARG;
    // Occupied slots are refused before any is written, so no reference the caller holds is
    // overwritten.
    for (uint32_t i = 0; i < count; ++i) {
        if (ppBasics[i]) return E_INVALIDARG;
    }
    uint32_t fetched = 0;
    while (fetched < count && m_cursor < m_elements.size()) {
        // Takes a reference that Detach hands to the caller, who must release it.
        os::ComPtr<ITaskBasic> basic(static_cast<ITaskBasic*>(m_elements[m_cursor].Get()));
        ppBasics[fetched++] = basic.Detach();
        ++m_cursor;
    }
    *pFetched = fetched;
    return fetched == count ? S_OK : kFewerElementsThanAsked;
}

HRESULT CEnumTask::Skip(uint32_t count) {
    // Comparing with the remainder avoids overflow in m_cursor + count.
    const size_t left = m_elements.size() - m_cursor;
    if (count > left) {
        m_cursor = m_elements.size();
        return kFewerElementsThanAsked;
    }
    m_cursor += count;
    return S_OK;
}

HRESULT CEnumTask::Reset() {
    m_cursor = 0;
    return S_OK;
}

HRESULT CEnumTask::Clone(IEnumTask** ppClone) {
    if (!ppClone || *ppClone) return E_INVALIDARG;
    os::ComPtr<CEnumTask> clone;
    HRESULT hr = CreateInstance(&clone);
    if (FAILED(hr)) return hr;
    // Copies references: both enumerators share the same basics.
    clone->m_elements = m_elements;
    clone->m_cursor = m_cursor;
    *ppClone = os::ComPtr<IEnumTask>(clone.Get()).Detach();
    return S_OK;
}

}  // namespace ZkTorvane
