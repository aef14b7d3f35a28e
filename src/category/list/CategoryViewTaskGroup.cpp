/*
 * Answers a group's getters from values its list pushes in. Key, counts and flags live in the
 * group and stay readable after it has left its view; only GetCategoryView goes through the
 * uncounted owner pointer, which LeaveView sets to null.
 */
#include "category/list/CategoryViewTaskGroup.h"

namespace ZkTorvane {

HRESULT CCategoryViewTaskGroup::Create(ICategoryViewTaskListOwner* view,
                                       os::ComPtr<CCategoryViewTaskGroup>* ppGroup) {
    *ppGroup = os::ComObject<CCategoryViewTaskGroup>::Create(view);
    return *ppGroup ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCategoryViewTaskGroup::GetCategoryView(ICategoryView** ppView) {
    ZK_ASSERT_THREAD(m_thread);
    // A pointer that already holds something is refused, so that no reference is overwritten and
    // leaked.
    if (!ppView || *ppView) return E_INVALIDARG;
    if (!m_view) return E_FAIL;
    return m_view->GetCategoryView(ppView);
}

HRESULT CCategoryViewTaskGroup::GetKey(os::VARIANT* pKey) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pKey) return E_INVALIDARG;
    (void)os::VariantClear(pKey);
    const HRESULT hr = os::VariantCopy(pKey, &m_key.value());
    if (FAILED(hr)) {
        // pKey was cleared before the copy, so writing over its type loses no string or object it
        // owned.
        pKey->vt = os::VT_ERROR;
        pKey->scode = hr;
    }
    return S_OK;
}

HRESULT CCategoryViewTaskGroup::GetTaskCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = m_taskCount;
    return S_OK;
}

HRESULT CCategoryViewTaskGroup::GetFirstTaskIndex(uint32_t* pIndex) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pIndex) return E_INVALIDARG;
    *pIndex = m_firstTaskIndex;
    return S_OK;
}

HRESULT CCategoryViewTaskGroup::SetFlag(uint32_t mask, bool on) {
    ZK_ASSERT_THREAD(m_thread);
    // Bits outside mask keep their value: flags 0x3 with mask 0x1 turned off leave 0x2.
    m_flags = on ? (m_flags | mask) : (m_flags & ~mask);
    return S_OK;
}

HRESULT CCategoryViewTaskGroup::GetFlag(uint32_t mask, uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pValue) return E_INVALIDARG;
    *pValue = m_flags & mask;
    return S_OK;
}

HRESULT CCategoryViewTaskGroup::SetKey(const os::VARIANT& key) {
    ZK_ASSERT_THREAD(m_thread);
    return os::VariantCopy(m_key.get(), &key);
}

}  // namespace ZkTorvane
