/*
 * Keeps the ordered list of tasks that belong to one category, or to the root, and pass the view's
 * filter, and answers COM-style callers about it. Task changes arrive through OnTaskChange, which
 * tests the filter and inserts, refreshes or removes the task, while events go out through the
 * manager. Sorting and grouping are not done in place: a command is prepared and submitted to the
 * manager, and ApplyOrder takes a finished order into the list. Category and manager are held
 * weakly and can vanish, so they are checked at each use. Event listeners can change or release
 * the view, so methods hold a reference to it and look things up again after firing. Methods that
 * read or change the list assert the view's thread.
 */
#include "category/CategoryView.h"

#include <algorithm>
#include <new>

#include "category/Category.h"
#include "category/CategoryMgr.h"
#include "category/CategoryViewEventFirer.h"
#include "category/CategoryViewSortCommand.h"
#include "category/CategoryViewSubsetFilter.h"
#include "category/TaskArray.h"
#include "category/ViewLoadTaskForwarder.h"
#include "category/filter/TaskPropertyColumns.h"
#include "category/filter/ViewOrderQuery.h"
#include "category/filter/ViewTypeFilter.h"
#include "foundation/KernelResults.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

namespace {

// Unread is the absence of the kUserRead bit, so a task whose flags are 0 counts as unread.
bool IsUnread(CTaskBasic* basic) { return (basic->GetFlags() & CTaskBasic::kUserRead) == 0; }

// *ppArray = a new copy of values, *pCount their count; S_FALSE, count 0 and
// no array when there is none.
HRESULT HandOutArray(const std::vector<uint32_t>& values, uint32_t** ppArray, uint32_t* pCount) {
    *pCount = 0;
    // Leaves *ppArray untouched; callers here have already required it to be null, so the client
    // sees a null array with S_FALSE.
    if (values.empty()) return S_FALSE;
    // The array belongs to the client and comes back through one of the Release methods, which use
    // delete[]; changing the allocation here means changing those too.
    uint32_t* array = new (std::nothrow) uint32_t[values.size()];
    if (!array) return kNoAnswerBuffer;
    std::copy(values.begin(), values.end(), array);
    *ppArray = array;
    *pCount = static_cast<uint32_t>(values.size());
    return S_OK;
}

}  // namespace

// A null category or manager is accepted and becomes an empty weak pointer. The view never keeps
// either alive.
CCategoryView::CCategoryView(uint32_t type, CCategory* category, CCategoryMgr* manager,
                             std::unique_ptr<CTaskFilterAnd> filter)
    : m_type(type),
      m_category(category ? category->GetWeakPtr() : os::WeakPtr<CCategory>()),
      m_manager(manager ? manager->GetWeakPtr() : os::WeakPtr<CCategoryMgr>()),
      m_filter(std::move(filter)),
      m_list(CCategoryViewTaskList::VariantOfViewType(type),
             static_cast<ICategoryViewTaskListOwner*>(this)) {}

// A null category is treated as the root when the filter is built, although the view itself then
// has no category to return.
HRESULT CCategoryView::Create(uint32_t type, CCategory* category, CCategoryMgr* manager,
                              os::ComPtr<CCategoryView>* ppView) {
    *ppView = os::ComObject<CCategoryView>::Create(
        type, category, manager, BuildFilter(type, category ? category->Id() : CCategory::kRootId));
    return *ppView ? S_OK : E_FAIL;
}

// Combines the condition for the view type with one for the place. With a category id other than
// kRootId only tasks of that id match; for the root, only tasks without a user category do. The id
// is fixed in the filter at creation.
std::unique_ptr<CTaskFilterAnd> CCategoryView::BuildFilter(uint32_t type, uint32_t categoryId) {
    std::unique_ptr<CTaskFilterAnd> filter = CreateViewTypeFilter(type);
    if (categoryId != CCategory::kRootId) {
        filter->AddCondition(std::make_unique<CTaskFilterCategoryId>(categoryId));
    } else {
        filter->AddCondition(std::make_unique<CTaskFilterNoUserCategory>());
    }
    return filter;
}

// These tasks stay out of a view whatever its filter says. Qualifies asks this first, so the
// filter is not run for them.
bool CCategoryView::KeepsOut(CTaskBasic* basic) {
    return basic->IsBackgroundFlag() || basic->IsPreDownload() || basic->IsBeingDestroyed();
}

// ICategoryView.

HRESULT CCategoryView::GetId(uint32_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pId) return E_INVALIDARG;
    *pId = m_id;
    return S_OK;
}

HRESULT CCategoryView::GetType(uint32_t* pType) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pType) return E_INVALIDARG;
    *pType = m_type;
    return S_OK;
}

HRESULT CCategoryView::GetCategory(ICategory** ppCategory) {
    ZK_ASSERT_THREAD(m_thread);
    // The out pointer must arrive null: overwriting a live interface pointer would leak the
    // reference it holds. The other getters that hand out an interface or array mostly follow the
    // same rule.
    if (!ppCategory || *ppCategory) return E_INVALIDARG;
    // Null both for a view created without a category and for one that has outlived it; either way
    // the caller gets E_FAIL.
    CCategory* category = m_category.get();
    if (!category) return E_FAIL;
    *ppCategory = os::ComPtr<ICategory>(category).Detach();
    return S_OK;
}

// Reads the list as it stands. Unlike GetTaskAt, it does not trigger a postponed sort first.
HRESULT CCategoryView::GetTask(uint32_t position, ITaskBasic** ppTask) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppTask || *ppTask) return E_INVALIDARG;
    if (position >= m_list.GetCount()) return kIndexOutOfRange;
    CTaskBasic* basic = m_list.GetTaskAt(position);
    if (!basic) return E_FAIL;
    *ppTask = os::ComPtr<ITaskBasic>(basic).Detach();
    return S_OK;
}

HRESULT CCategoryView::GetTaskCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = m_list.GetCount();
    return S_OK;
}

HRESULT CCategoryView::GetUserUnreadTaskCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = m_list.GetUnreadCount();
    return S_OK;
}

HRESULT CCategoryView::GetTaskIndex(ITaskBasic* task, uint32_t* pPosition) {
    ZK_ASSERT_THREAD(m_thread);
    if (!task || !pPosition) return E_INVALIDARG;
    CTaskBasic* basic = FindBasic(task);
    // An unknown or unlisted task gives -1, which the client receives as 4294967295 together with
    // S_FALSE, so the result code must be checked before the position is used.
    const int32_t position = basic ? m_list.IndexOf(basic) : -1;
    *pPosition = static_cast<uint32_t>(position);
    return position < 0 ? S_FALSE : S_OK;
}

HRESULT CCategoryView::LoadTaskAsync(uint32_t first, uint32_t count, uint32_t level,
                                     os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (count == 0) return E_INVALIDARG;
    // The task source is reached through the manager; with either one gone there is nobody to do
    // the loading.
    CCategoryMgr* manager = Manager();
    ICategoryTaskSource* source = manager ? manager->GetTaskSource() : nullptr;
    if (!source) return kKernelNotReady;
    // Keeps the view alive until the call returns, even if the source or a callback drops the last
    // outside reference meanwhile.
    const os::ComPtr<CCategoryView> self(this);
    // A callback without the view's load interface hears nothing; the load runs.
    os::ComPtr<ICategoryViewLoadTaskCallback> typed;
    os::ComPtr<ILoadTaskCallback> forwarder;
    if (callback &&
        SUCCEEDED(callback->QueryInterface(ICategoryViewLoadTaskCallback::kIid, typed.PutVoid())) &&
        typed)
        forwarder = os::ComObject<CViewLoadTaskForwarder>::Create(std::move(typed));
    return source->LoadViewTasksAsync(this, first, count, static_cast<int32_t>(level),
                                      forwarder.Get(), Face(), cookie);
}

HRESULT CCategoryView::GetAllTask(bool recursive, ITaskBasic*** pppTasks, uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pppTasks || *pppTasks || !pCount) return E_INVALIDARG;
    os::ComPtr<IEnumTask> tasks;
    // Level 0 sets no lower bound on the load level, so EnumerateOwnTasks adds tasks that are
    // hardly loaded as well.
    const HRESULT hr = EnumTask(0, recursive, tasks.Put());
    if (FAILED(hr)) return hr;
    return CopyTasksToArray(tasks.Get(), pppTasks, pCount);
}

HRESULT CCategoryView::ReleaseAllTask(ITaskBasic** ppTasks) {
    ZK_ASSERT_THREAD(m_thread);
    return FreeTaskArray(ppTasks);
}

// Collects tasks whose load level is at least the given one, into an enumerator the caller owns.
// Levels 0 to 2 are accepted.
HRESULT CCategoryView::EnumTask(uint32_t level, bool recursive, IEnumTask** ppEnum) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppEnum || *ppEnum || level > 2) return E_INVALIDARG;
    os::ComPtr<CEnumTask> tasks;
    HRESULT hr = CEnumTask::CreateInstance(&tasks);
    if (FAILED(hr)) return hr;
    // With a category, the category does the collecting, since a recursive request reaches beyond
    // this view. Without one, only this view's own list is walked and recursive has no effect.
    if (CCategory* category = Category()) {
        category->CollectViewTasks(m_type, recursive, level, tasks.Get());
    } else {
        EnumerateOwnTasks(level, tasks.Get());
    }
    *ppEnum = os::ComPtr<IEnumTask>(tasks.Get()).Detach();
    return S_OK;
}

HRESULT CCategoryView::MoveTask(const uint32_t* positions, uint32_t count, uint32_t target) {
    ZK_ASSERT_THREAD(m_thread);
    // kAllPositions is a marker and not a real count; letting it through would make
    // MoveTaskPositions read far past the end of the array.
    if (!positions || count == 0 || count == CCategoryViewTaskList::kAllPositions)
        return E_INVALIDARG;
    return MoveTaskPositions(positions, count, target, kMoveByUser);
}

// A request that is accepted returns E_PENDING. That is a failure code to the FAILED macro, so
// callers must compare for it explicitly.
HRESULT CCategoryView::SortTaskAsync(const uint32_t* keys, uint32_t count, os::IUnknown* callback,
                                     uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // No keys at all is a valid request, with keys null and count 0: it asks for the manual order
    // back.
    if (count > kSortKeyCount || (!keys && count != 0)) return E_INVALIDARG;
    CTaskSortProperty property;
    property.FromKeys(std::span(keys, count));
    // Asking for the sort already in force ends here: nothing is submitted and the callback is not
    // used.
    if (property.Equals(m_sortProperty)) return S_OK;
    const os::ComPtr<CCategoryView> self(this);
    // The manual order, kept for a later sort without keys: the order
    // application saves only while the view has no sort property, which it
    // has by then.
    if (m_sortProperty.IsEmpty()) m_list.SaveCurrentOrder();
    m_sortProperty = property;
    // When going back to the manual order, the saved one is put back at once and listeners are
    // told straight away. The command below is still submitted.
    if (property.IsEmpty() && m_list.RestoreSavedOrder() == 1) FireTaskSorted(0);
    auto command = std::make_unique<CCategoryViewSortCommand>();
    HRESULT hr = command->SetCallback(callback, Face(), cookie);
    if (FAILED(hr)) return hr;
    hr = SubmitOrderCommand(std::move(command), property, 0, ListGrouping());
    if (FAILED(hr)) return hr;
    // Stored only once the command has been accepted, so a rejected sort is not written to
    // storage.
    StoreSortProperty();
    return E_PENDING;
}

HRESULT CCategoryView::GetTaskSortProperty(uint32_t** ppKeys, uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppKeys || *ppKeys || !pCount) return E_INVALIDARG;
    // count goes in as the room available and comes back as the number of keys written. If that is
    // 0, HandOutArray answers S_FALSE with no array.
    uint32_t count = kSortKeyCount;
    std::vector<uint32_t> keys(kSortKeyCount);
    m_sortProperty.GetKeys(keys.data(), &count);
    keys.resize(count);
    return HandOutArray(keys, ppKeys, pCount);
}

HRESULT CCategoryView::ReleaseTaskSortProperty(uint32_t* keys) {
    ZK_ASSERT_THREAD(m_thread);
    delete[] keys;
    return S_OK;
}

HRESULT CCategoryView::SelectTask(uint32_t mode, const uint32_t* positions, uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    if (mode > CCategoryViewTaskList::kLastSelectMode) return E_INVALIDARG;
    // Listeners hear of it only when the list reports a change. Other outcomes of Select still
    // give the client S_OK.
    if (m_list.Select(mode, positions, count) == 1) {
        const os::ComPtr<CCategoryView> self(this);
        if (CCategoryMgr* manager = Manager()) (void)manager->RouteViewTaskSelectedChanged(Face());
    }
    return S_OK;
}

HRESULT CCategoryView::GetTaskSelected(uint32_t** ppPositions, uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppPositions || *ppPositions || !pCount) return E_INVALIDARG;
    std::vector<uint32_t> positions;
    m_list.GetSelectedPositions(&positions);
    return HandOutArray(positions, ppPositions, pCount);
}

HRESULT CCategoryView::ReleaseTaskSelected(uint32_t* positions) {
    ZK_ASSERT_THREAD(m_thread);
    delete[] positions;
    return S_OK;
}

HRESULT CCategoryView::SetActive(bool active) {
    ZK_ASSERT_THREAD(m_thread);
    if (active == m_active) return S_OK;
    const os::ComPtr<CCategoryView> self(this);
    // Must be set before RefreshSortIfNeeded, which does nothing for an inactive view. On
    // activation this submits the sort postponed while the view was inactive; on deactivation the
    // call has no effect.
    m_active = active;
    RefreshSortIfNeeded();
    if (CCategoryMgr* manager = Manager())
        CCategoryViewEventFirer(&manager->Events()).ActiveChanged(Face());
    return S_OK;
}

HRESULT CCategoryView::IsActive() {
    ZK_ASSERT_THREAD(m_thread);
    return m_active ? S_OK : S_FALSE;
}

HRESULT CCategoryView::CreateSubsetFilter(uint32_t kind, const char16_t* keyword,
                                          os::IUnknown** ppFilter) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppFilter) return E_POINTER;
    ICategoryViewSubsetFilter* filter = nullptr;
    // Whatever the reason for the failure, the client sees E_FAIL. On success the reference from
    // Create passes to the client.
    if (FAILED(CCategoryViewSubsetFilter::Create(this, kind, keyword, &filter))) return E_FAIL;
    *ppFilter = filter;
    return S_OK;
}

// ICategoryView2.

HRESULT CCategoryView::GroupTaskAsync(const uint32_t* propertyIds, uint32_t count,
                                      uint32_t groupOrder, os::IUnknown* keyCallback,
                                      uint32_t groupCookie, os::IUnknown* callback,
                                      uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // The key callback is mandatory, and must also offer the group key interface checked below;
    // the completion callback is passed on as given.
    if (!propertyIds || count == 0 || !keyCallback) return E_INVALIDARG;
    CategoryViewGroupDescription description;
    if (FAILED(keyCallback->QueryInterface(ICategoryViewGroupKeyCallback::kIid,
                                           description.keyCallback.PutVoid())) ||
        !description.keyCallback)
        return E_INVALIDARG;
    description.propertyIds.assign(propertyIds, propertyIds + count);
    description.groupOrder = groupOrder;
    description.groupCookie = groupCookie;
    const os::ComPtr<CCategoryView> self(this);
    // The list takes the new grouping before the command runs, so later sorts and queries that
    // read the list's grouping already use it. The current sort property is kept and applies
    // together with the grouping.
    m_list.SetGroupDescription(&description);
    auto command = std::make_unique<CCategoryViewGroupCommand>();
    HRESULT hr = command->SetCallback(callback, static_cast<ICategoryView2*>(this), cookie);
    if (FAILED(hr)) return hr;
    hr = SubmitOrderCommand(std::move(command), m_sortProperty, 0, &description);
    // As with SortTaskAsync, E_PENDING is the answer for a request that was accepted.
    return FAILED(hr) ? hr : E_PENDING;
}

HRESULT CCategoryView::GetGroupCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = m_list.GetGroupCount();
    return S_OK;
}

HRESULT CCategoryView::GetGroup(uint32_t index, ICategoryViewTaskGroup** ppGroup) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppGroup || *ppGroup) return E_INVALIDARG;
    CCategoryViewTaskGroup* group = m_list.GetGroup(index);
    if (!group) return kIndexOutOfRange;
    *ppGroup = os::ComPtr<ICategoryViewTaskGroup>(group).Detach();
    return S_OK;
}

HRESULT CCategoryView::GetGroupInfo(uint32_t** ppPropertyIds, uint32_t* pCount, uint32_t* pOrder,
                                    uint32_t* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppPropertyIds || *ppPropertyIds || !pCount || !pOrder || !pCookie) return E_INVALIDARG;
    const CategoryViewGroupDescription& description = m_list.GetGroupDescription();
    HRESULT hr = HandOutArray(description.propertyIds, ppPropertyIds, pCount);
    // Also leaves on S_FALSE, the answer for a view without grouping: the count is then 0 and
    // pOrder and pCookie are not written.
    if (hr != S_OK) return hr;
    *pOrder = description.groupOrder;
    *pCookie = description.groupCookie;
    return S_OK;
}

HRESULT CCategoryView::ReleaseGroupInfo(uint32_t* propertyIds) {
    ZK_ASSERT_THREAD(m_thread);
    // Null is an error here, whereas ReleaseTaskSortProperty and ReleaseTaskSelected accept it.
    if (!propertyIds) return E_INVALIDARG;
    delete[] propertyIds;
    return S_OK;
}

// Drops the grouping and also replaces the current sort by the preset for the view type. No
// callback is attached, and success is S_OK instead of E_PENDING.
HRESULT CCategoryView::CancelGroup() {
    ZK_ASSERT_THREAD(m_thread);
    const os::ComPtr<CCategoryView> self(this);
    // Comes before the submission because BuildOrderQuery, when given no group, falls back to the
    // grouping in the list and would otherwise still find the old one.
    m_list.ClearGrouping();
    m_sortProperty.InitFromPreset(m_type);
    const HRESULT hr = SubmitOrderCommand(std::make_unique<CCategoryViewSortCommand>(),
                                          m_sortProperty, 1, nullptr);
    if (FAILED(hr)) return hr;
    StoreSortProperty();
    return S_OK;
}

// ICategoryView3.

HRESULT CCategoryView::GetActiveTaskCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = m_list.CountActiveTasks();
    return S_OK;
}

HRESULT CCategoryView::GetSeletedTaskCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = m_list.GetSelectedCount();
    return S_OK;
}

HRESULT CCategoryView::IsTaskSelected(uint32_t position) {
    ZK_ASSERT_THREAD(m_thread);
    const CategoryViewTaskEntry* entry = m_list.GetEntryAt(position);
    if (!entry) return kIndexOutOfRange;
    // A nonzero stamp marks a selected entry; 0 means not selected.
    return entry->selectionStamp != 0 ? S_OK : S_FALSE;
}

// ILoadViewTaskList and IStartQueueView.

uint32_t CCategoryView::GetTaskCount() {
    ZK_ASSERT_THREAD(m_thread);
    return m_list.GetCount();
}

CTaskBasic* CCategoryView::GetTaskAt(uint32_t position) {
    ZK_ASSERT_THREAD(m_thread);
    // Submits a postponed sort if the view is active, then reads the list directly. Since sorting
    // goes through a command, the position refers to the order the list has at that moment.
    RefreshSortIfNeeded();
    return m_list.GetTaskAt(position);
}

// Moves tasks by hand in steps: turn positions into held tasks, announce TaskMoving, find the
// tasks again, move them, announce TaskMoved, store the order. A successful move replaces any
// sort, because the order is now the user's own.
HRESULT CCategoryView::MoveTaskPositions(const uint32_t* positions, uint32_t count, uint32_t target,
                                         uint32_t mode) {
    ZK_ASSERT_THREAD(m_thread);
    if (!positions || count == 0) return E_INVALIDARG;
    const os::ComPtr<CCategoryView> self(this);
    // The references here keep the raw pointers in faces valid through both events, even if a
    // listener removes or releases a task.
    std::vector<os::ComPtr<CTaskBasic>> held;
    std::vector<ITaskBasic*> faces;
    try {
        for (uint32_t i = 0; i < count; ++i) {
            // One bad position rejects the whole request. This happens before any event or change,
            // so nothing has to be undone.
            if (positions[i] >= m_list.GetCount()) return E_INVALIDARG;
            CTaskBasic* basic = m_list.GetTaskAt(positions[i]);
            if (!basic) return E_FAIL;
            // Repeated positions count once: {2, 2, 5} leads to two tasks, announced and moved
            // once each.
            if (std::find(faces.begin(), faces.end(), basic) != faces.end()) continue;
            held.emplace_back(basic);
            faces.push_back(basic);
        }
    } catch (const std::bad_alloc&) {
        return kNoAnswerBuffer;
    }
    const auto faceCount = static_cast<uint32_t>(faces.size());
    CCategoryMgr* manager = Manager();
    if (manager)
        CCategoryViewEventFirer(&manager->Events())
            .TaskMoving(Face(), faces.data(), faceCount, mode);
    // A listener may have unlisted tasks or reordered the list: the tasks that
    // are still listed move, from where they are now.
    std::vector<uint32_t> now;
    now.reserve(held.size());
    for (const os::ComPtr<CTaskBasic>& basic : held) {
        const int32_t position = m_list.IndexOf(basic.Get());
        if (position >= 0) now.push_back(static_cast<uint32_t>(position));
    }
    // Every task was unlisted by listeners, so no TaskMoved follows the TaskMoving already sent.
    if (now.empty()) return S_FALSE;
    // Cannot wrap below zero, as now holds at least one listed task. With 5 tasks last is 4, so a
    // target of 9 is cut to 4 and means the end of the list.
    const uint32_t last = m_list.GetCount() - 1;
    const int32_t moved =
        m_list.MoveRange(now.data(), static_cast<uint32_t>(now.size()), std::min(target, last));
    if (moved < 0) return E_FAIL;
    // The tasks were already in place: the sort property stays, and nothing is announced or
    // stored.
    if (moved == 0) return S_FALSE;
    // A leftover sort property would let the next refresh undo the move, and the saved order
    // predates it, so a later sort without keys must not bring it back.
    m_sortProperty.Clear();
    m_list.ForgetSavedOrder();
    // Fetched again because the manager is held weakly and listeners have run since the first
    // lookup.
    manager = Manager();
    if (manager)
        CCategoryViewEventFirer(&manager->Events())
            .TaskMoved(Face(), faces.data(), faceCount, mode);
    return StoreOrder();
}

uint32_t CCategoryView::GetActiveTaskCount() {
    ZK_ASSERT_THREAD(m_thread);
    return m_list.CountActiveTasks();
}

// Internal operations.

uint32_t CCategoryView::Id() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_id;
}

void CCategoryView::SetId(uint32_t id) {
    ZK_ASSERT_THREAD(m_thread);
    m_id = id;
}

// Needs no thread check, as the type is set at construction and not changed afterwards here.
uint32_t CCategoryView::Type() const { return m_type; }

CCategory* CCategoryView::Category() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_category.get();
}

const CTaskSortProperty& CCategoryView::GetSortProperty() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_sortProperty;
}

// Snapshot of the view for storage. A view whose category is absent is recorded with
// kNoCategoryId.
CategoryViewValues CCategoryView::StoredValues() const {
    ZK_ASSERT_THREAD(m_thread);
    CCategory* category = m_category.get();
    CategoryViewValues values;
    values.viewId = static_cast<int32_t>(m_id);
    values.type = static_cast<int32_t>(m_type);
    values.categoryId = category ? static_cast<int32_t>(category->Id()) : kNoCategoryId;
    values.packedSortProperty = static_cast<int64_t>(m_sortProperty.Pack());
    return values;
}

// Converts the stored unsigned ids to the signed ids the list works with, and applies them as a
// plain order without groups.
void CCategoryView::ApplyStoredOrder(const std::vector<uint64_t>& taskIds) {
    ZK_ASSERT_THREAD(m_thread);
    const std::vector<int64_t> ids(taskIds.begin(), taskIds.end());
    (void)m_list.ApplyOrder(ids.data(), static_cast<uint32_t>(ids.size()), 0, nullptr);
}

// Compares whether the task should be listed with whether it is. Both true: refresh its marks,
// group and sort state. Only the first: insert. Only the second: remove. Neither: nothing happens.
void CCategoryView::OnTaskChange(CTaskBasic* basic, uint32_t mask) {
    ZK_ASSERT_THREAD(m_thread);
    const os::ComPtr<CCategoryView> self(this);
    // The task must survive listeners that drop their references to it while events are routed
    // below.
    const os::ComPtr<CTaskBasic> held(basic);
    const bool qualifies = Qualifies(basic);
    const int32_t position = m_list.IndexOf(basic);
    if (qualifies && position >= 0) {
        m_list.UpdateTaskMarks(basic);
        const CategoryViewGroupDescription& group = m_list.GetGroupDescription();
        // The checks run from cheap to costly, and Regroup also changes the list, so it must stay
        // last: it is reached only when the change touches a property used for grouping.
        if (!group.propertyIds.empty() && GroupIdsDependOnChange(group.propertyIds, mask) &&
            m_list.Regroup(static_cast<uint32_t>(position)) == 1)
            RouteGrouped();
        // The sort is only marked as outdated. A burst of changes then costs one sort, submitted
        // by the next GetTaskAt or SetActive on an active view.
        if (m_sortProperty.DependsOnChange(mask)) m_list.SetUpToDate(false);
    } else if (qualifies) {
        (void)InsertTask(basic);
        // A task that appears because it was just loaded does not raise the unread event; any
        // other cause does.
        if (IsUnread(basic) && mask != kTaskChangeLoaded) RouteUnreadChanged();
        m_list.SetUpToDate(false);
    } else if (position >= 0) {
        // RemoveTask told the unread count already.
        (void)RemoveTask(basic);
    }
}

// Tests neither the filter nor whether the task is listed already; OnTaskChange does both
// beforehand. The returned position is the one at insertion, and listeners may have shifted it
// since.
uint32_t CCategoryView::InsertTask(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    const os::ComPtr<CCategoryView> self(this);
    const uint32_t position = m_list.Insert(basic);
    ITaskBasic* face = basic;
    if (CCategoryMgr* manager = Manager()) (void)manager->RouteViewTaskInserted(Face(), &face, 1);
    return position;
}

// Returns the position the task had, or -1 if it was not listed. TaskRemoving goes out while the
// task is still in the list; the selection, unread and removed events follow once it is gone, in
// that order.
int32_t CCategoryView::RemoveTask(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_list.IndexOf(basic) < 0) return -1;
    const os::ComPtr<CCategoryView> self(this);
    const os::ComPtr<CTaskBasic> held(basic);
    ITaskBasic* face = basic;
    if (CCategoryMgr* manager = Manager())
        CCategoryViewEventFirer(&manager->Events()).TaskRemoving(Face(), &face, 1);
    // A TaskRemoving listener may have removed it already (destroying it).
    CategoryViewTaskEntry entry;
    // Copies out the entry as it is removed, since the selection stamp is needed below and the
    // list no longer has it.
    const int32_t former = m_list.Remove(basic, &entry);
    if (former < 0) return -1;
    CCategoryMgr* manager = Manager();
    // The removal stands without a manager; there is just nobody to tell.
    if (!manager) return former;
    if (entry.selectionStamp != 0) (void)manager->RouteViewTaskSelectedChanged(Face());
    if (IsUnread(basic)) RouteUnreadChanged();
    // The selection and unread events may have run listeners, so the weak pointer is read again.
    if ((manager = Manager())) (void)manager->RouteViewTaskRemoved(Face(), &face, 1);
    return former;
}

void CCategoryView::OnTaskUserReadChanged(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_list.IndexOf(basic) < 0) return;
    const os::ComPtr<CCategoryView> self(this);
    // Marks are refreshed before the event, so a listener that asks the view for its unread count
    // gets the state after the change.
    m_list.UpdateTaskMarks(basic);
    RouteUnreadChanged();
}

bool CCategoryView::Lists(CTaskBasic* basic) const {
    ZK_ASSERT_THREAD(m_thread);
    return m_list.IndexOf(basic) >= 0;
}

bool CCategoryView::HoldsTasks() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_list.GetCount() != 0;
}

void CCategoryView::EnumerateOwnTasks(uint32_t level, CEnumTask* tasks) const {
    ZK_ASSERT_THREAD(m_thread);
    for (uint32_t i = 0; i < m_list.GetCount(); ++i) {
        CTaskBasic* basic = m_list.GetTaskAt(i);
        // With level 1, for instance, a task at load level 0 is skipped and one at 1 or 2 is
        // added.
        if (basic && basic->GetLoadLevel() >= level) tasks->Add(basic);
    }
}

void CCategoryView::RefreshSortIfNeeded() {
    ZK_ASSERT_THREAD(m_thread);
    // An inactive view keeps its outdated mark, so the sort is made up for when it becomes active.
    if (!m_active || m_list.IsUpToDate()) return;
    const os::ComPtr<CCategoryView> self(this);
    // Set before submitting, so that further calls, such as GetTaskAt in a loop over positions, do
    // not submit the same sort again.
    m_list.SetUpToDate(true);
    // A copy, so the property handed to the command cannot change if m_sortProperty is replaced
    // during the submission.
    const CTaskSortProperty property = m_sortProperty;
    (void)SubmitOrderCommand(std::make_unique<CCategoryViewSortCommand>(), property, 1,
                             ListGrouping());
}

// Changes the property only; it neither sorts the list, stores the property nor tells listeners.
void CCategoryView::SetSortProperty(const CTaskSortProperty& property) {
    ZK_ASSERT_THREAD(m_thread);
    m_sortProperty = property;
}

void CCategoryView::SaveCurrentOrder() {
    ZK_ASSERT_THREAD(m_thread);
    m_list.SaveCurrentOrder();
}

void CCategoryView::SetGroupDescription(const CategoryViewGroupDescription* description) {
    ZK_ASSERT_THREAD(m_thread);
    m_list.SetGroupDescription(description);
}

void CCategoryView::ApplyOrder(const std::vector<int64_t>& ids, uint32_t flag,
                               const std::vector<os::ComPtr<CCategoryViewTaskGroup>>* groups) {
    ZK_ASSERT_THREAD(m_thread);
    (void)m_list.ApplyOrder(ids.data(), static_cast<uint32_t>(ids.size()), flag, groups);
}

HRESULT CCategoryView::CreateGroup(os::ComPtr<CCategoryViewTaskGroup>* ppGroup) {
    ZK_ASSERT_THREAD(m_thread);
    return CCategoryViewTaskGroup::Create(static_cast<ICategoryViewTaskListOwner*>(this), ppGroup);
}

// Null arguments mean the view's current sort property and the list's current grouping, so a
// caller wanting no grouping must have cleared it in the list first.
std::unique_ptr<CStorageStatement> CCategoryView::BuildOrderQuery(
    const CTaskSortProperty* property, const CategoryViewGroupDescription* group) const {
    ZK_ASSERT_THREAD(m_thread);
    const CategoryViewGroupDescription& grouping = group ? *group : m_list.GetGroupDescription();
    return ZkTorvane::BuildViewOrderQuery(*m_filter, property ? *property : m_sortProperty,
                                          grouping.propertyIds);
}

void CCategoryView::FireTaskSorted(uint32_t flag) {
    ZK_ASSERT_THREAD(m_thread);
    const os::ComPtr<CCategoryView> self(this);
    if (CCategoryMgr* manager = Manager())
        CCategoryViewEventFirer(&manager->Events()).TaskSorted(Face(), flag);
}

// Common path for sort, group, cancel and refresh. The command is owned here, so if preparing
// fails or the manager is gone it is destroyed on return without being submitted.
HRESULT CCategoryView::SubmitOrderCommand(std::unique_ptr<CCategoryViewSortCommand> command,
                                          const CTaskSortProperty& property, uint32_t flag,
                                          const CategoryViewGroupDescription* group) {
    ZK_ASSERT_THREAD(m_thread);
    HRESULT hr = command->Prepare(this, property, flag, group);
    if (FAILED(hr)) return hr;
    CCategoryMgr* manager = Manager();
    if (!manager) return kKernelNotReady;
    return manager->Submit(std::move(command));
}

const CategoryViewGroupDescription* CCategoryView::ListGrouping() const {
    ZK_ASSERT_THREAD(m_thread);
    const CategoryViewGroupDescription& description = m_list.GetGroupDescription();
    // Null stands for no grouping. Otherwise the pointer refers to the description inside the list
    // and should not be kept past a change of grouping.
    return description.propertyIds.empty() ? nullptr : &description;
}

// ICategoryViewTaskListOwner.

bool CCategoryView::MatchesViewFilter(CTaskBasic* task) {
    ZK_ASSERT_THREAD(m_thread);
    return Qualifies(task);
}

HRESULT CCategoryView::GetCategoryView(ICategoryView** ppView) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppView) return E_INVALIDARG;
    *ppView = os::ComPtr<ICategoryView>(Face()).Detach();
    return S_OK;
}

// May return null at any time, so callers test the result and ask again after firing events.
CCategoryMgr* CCategoryView::Manager() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_manager.get();
}

bool CCategoryView::Qualifies(CTaskBasic* basic) const {
    ZK_ASSERT_THREAD(m_thread);
    return !KeepsOut(basic) && m_filter->Match(*basic);
}

// Translates a client's interface pointer into the task object known to the source. Without a
// manager or source the answer is null, which GetTaskIndex reports as not found.
CTaskBasic* CCategoryView::FindBasic(ITaskBasic* task) const {
    ZK_ASSERT_THREAD(m_thread);
    CCategoryMgr* manager = Manager();
    ICategoryTaskSource* source = manager ? manager->GetTaskSource() : nullptr;
    return source ? source->FindKeptBasic(task) : nullptr;
}

void CCategoryView::StoreSortProperty() {
    ZK_ASSERT_THREAD(m_thread);
    CCategoryMgr* manager = Manager();
    // A view without an id has no stored record to update, so the sort then lives only in memory.
    if (!manager || !HasId()) return;
    (void)manager->Submit(CCategoryStorageCommand::UpdateCategoryViewSortProperty(
        static_cast<int32_t>(m_id), static_cast<int64_t>(m_sortProperty.Pack())));
}

HRESULT CCategoryView::StoreOrder() {
    ZK_ASSERT_THREAD(m_thread);
    CCategoryMgr* manager = Manager();
    // Nothing to store counts as success, so a move in a view without an id still returns S_OK
    // from MoveTaskPositions.
    if (!manager || !HasId()) return S_OK;
    // Goes in as the size of the buffer, which is made to fit the whole list; the ids are copied
    // in list order, and that sequence is what gets stored.
    uint32_t count = m_list.GetCount();
    std::vector<int64_t> ids(count);
    (void)m_list.CopyTaskIds(ids.data(), &count);
    const CategoryViewOrder order{static_cast<int32_t>(m_id),
                                  std::vector<uint64_t>(ids.begin(), ids.end())};
    return manager->Submit(CCategoryStorageCommand::UpdateCategoryViewOrder(std::span(&order, 1)));
}

void CCategoryView::RouteUnreadChanged() {
    ZK_ASSERT_THREAD(m_thread);
    if (CCategoryMgr* manager = Manager()) (void)manager->RouteViewUnreadTaskCountChanged(Face());
}

void CCategoryView::RouteGrouped() {
    ZK_ASSERT_THREAD(m_thread);
    if (CCategoryMgr* manager = Manager()) (void)manager->RouteViewTaskGrouped(Face());
}

}  // namespace ZkTorvane
