/*
 * Runs a keyword search that loads its matches and collects the loaded tasks for a view
 * description. FilterAsync passes this object to a loading command as its request. GetTaskFilter
 * supplies the description's conditions, and AppendFoundTask takes the found tasks one at a time.
 * AppendFoundTask and UnionSubset both add through Keep, which holds the list m_found and the
 * lookup set m_held in step. Tasks stay in order of arrival, with no position or sorting involved.
 */
#include "category/CategoryViewSubsetFilter2.h"

#include <memory>

#include "category/CategoryMgr.h"
#include "task/basic/TaskBasic.h"
#include "task/load/TaskSearchLoader.h"

namespace ZkTorvane {

namespace {

// The description's creator is always the category manager's face.
CCategoryMgr* ManagerOf(CCategoryViewDescription* description) {
    // A null creator stays null through the cast, and both callers test for it.
    return static_cast<CCategoryMgr*>(description->GetCreator());
}

}  // namespace

HRESULT CCategoryViewSubsetFilter2::Create(CCategoryViewDescription* description, uint32_t kind,
                                           const char16_t* keyword,
                                           ICategoryViewSubsetFilter2** ppFilter) {
    if (!description || !ppFilter) return E_FAIL;
    const bool keeps = kind == static_cast<uint32_t>(kSearchByName) ||
                       kind == static_cast<uint32_t>(kSearchByDisplayName);
    // The condition groups as (keeps && keyword), so a null keyword or another kind both give an
    // empty string. Creation succeeds even for another kind; FilterAsync is what refuses it.
    os::ComPtr<CCategoryViewSubsetFilter2> filter =
        os::ComObject<CCategoryViewSubsetFilter2>::Create(description, kind,
                                                          keeps && keyword ? keyword : u"");
    if (!filter) return E_FAIL;
    *ppFilter = filter.Detach();
    return S_OK;
}

CCategoryViewSubsetFilter2::CCategoryViewSubsetFilter2(CCategoryViewDescription* description,
                                                       uint32_t kind, std::u16string keyword)
    : m_description(description), m_kind(kind), m_keyword(std::move(keyword)) {}

HRESULT CCategoryViewSubsetFilter2::GetViewDescription(ICategoryViewDescription** ppDescription) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppDescription) return E_POINTER;
    // An out pointer already set answers E_INVALIDARG here but E_POINTER in EnumTask, and callers
    // can tell the two apart.
    if (*ppDescription) return E_INVALIDARG;
    *ppDescription = os::ComPtr<ICategoryViewDescription>(
                         static_cast<ICategoryViewDescription*>(m_description.Get()))
                         .Detach();
    return S_OK;
}

HRESULT CCategoryViewSubsetFilter2::FilterAsync(uint32_t refresh, os::IUnknown* callback,
                                                uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    CCategoryMgr* manager = ManagerOf(m_description.Get());
    ICategoryTaskSource* source = manager ? manager->GetTaskSource() : nullptr;
    // The command needs the source's load services, so without a source nothing is built and the
    // callback hears nothing.
    if (!source) return E_FAIL;
    auto command = std::make_unique<CTaskSearchLoadingCommand>(refresh ? kRefreshPriority : 0,
                                                               source->GetSearchLoadServices());
    // Start comes before SetCallback, so a request refused here returns its error without any
    // Complete.
    HRESULT hr = command->Start(this);
    if (FAILED(hr)) return hr;
    hr = command->SetCallback(callback, static_cast<ICategoryViewSubsetFilter2*>(this), cookie);
    if (FAILED(hr)) return hr;
    // Refused, the started command is deleted unrun and tells Complete(E_ABORT).
    return manager->Submit(std::move(command));
}

HRESULT CCategoryViewSubsetFilter2::GetTaskCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_POINTER;
    *pCount = static_cast<uint32_t>(m_found.size());
    return S_OK;
}

HRESULT CCategoryViewSubsetFilter2::EnumTask(IEnumTask** ppEnum) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppEnum || *ppEnum) return E_POINTER;
    return CreateEnumTaskOver(m_found, ppEnum);
}

// Answers S_OK even when each of the other's tasks was held already; S_FALSE means only that the
// other filter is empty.
HRESULT CCategoryViewSubsetFilter2::UnionSubset(ICategoryViewSubsetFilter2* other) {
    ZK_ASSERT_THREAD(m_thread);
    if (!other) return E_INVALIDARG;
    // This class is the interface's only implementation.
    auto* theirs = static_cast<CCategoryViewSubsetFilter2*>(other);
    ZK_ASSERT_THREAD(theirs->m_thread);
    if (theirs->m_description != m_description) return E_INVALIDARG;
    if (theirs->m_found.empty()) return S_FALSE;
    if (theirs == this) return S_OK;
    // Keep skips what is held and appends the rest in the other's order: {2, 1} united with {3, 1}
    // becomes {2, 1, 3}. The other filter is left unchanged.
    for (const os::ComPtr<CTaskBasic>& task : theirs->m_found) Keep(task.Get());
    return S_OK;
}

void CCategoryViewSubsetFilter2::GetTaskFilter(CTaskFilterSql* pFilter) {
    ZK_ASSERT_THREAD(m_thread);
    std::unique_ptr<CTaskFilterAnd> filter = m_description->BuildTaskFilter();
    // Without a built filter, pFilter is left as it came and the description adds no condition.
    if (filter) filter->AppendSql(pFilter);
}

void CCategoryViewSubsetFilter2::AppendFoundTask(os::IUnknown* task) {
    ZK_ASSERT_THREAD(m_thread);
    CCategoryMgr* manager = ManagerOf(m_description.Get());
    ICategoryTaskSource* source = manager ? manager->GetTaskSource() : nullptr;
    // A task the source does not know as a kept basic is dropped silently, as is any task when the
    // manager or source is missing.
    if (CTaskBasic* basic = source ? source->FindKeptBasic(task) : nullptr) Keep(basic);
}

// The only place that changes m_found and m_held. The set holds bare pointers, which stay valid
// because m_found owns a reference to each basic and no method here removes one. The insert
// reports whether the pointer is new, so a repeated task keeps its first place.
void CCategoryViewSubsetFilter2::Keep(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_held.insert(basic).second) m_found.emplace_back(basic);
}

}  // namespace ZkTorvane
