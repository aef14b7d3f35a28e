/*
 * Runs one keyword search for a category view and turns the task ids it delivers into records
 * ordered as the view lists them. FilterAsync hands this object to a command as its request. The
 * command can then read the kind, keyword and category, have GetTaskFilter add the view's
 * conditions, and deliver ids to SetResultTaskIds, which calls ResolveAndSort. The getters,
 * EnumTask and UnionSubset work on the resulting m_records, and the merge depends on their sorted
 * order. Methods that touch the records assert the interface thread.
 */
#include "category/CategoryViewSubsetFilter.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "category/Category.h"
#include "category/CategoryMgr.h"
#include "category/CategoryView.h"
#include "storage/task/TaskSearchCommand.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

namespace {

// A view without a category maps to kAllCategories, so the search is not narrowed to one id. The
// view must not be null, which Create checks before constructing.
uint32_t CategoryIdOf(CCategoryView* view) {
    CCategory* category = view->Category();
    return category ? category->Id() : kAllCategories;
}

// The kept basics by task id.
std::unordered_map<int64_t, CTaskBasic*> KeptBasicsById(ICategoryTaskSource* source) {
    // Holds plain pointers without references, so whoever keeps an entry must take its own, as
    // ResolveAndSort does. With no source or a failed enumeration the map is empty, and every
    // record then stays unresolved.
    std::unordered_map<int64_t, CTaskBasic*> byId;
    os::ComPtr<IEnumTask> tasks;
    if (!source || FAILED(source->EnumTask(0, tasks.Put()))) return byId;
    ITaskBasic* task = nullptr;
    uint32_t fetched = 0;
    // Next hands over one reference with each task, so each pass ends with a Release.
    while (tasks->Next(1, &task, &fetched) == S_OK && fetched == 1) {
        if (CTaskBasic* basic = source->FindKeptBasic(task))
            byId.emplace(basic->GetTaskId(), basic);
        task->Release();
        task = nullptr;
    }
    return byId;
}

}  // namespace

HRESULT CCategoryViewSubsetFilter::Create(CCategoryView* view, uint32_t kind,
                                          const char16_t* keyword,
                                          ICategoryViewSubsetFilter** ppFilter) {
    if (!view || !ppFilter) return E_FAIL;
    // A null keyword is replaced here because std::u16string cannot be built from a null pointer.
    // The kind is stored unchecked; an unsupported one is refused only when FilterAsync starts the
    // command.
    os::ComPtr<CCategoryViewSubsetFilter> filter =
        os::ComObject<CCategoryViewSubsetFilter>::Create(view, kind, keyword ? keyword : u"");
    if (!filter) return E_FAIL;
    *ppFilter = filter.Detach();
    return S_OK;
}

// The category id is read once, here, and stays fixed for the filter's life, while GetTaskFilter
// asks the view for its filter at each call.
CCategoryViewSubsetFilter::CCategoryViewSubsetFilter(CCategoryView* view, uint32_t kind,
                                                     std::u16string keyword)
    : m_view(view), m_kind(kind), m_keyword(std::move(keyword)), m_categoryId(CategoryIdOf(view)) {}

HRESULT CCategoryViewSubsetFilter::GetView(ICategoryView** ppView) {
    ZK_ASSERT_THREAD(m_thread);
    // An out pointer already set is refused because overwriting it would lose the reference the
    // caller holds there.
    if (!ppView || *ppView) return E_POINTER;
    *ppView = os::ComPtr<ICategoryView>(static_cast<ICategoryView*>(m_view.Get())).Detach();
    return S_OK;
}

// The steps run in the order Start, SetCallback, Submit. A failure in the first two returns with
// no Complete, while a failed submission is reported twice: to the callback as E_ABORT and to the
// caller as the original code.
HRESULT CCategoryViewSubsetFilter::FilterAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    auto command = std::make_unique<CTaskSearchCommand>();
    HRESULT hr = command->Start(this);
    if (FAILED(hr)) return hr;
    os::IUnknown* source = static_cast<ICategoryViewSubsetFilter*>(this);
    hr = command->SetCallback(callback, source, cookie);
    if (FAILED(hr)) return hr;
    CCategoryMgr* manager = m_view->Manager();
    // A missing manager counts as a refused submission, so the callback is told in that case too.
    hr = manager ? manager->Submit(std::move(command)) : E_FAIL;
    if (FAILED(hr)) {
        // The command went unrun and says nothing: the caller still hears the end.
        os::ComPtr<ISubsetFilterCallback> completion;
        // This Complete runs inside FilterAsync, before the caller sees the return value. A
        // callback that is null or lacks ISubsetFilterCallback is skipped.
        if (callback && SUCCEEDED(os::ComPtr<os::IUnknown>(callback).As(&completion)))
            completion->Complete(source, E_ABORT, cookie);
        return hr;
    }
    return S_OK;
}

// Counts unresolved records too, so it can exceed what EnumTask lists: three records, one without
// a basic, give a count of 3 but at most two tasks.
HRESULT CCategoryViewSubsetFilter::GetTaskCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_POINTER;
    *pCount = static_cast<uint32_t>(m_records.size());
    return S_OK;
}

HRESULT CCategoryViewSubsetFilter::GetTaskViewIndex(uint32_t index, uint32_t* pPosition) {
    ZK_ASSERT_THREAD(m_thread);
    // The index is tested before the pointer, so a bad index with a null pointer answers
    // E_INVALIDARG.
    if (index >= m_records.size()) return E_INVALIDARG;
    if (!pPosition) return E_POINTER;
    *pPosition = m_records[index].position;
    return S_OK;
}

HRESULT CCategoryViewSubsetFilter::EnumTask(uint32_t level, IEnumTask** ppEnum) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppEnum || *ppEnum) return E_POINTER;
    os::ComPtr<CEnumTask> tasks;
    HRESULT hr = CEnumTask::CreateInstance(&tasks);
    if (FAILED(hr)) return hr;
    for (const SubsetFilterResultRecord& record : m_records) {
        if (record.task && record.task->GetLoadLevel() >= level) tasks->Add(record.task.Get());
    }
    *ppEnum = os::ComPtr<IEnumTask>(tasks.Get()).Detach();
    return S_OK;
}

// A linear merge of two lists that ResolveAndSort has already ordered. Positions can be compared
// only within one view, hence the check on m_view.
HRESULT CCategoryViewSubsetFilter::UnionSubset(ICategoryViewSubsetFilter* other) {
    ZK_ASSERT_THREAD(m_thread);
    if (!other) return E_INVALIDARG;
    // This class is the interface's only implementation.
    auto* theirs = static_cast<CCategoryViewSubsetFilter*>(other);
    ZK_ASSERT_THREAD(theirs->m_thread);
    if (theirs->m_view != m_view) return E_INVALIDARG;
    // Tested before the self check, so an empty filter united with itself answers S_FALSE, a
    // filled one S_OK.
    if (theirs->m_records.empty()) return S_FALSE;
    if (theirs == this) return S_OK;
    std::vector<SubsetFilterResultRecord> merged;
    merged.reserve(m_records.size() + theirs->m_records.size());
    auto mine = m_records.begin();
    auto other_ = theirs->m_records.begin();
    while (mine != m_records.end() && other_ != theirs->m_records.end()) {
        // At equal positions this filter's record stays and the other's is passed over. Positions
        // 1, 4 merged with 2, 4, 7 give 1, 2, 4, 7.
        if (mine->position <= other_->position) {
            if (mine->position == other_->position) ++other_;
            merged.push_back(std::move(*mine++));
        } else {
            // Copied, not moved, because the other filter keeps its records. Those of this filter
            // may be moved out, as merged replaces them at the end.
            merged.push_back(*other_++);
        }
    }
    for (; mine != m_records.end(); ++mine) merged.push_back(std::move(*mine));
    for (; other_ != theirs->m_records.end(); ++other_) merged.push_back(*other_);
    m_records = std::move(merged);
    return S_OK;
}

void CCategoryViewSubsetFilter::GetTaskFilter(CTaskFilterSql* pFilter) {
    ZK_ASSERT_THREAD(m_thread);
    m_view->GetFilter().AppendSql(pFilter);
}

void CCategoryViewSubsetFilter::SetResultTaskIds(std::vector<uint64_t> ids) {
    ZK_ASSERT_THREAD(m_thread);
    m_records.clear();
    m_records.reserve(ids.size());
    // Each record starts without a basic and at the highest position, which is what an id not
    // found in memory keeps.
    for (uint64_t id : ids) m_records.push_back({id, nullptr, 0xFFFFFFFF});
    if (!m_records.empty()) ResolveAndSort();
}

// Collects the kept basics into a map once, so each record costs one lookup instead of a walk over
// all tasks. The positions are those of the moment and are not refreshed when the view changes
// later.
void CCategoryViewSubsetFilter::ResolveAndSort() {
    ZK_ASSERT_THREAD(m_thread);
    CCategoryMgr* manager = m_view->Manager();
    const std::unordered_map<int64_t, CTaskBasic*> kept =
        KeptBasicsById(manager ? manager->GetTaskSource() : nullptr);
    for (SubsetFilterResultRecord& record : m_records) {
        auto found = kept.find(static_cast<int64_t>(record.taskId));
        if (found == kept.end()) continue;
        record.task = os::ComPtr<CTaskBasic>(found->second);
        (void)m_view->GetTaskIndex(record.task.Get(), &record.position);
    }
    // Unresolved records share 0xFFFFFFFF, the largest uint32_t, and so go last; the stable sort
    // leaves them in the order delivered. Ids 10, 11, 12 at positions 5, unresolved, 2 end up as
    // 12, 10, 11.
    std::stable_sort(m_records.begin(), m_records.end(),
                     [](const SubsetFilterResultRecord& a, const SubsetFilterResultRecord& b) {
                         return a.position < b.position;
                     });
}

}  // namespace ZkTorvane
