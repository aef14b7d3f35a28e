/*
 * Keeps the values that name a set of tasks and turns them into a filter on demand. The setters
 * store what they are given unchecked, so a value first has effect when BuildTaskFilter reads it;
 * a filter built earlier does not follow later changes. The view id takes no part in the filter.
 * CreateSubsetFilter passes this object itself to the search it makes.
 */
#include "category/CategoryViewDescription.h"

#include "category/CategoryViewSubsetFilter2.h"
#include "category/filter/TaskFilter.h"
#include "category/filter/ViewTypeFilter.h"
#include "platform/text/BstrOut.h"

namespace ZkTorvane {

HRESULT CCategoryViewDescription::CreateForOwner(ICategoryMgr* creator,
                                                 ICategoryViewDescription** ppDescription) {
    if (!ppDescription) return E_POINTER;
    os::ComPtr<CCategoryViewDescription> description =
        os::ComObject<CCategoryViewDescription>::Create(creator);
    // The out pointer is written only past this check, and Detach then hands the local reference
    // to the caller, who must release it.
    if (!description) return E_OUTOFMEMORY;
    *ppDescription = description.Detach();
    return S_OK;
}

HRESULT CCategoryViewDescription::GetViewId(uint32_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pId) return E_INVALIDARG;
    *pId = m_viewId;
    return S_OK;
}

HRESULT CCategoryViewDescription::SetViewId(uint32_t id) {
    ZK_ASSERT_THREAD(m_thread);
    m_viewId = id;
    return S_OK;
}

HRESULT CCategoryViewDescription::GetCategoryId(uint32_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pId) return E_INVALIDARG;
    *pId = m_categoryId;
    return S_OK;
}

HRESULT CCategoryViewDescription::SetCategoryId(uint32_t id) {
    ZK_ASSERT_THREAD(m_thread);
    m_categoryId = id;
    return S_OK;
}

HRESULT CCategoryViewDescription::GetViewType(uint32_t* pType) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pType) return E_INVALIDARG;
    *pType = m_viewType;
    return S_OK;
}

HRESULT CCategoryViewDescription::SetViewType(uint32_t type) {
    ZK_ASSERT_THREAD(m_thread);
    m_viewType = type;
    return S_OK;
}

HRESULT CCategoryViewDescription::GetCategoryUserName(os::BSTR* pName) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_userName, pName);
}

HRESULT CCategoryViewDescription::SetCategoryUserName(const char16_t* name) {
    ZK_ASSERT_THREAD(m_thread);
    // Assigning a null pointer to a std::u16string is undefined, so null is turned into the empty
    // name first.
    m_userName = name ? name : u"";
    return S_OK;
}

HRESULT CCategoryViewDescription::CreateSubsetFilter(uint32_t kind, const char16_t* keyword,
                                                     os::IUnknown** ppFilter) {
    ZK_ASSERT_THREAD(m_thread);
    // An out pointer that is already set is refused, since overwriting it would lose a reference
    // the caller may still hold.
    if (!keyword || !ppFilter || *ppFilter) return E_INVALIDARG;
    ICategoryViewSubsetFilter2* filter = nullptr;
    HRESULT hr = CCategoryViewSubsetFilter2::Create(this, kind, keyword, &filter);
    // The typed local keeps the caller's pointer null on failure.
    if (SUCCEEDED(hr)) *ppFilter = filter;
    return hr;
}

std::unique_ptr<CTaskFilterAnd> CCategoryViewDescription::BuildTaskFilter() const {
    ZK_ASSERT_THREAD(m_thread);
    std::unique_ptr<CTaskFilterAnd> filter = CreateViewTypeFilter(m_viewType);
    // Added for the empty name too: without it, a description with no user name would also select
    // the tasks of categories that have one.
    filter->AddCondition(std::make_unique<CTaskFilterUserName>(m_userName));
    // kNoId means every category, so it must not become a condition of its own.
    if (m_categoryId != kNoId)
        filter->AddCondition(std::make_unique<CTaskFilterCategoryId>(m_categoryId));
    return filter;
}

}  // namespace ZkTorvane
