/*
 * Keeps id and VARIANT pairs in one vector in insertion order and finds an id by linear search.
 * Values are copied through one helper both on the way in and on the way out, so the list never
 * shares a string with its callers. The public instance methods check the thread first, since
 * nothing here locks the vector.
 */
#include "task/property/TaskPropertyList.h"

#include <utility>

#include "foundation/KernelResults.h"

namespace ZkTorvane {
namespace {

// Copies value into *pValue without reading or clearing what *pValue held (an
// out VARIANT); *pValue is untouched on failure.
HRESULT CopyOut(const os::VARIANT& value, os::VARIANT* pValue) {
    os::VARIANT copy;
    os::VariantInit(&copy);
    // VariantCopy clears its destination before filling it, so it needs an initialised one. The
    // caller's variant may be uninitialised, as the local in SetValue is.
    HRESULT hr = os::VariantCopy(&copy, &value);
    if (FAILED(hr)) return hr;
    *pValue = copy;
    return S_OK;
}

}  // namespace

HRESULT CTaskPropertyList::Create(CTaskPropertyList** ppList) {
    if (!ppList) return E_INVALIDARG;
    os::ComPtr<CTaskPropertyList> list = os::ComObject<CTaskPropertyList>::Create();
    *ppList = list.Detach();
    return *ppList ? S_OK : E_OUTOFMEMORY;
}

CTaskPropertyList::~CTaskPropertyList() {
    ZK_ASSERT_THREAD(m_thread);
    // Item has no destructor of its own, so the vector alone would drop the strings without
    // freeing them.
    for (Item& item : m_items) os::VariantClear(&item.value);
}

HRESULT CTaskPropertyList::GetCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = static_cast<uint32_t>(m_items.size());
    return S_OK;
}

HRESULT CTaskPropertyList::GetItem(uint32_t index, uint32_t* pId, os::VARIANT* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pId || !pValue) return E_INVALIDARG;
    if (index >= m_items.size()) return kIndexOutOfRange;
    // The value is copied before the id is written, so a failed copy leaves both out parameters
    // untouched.
    HRESULT hr = CopyOut(m_items[index].value, pValue);
    if (FAILED(hr)) return hr;
    *pId = m_items[index].id;
    return S_OK;
}

HRESULT CTaskPropertyList::GetValue(uint32_t id, os::VARIANT* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pValue) return E_INVALIDARG;
    size_t index = IndexOf(id);
    if (index == m_items.size()) return E_FAIL;
    return CopyOut(m_items[index].value, pValue);
}

int32_t CTaskPropertyList::SetValue(uint32_t id, const os::VARIANT& value) {
    ZK_ASSERT_THREAD(m_thread);
    os::VARIANT copy;
    // Copying comes before the old value is cleared, so a failure can still return with the list
    // intact.
    if (FAILED(CopyOut(value, &copy))) return -1;
    size_t index = IndexOf(id);
    if (index == m_items.size()) {
        // The item takes over the copy bit by bit and owns it from here on; clearing the local as
        // well would free its string twice.
        m_items.push_back(Item{id, copy});
    } else {
        os::VariantClear(&m_items[index].value);
        m_items[index].value = copy;
    }
    // After an append this is the old item count, which is the new item's place: the third item
    // answers 2.
    return static_cast<int32_t>(index);
}

size_t CTaskPropertyList::IndexOf(uint32_t id) const {
    size_t index = 0;
    while (index < m_items.size() && m_items[index].id != id) ++index;
    return index;
}

}  // namespace ZkTorvane
