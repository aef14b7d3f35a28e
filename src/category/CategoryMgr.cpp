/*
 * Owns the category tree and the aggregate views, gives both their ids, passes task changes to the
 * views and carries events to the listeners. Initialize makes the aggregate views and the root;
 * the storage load then fills the tree through CreateLoadedCategory, AssignViewId and
 * ApplyViewOrder. Tasks that arrive before the categories wait in m_pending until
 * AssignPendingTasks, and views made before the ids are known get theirs in StoreNewViews. m_index
 * finds a category by id but does not own it. Commands for the storage go out through Submit.
 */
#include "category/CategoryMgr.h"

#include <algorithm>
#include <new>
#include <string>

#include "category/Category.h"
#include "category/CategoryView.h"
#include "category/CategoryViewDescription.h"
#include "category/CategoryViewSortCommand.h"
#include "category/EnumCategory.h"
#include "category/filter/ViewOrderQuery.h"
#include "foundation/KernelResults.h"
#include "foundation/command/CommandProcessor.h"
#include "platform/DebugOutput.h"
#include "storage/category/CategoryStorageCommand.h"
#include "storage/schema/TableVersionRegistry.h"
#include "task/basic/TaskBasic.h"
#include "task/services/StartedTaskLimits.h"

namespace ZkTorvane {

namespace {

// The views the started-task scheduler's queues walk: the aggregate view of
// the not-finished tasks, and the current user's category view of every task.
constexpr uint32_t kStartQueueViewType = 2;
constexpr uint32_t kUserStartQueueViewType = 0;

// A view-type list as given: every type 0 to 4, none twice.
bool IsTypeList(const uint32_t* types, uint32_t count) {
    // Marks the types met so far: {2, 0} passes, {2, 2} fails at its second element and {5} fails
    // the range test, which must come first because seen has no element 5. With count 0 the array
    // is not read and may be null.
    std::array<bool, kViewTypeCount> seen{};
    for (uint32_t i = 0; i < count; ++i) {
        if (types[i] >= kViewTypeCount || seen[types[i]]) return false;
        seen[types[i]] = true;
    }
    return true;
}

std::vector<uint32_t> TypeList(const uint32_t* types, uint32_t count) {
    if (!types) return {};
    return std::vector<uint32_t>(types, types + count);
}

// A new copy of types in *ppTypes (null for none) and its count in *pCount,
// where each is given; false when the copy cannot be made.
bool CopyTypeList(const std::vector<uint32_t>& types, uint32_t** ppTypes, uint32_t* pCount) {
    // Written before the copy is tried, so the count is set even when the copy fails or was not
    // asked for.
    if (pCount) *pCount = static_cast<uint32_t>(types.size());
    if (!ppTypes) return true;
    *ppTypes = nullptr;
    if (types.empty()) return true;
    *ppTypes = new (std::nothrow) uint32_t[types.size()];
    if (!*ppTypes) return false;
    std::copy(types.begin(), types.end(), *ppTypes);
    return true;
}

}  // namespace

// The manager lives inside outer: a reference taken on it counts on outer, and the returned
// unique_ptr is what ends its life.
std::unique_ptr<IKernelCategoryMgr> CCategoryMgr::Create(os::IUnknown* outer,
                                                         ITorvaneCategoryOwner* owner) {
    return std::make_unique<os::ContainedObject<CCategoryMgr>>(outer, owner);
}

CCategoryMgr::CCategoryMgr(ITorvaneCategoryOwner* owner) : m_owner(owner) {}

CCategoryMgr::~CCategoryMgr() {
    ZK_ASSERT_THREAD(m_thread);
    // The kernel is going: no listener hears of it (one that took a reference
    // to the manager now would count the dying kernel). A kernel that never
    // uninitialized still tears its tree down here, silently.
    m_events.ReleaseListeners();
    if (m_state & kInitialized) Uninitialize();
}

// ICategoryMgr.

HRESULT CCategoryMgr::AttachEvent(os::IUnknown* listener) {
    ZK_ASSERT_THREAD(m_thread);
    return m_events.Attach(listener);
}

HRESULT CCategoryMgr::DetachEvent(os::IUnknown* listener) {
    ZK_ASSERT_THREAD(m_thread);
    return m_events.Detach(listener);
}

HRESULT CCategoryMgr::SetNecessaryCategoryViewType(const uint32_t* aggregateTypes,
                                                   uint32_t aggregateCount,
                                                   const uint32_t* categoryTypes,
                                                   uint32_t categoryCount) {
    ZK_ASSERT_THREAD(m_thread);
    // A null array counts as empty whatever its count says, so IsTypeList does not read through
    // it.
    if (!aggregateTypes) aggregateCount = 0;
    if (!categoryTypes) categoryCount = 0;
    if (!IsTypeList(aggregateTypes, aggregateCount) || !IsTypeList(categoryTypes, categoryCount))
        return E_INVALIDARG;
    // Both lists have passed before either is replaced, so one bad list leaves both as they were.
    // Existing views are not touched: Initialize reads the aggregate list, and
    // CreateLoadedCategory reads the category list for each new row.
    m_aggregateViewTypes = TypeList(aggregateTypes, aggregateCount);
    m_categoryViewTypes = TypeList(categoryTypes, categoryCount);
    return S_OK;
}

HRESULT CCategoryMgr::GetNecessaryCategoryViewType(uint32_t** ppAggregateTypes,
                                                   uint32_t* pAggregateCount,
                                                   uint32_t** ppCategoryTypes,
                                                   uint32_t* pCategoryCount) {
    ZK_ASSERT_THREAD(m_thread);
    // Any of the four may be null when its answer is not wanted, but not all of them.
    if (!ppAggregateTypes && !pAggregateCount && !ppCategoryTypes && !pCategoryCount)
        return E_INVALIDARG;
    if (!CopyTypeList(m_aggregateViewTypes, ppAggregateTypes, pAggregateCount))
        return kNoAnswerBuffer;
    if (!CopyTypeList(m_categoryViewTypes, ppCategoryTypes, pCategoryCount)) {
        // The first array was already handed out above; it is taken back so that a failed call
        // leaves the caller nothing to free.
        if (ppAggregateTypes) {
            delete[] * ppAggregateTypes;
            *ppAggregateTypes = nullptr;
        }
        return kNoAnswerBuffer;
    }
    return S_OK;
}

HRESULT CCategoryMgr::ReleaseNecessaryCategoryViewTypeData(uint32_t* aggregateTypes,
                                                           uint32_t* categoryTypes) {
    ZK_ASSERT_THREAD(m_thread);
    // GetNecessaryCategoryViewType makes its arrays with new[], hence delete[] here; null is fine
    // for either.
    delete[] aggregateTypes;
    delete[] categoryTypes;
    return S_OK;
}

// Starts the load, in which the command works on this object as its target. S_OK means there was
// nothing left to load, E_PENDING that the command is queued; any other answer is a failure.
HRESULT CCategoryMgr::LoadInitiallyAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    CTableVersionRegistry* database = m_owner->GetTableVersionRegistry();
    if (!database) return E_FAIL;
    auto command = std::make_unique<CCategoryLoadCommand>(this, &database->GetSealer());
    HRESULT hr = command->SetCallback(callback, Face(), cookie);
    if (FAILED(hr)) return hr;
    // Loaded already: the command has completed.
    if (command->QueueStatements() != 0) return S_OK;
    hr = Submit(std::move(command));
    // Submit turns E_PENDING into S_OK, but this caller must know that the load is still running,
    // so success becomes E_PENDING again.
    return FAILED(hr) ? hr : E_PENDING;
}

// The temporary ComPtr takes a reference and Detach passes it to the caller, who must release it;
// FindCategory and GetCategoryFromId hand out their results the same way.
HRESULT CCategoryMgr::GetRootCategory(ICategory** ppRoot) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppRoot || *ppRoot) return E_INVALIDARG;
    if (!(m_state & kInitialized) || !m_root) return E_FAIL;
    *ppRoot = os::ComPtr<ICategory>(m_root.Get()).Detach();
    return S_OK;
}

// Fills the slot before the event fires, so a listener can already fetch the view with
// GetAggregateCategoryView. A type whose slot is full answers S_OK and fires nothing.
HRESULT CCategoryMgr::CreateAggregateCategoryView(uint32_t type) {
    ZK_ASSERT_THREAD(m_thread);
    if (type >= kViewTypeCount) return E_INVALIDARG;
    if (m_aggregateViews[type]) return S_OK;
    os::ComPtr<CCategoryView> view;
    HRESULT hr = CreateViewObject(type, CCategoryView::kNoViewId, nullptr, &view);
    if (FAILED(hr)) return hr;
    m_aggregateViews[type] = view;
    m_events.List<ICategoryMgrEvents>().Fire(&ICategoryMgrEvents::AggregateCategoryViewCreated,
                                             Face(), static_cast<ICategoryView*>(view.Get()));
    // Before the stored view ids are known the new view has no id and cannot be stored;
    // StoreNewViews does both later. A view made after the ids ran out also leaves here.
    if (!view->HasId()) return S_OK;
    hr = StoreView(view.Get());
    if (FAILED(hr)) m_aggregateViews[type] = nullptr;
    return hr;
}

HRESULT CCategoryMgr::DestroyAggregateCategoryView(uint32_t type) {
    ZK_ASSERT_THREAD(m_thread);
    if (type >= kViewTypeCount) return E_INVALIDARG;
    CCategoryView* view = m_aggregateViews[type].Get();
    if (!view) return S_OK;
    // The stored view goes first: if the delete command is refused, the view stays in its slot and
    // no listener has heard of it. A view without an id has nothing stored to delete.
    if (view->HasId()) {
        auto command = std::make_unique<CCategoryDeleteCommand>();
        command->DeleteView(static_cast<int32_t>(view->Id()));
        HRESULT hr = Submit(std::move(command));
        if (FAILED(hr)) return hr;
    }
    // Emptying the slot may drop the last other reference, while the two events after it still
    // pass the face.
    os::ComPtr<CCategoryView> held = m_aggregateViews[type];
    ICategoryView* face = held.Get();
    auto& events = m_events.List<ICategoryMgrEvents>();
    m_events.List<ICategoryViewEvents>().Fire(&ICategoryViewEvents::Uninitializing, face);
    // Runs while the view is still in its slot, so listeners hear that it is no longer current
    // before they hear that it is destroyed.
    OnViewTornDown(held.Get());
    events.Fire(&ICategoryMgrEvents::AggregateCategoryViewDestroying, Face(), face);
    m_aggregateViews[type] = nullptr;
    events.Fire(&ICategoryMgrEvents::AggregateCategoryViewDestroyed, Face(), face);
    m_events.List<ICategoryViewEvents>().Fire(&ICategoryViewEvents::Uninitialized, face);
    return S_OK;
}

HRESULT CCategoryMgr::GetAggregateCategoryView(uint32_t type, ICategoryView** ppView) {
    ZK_ASSERT_THREAD(m_thread);
    if (type >= kViewTypeCount || !ppView || *ppView) return E_INVALIDARG;
    if (!m_aggregateViews[type]) return E_FAIL;
    *ppView = os::ComPtr<ICategoryView>(m_aggregateViews[type].Get()).Detach();
    return S_OK;
}

HRESULT CCategoryMgr::EnumAggregateCategoryView(IEnumCategoryView** ppEnum) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppEnum || *ppEnum) return E_INVALIDARG;
    os::ComPtr<CEnumCategoryView> views;
    HRESULT hr = CEnumCategoryView::CreateInstance(&views);
    if (FAILED(hr)) return hr;
    // The slot index is the type, so the views come out in type order, with empty slots left out.
    for (const os::ComPtr<CCategoryView>& view : m_aggregateViews) {
        if (view) views->Add(view.Get());
    }
    *ppEnum = os::ComPtr<IEnumCategoryView>(views.Get()).Detach();
    return S_OK;
}

HRESULT CCategoryMgr::FindCategory(const char16_t* name, ICategory** ppCategory) {
    ZK_ASSERT_THREAD(m_thread);
    if (!name || !ppCategory || *ppCategory) return E_INVALIDARG;
    if (!(m_state & kInitialized) || !m_root) return E_FAIL;
    CCategory* found = m_root->FindByName(name, false);
    if (!found) return E_FAIL;
    *ppCategory = os::ComPtr<ICategory>(found).Detach();
    return S_OK;
}

HRESULT CCategoryMgr::SetCurrentCategoryView(ICategoryView* face) {
    ZK_ASSERT_THREAD(m_thread);
    CCategoryView* view = nullptr;
    // A null face clears the current view. Any other face must be a view of this manager,
    // aggregate or in the tree; a view that was destroyed is not found and is refused.
    if (face && !(view = FindViewByFace(face))) return E_INVALIDARG;
    if (view == m_currentView) return S_OK;
    // Set before the event, because its listeners get only the manager and have to ask it for the
    // view.
    m_currentView = view;
    m_events.List<ICategoryMgrEvents>().Fire(&ICategoryMgrEvents::CurrentCategoryViewChanged,
                                             Face());
    return S_OK;
}

HRESULT CCategoryMgr::GetCurrentCategoryView(ICategoryView** ppView) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppView || *ppView) return E_INVALIDARG;
    // Having no current view is an ordinary answer, not a failure, and *ppView stays null.
    if (!m_currentView) return S_FALSE;
    *ppView = os::ComPtr<ICategoryView>(m_currentView).Detach();
    return S_OK;
}

HRESULT CCategoryMgr::GetCategoryFromId(uint32_t id, ICategory** ppCategory) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppCategory || *ppCategory) return E_INVALIDARG;
    // The root is not in m_index, so its id answers E_FAIL here; GetRootCategory hands it out.
    CCategory* found = FindCategoryById(id);
    if (!found) return E_FAIL;
    *ppCategory = os::ComPtr<ICategory>(found).Detach();
    return S_OK;
}

HRESULT CCategoryMgr::GetCategoryViewFromId(uint32_t id, ICategoryView** ppView) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppView || *ppView) return E_INVALIDARG;
    CCategoryView* found = nullptr;
    for (const os::ComPtr<CCategoryView>& view : m_aggregateViews) {
        // A view that has no id yet reports kNoViewId, so asking for that value can match one
        // here; the test after the search refuses it.
        if (!found && view && view->Id() == id) found = view.Get();
    }
    if (!found && m_root && id != CCategoryView::kNoViewId) found = m_root->FindViewById(id);
    if (!found || id == CCategoryView::kNoViewId) return E_FAIL;
    *ppView = os::ComPtr<ICategoryView>(found).Detach();
    return S_OK;
}

// The router: while the batch operation journal is open and takes an event,
// the journal fires it at its flush; otherwise it fires now.

HRESULT CCategoryMgr::RouteViewTaskInserted(ICategoryView* view, ITaskBasic** tasks,
                                            uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    // With no open journal, or when the journal declines the event by answering false, the event
    // goes out at once. A recorded event comes back at the flush through FireViewTaskInserted,
    // which first checks that the view still exists. The other Route methods follow the same
    // pattern.
    IBatchOperationJournal* journal = OpenJournal();
    if (journal && journal->RecordViewTaskIds(view, tasks, count, kJournalTaskInserted))
        return S_OK;
    return m_events.List<ICategoryViewEvents>().Fire(&ICategoryViewEvents::TaskInserted, view,
                                                     tasks, count);
}

HRESULT CCategoryMgr::RouteViewTaskRemoved(ICategoryView* view, ITaskBasic** tasks,
                                           uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    IBatchOperationJournal* journal = OpenJournal();
    if (journal && journal->RecordViewTaskIds(view, tasks, count, kJournalTaskRemoved)) return S_OK;
    return m_events.List<ICategoryViewEvents>().Fire(&ICategoryViewEvents::TaskRemoved, view, tasks,
                                                     count);
}

HRESULT CCategoryMgr::RouteViewTaskSelectedChanged(ICategoryView* view) {
    ZK_ASSERT_THREAD(m_thread);
    IBatchOperationJournal* journal = OpenJournal();
    if (journal && journal->RecordObject(view, kJournalTaskSelectedChanged)) return S_OK;
    return m_events.List<ICategoryViewEvents>().Fire(&ICategoryViewEvents::TaskSelectedChanged,
                                                     view);
}

HRESULT CCategoryMgr::RouteViewUnreadTaskCountChanged(ICategoryView* view) {
    ZK_ASSERT_THREAD(m_thread);
    IBatchOperationJournal* journal = OpenJournal();
    // The direct path goes through FireUnreadTaskCountChanged for its debug line. That returns
    // nothing, so this router answers S_OK in both cases.
    if (!journal || !journal->RecordObject(view, kJournalUnreadTaskCountChanged))
        FireUnreadTaskCountChanged(view);
    return S_OK;
}

HRESULT CCategoryMgr::RouteViewTaskGrouped(ICategoryView* view) {
    ZK_ASSERT_THREAD(m_thread);
    IBatchOperationJournal* journal = OpenJournal();
    if (journal && journal->RecordObject(view, kJournalTaskGrouped)) return S_OK;
    return m_events.List<ICategoryViewGroupEvents>().Fire(&ICategoryViewGroupEvents::TaskGrouped,
                                                          view);
}

HRESULT CCategoryMgr::RouteCategoryTaskInserted(ICategory* category, ITaskBasic** tasks,
                                                uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    IBatchOperationJournal* journal = OpenJournal();
    // Views and categories share the journal's event kinds; the Record method called is what tells
    // the two apart.
    if (journal && journal->RecordCategoryTaskIds(category, tasks, count, kJournalTaskInserted))
        return S_OK;
    return m_events.List<ICategoryEvents>().Fire(&ICategoryEvents::TaskInserted, category, tasks,
                                                 count);
}

HRESULT CCategoryMgr::RouteCategoryTaskRemoved(ICategory* category, ITaskBasic** tasks,
                                               uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    IBatchOperationJournal* journal = OpenJournal();
    if (journal && journal->RecordCategoryTaskIds(category, tasks, count, kJournalTaskRemoved))
        return S_OK;
    return m_events.List<ICategoryEvents>().Fire(&ICategoryEvents::TaskRemoved, category, tasks,
                                                 count);
}

IBatchOperationJournal* CCategoryMgr::OpenJournal() {
    ZK_ASSERT_THREAD(m_thread);
    IBatchOperationJournal* journal = m_owner->GetBatchOperationJournal();
    // A journal that exists but is not started counts as none, so the routers need only one null
    // test.
    return journal && journal->IsStarted() ? journal : nullptr;
}

void CCategoryMgr::FireUnreadTaskCountChanged(ICategoryView* view) {
    ZK_ASSERT_THREAD(m_thread);
    // Read for the debug line alone; a view without an id shows there as 4294967295, which is
    // 0xFFFFFFFF in decimal.
    uint32_t id = CCategoryView::kNoViewId, type = 0;
    if (view && os::IsDebugOutputOn()) {
        (void)view->GetId(&id);
        (void)view->GetType(&type);
    }
    if (os::IsDebugOutputOn())
        os::DebugOutput(
            "CCategoryViewEventFirer::FireCategoryViewUserUnreadTaskCountChanged : ViewId = " +
            std::to_string(id) + ", Type = " + std::to_string(static_cast<int32_t>(type)));
    m_events.List<ICategoryViewEvents>().Fire(&ICategoryViewEvents::UnreadTaskCountChanged, view);
}

// IBatchJournalEventTarget. The journal holds what it recorded alive, but a
// view or category destroyed since has had its last events: it hears no more.

ICategoryView* CCategoryMgr::LiveView(os::IUnknown* recorded) {
    ZK_ASSERT_THREAD(m_thread);
    // The router recorded the view's ICategoryView face.
    ICategoryView* face = static_cast<ICategoryView*>(recorded);
    // FindViewByFace compares addresses and does not call into the face, so a view that has left
    // its slot or its category is simply not found.
    return face && FindViewByFace(face) ? face : nullptr;
}

ICategory* CCategoryMgr::LiveCategory(os::IUnknown* recorded) {
    ZK_ASSERT_THREAD(m_thread);
    ICategory* face = static_cast<ICategory*>(recorded);
    // The root needs its own test, because FindCategoryByFace searches m_index and the root is not
    // in it. That search also calls GetId on the face, so the recorded object must still be alive.
    if (face && m_root && face == m_root->Face()) return face;
    return FindCategoryByFace(face) ? face : nullptr;
}

// The journal's flush enters here, past the router, so a flushed event cannot be recorded a second
// time.
void CCategoryMgr::FireViewTaskInserted(os::IUnknown* view, ITaskBasic** tasks, uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    if (ICategoryView* face = LiveView(view))
        m_events.List<ICategoryViewEvents>().Fire(&ICategoryViewEvents::TaskInserted, face, tasks,
                                                  count);
}

void CCategoryMgr::FireViewTaskRemoved(os::IUnknown* view, ITaskBasic** tasks, uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    if (ICategoryView* face = LiveView(view))
        m_events.List<ICategoryViewEvents>().Fire(&ICategoryViewEvents::TaskRemoved, face, tasks,
                                                  count);
}

void CCategoryMgr::FireCategoryTaskInserted(os::IUnknown* category, ITaskBasic** tasks,
                                            uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    if (ICategory* face = LiveCategory(category))
        m_events.List<ICategoryEvents>().Fire(&ICategoryEvents::TaskInserted, face, tasks, count);
}

void CCategoryMgr::FireCategoryTaskRemoved(os::IUnknown* category, ITaskBasic** tasks,
                                           uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    if (ICategory* face = LiveCategory(category))
        m_events.List<ICategoryEvents>().Fire(&ICategoryEvents::TaskRemoved, face, tasks, count);
}

void CCategoryMgr::FireViewTaskSelectedChanged(os::IUnknown* view) {
    ZK_ASSERT_THREAD(m_thread);
    if (ICategoryView* face = LiveView(view))
        m_events.List<ICategoryViewEvents>().Fire(&ICategoryViewEvents::TaskSelectedChanged, face);
}

void CCategoryMgr::FireViewUnreadTaskCountChanged(os::IUnknown* view) {
    ZK_ASSERT_THREAD(m_thread);
    if (ICategoryView* face = LiveView(view)) FireUnreadTaskCountChanged(face);
}

void CCategoryMgr::FireViewTaskGrouped(os::IUnknown* view) {
    ZK_ASSERT_THREAD(m_thread);
    ICategoryView* face = LiveView(view);
    os::ComPtr<ICategoryView2> grouped;
    // Groups are read through ICategoryView2, so a view that does not offer it fires nothing; the
    // listener still gets the ICategoryView face.
    if (!face || FAILED(face->QueryInterface(ICategoryView2::kIid, grouped.PutVoid()))) return;
    m_events.List<ICategoryViewGroupEvents>().Fire(&ICategoryViewGroupEvents::TaskGrouped, face);
}

// ICategoryMgr2.

HRESULT CCategoryMgr::GetCurrentUserCategory(ICategory** ppCategory) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppCategory || *ppCategory) return E_INVALIDARG;
    // The user's category is looked up by user name and made on first use. With no current user or
    // no root the answer is E_FAIL before anything is made.
    const std::u16string user = m_owner->GetCurrentUserName();
    if (user.empty() || !m_root) return E_FAIL;
    os::ComPtr<CCategory> category(m_root->FindByUserName(user));
    const std::vector<uint8_t> digest = m_owner->GetPasswordDigest();
    if (!category) {
        // Position -1 appends the category after the other children. The list {0} gives it the
        // view of type 0 alone, the same as CreateLoadedCategory does for a row with a user name,
        // and the type GetStartQueueView asks for.
        HRESULT hr = CreateChildCategory(m_root.Get(), -1, {0}, &category);
        if (FAILED(hr)) return hr;
        // CreateChildCategory does not fire ChildCreated, so it is fired here, before the name and
        // the user name are set.
        m_events.List<ICategoryEvents>().Fire(&ICategoryEvents::ChildCreated, m_root->Face(),
                                              category->Face());
        (void)category->SetName(u"Private");
        (void)category->SetDescription(u"Private space");
        (void)category->SetUserName(user.c_str());
        (void)category->SetAccountPassword(digest);
    }
    // The category is handed out only when its digest equals the owner's. An empty digest is
    // refused before the comparison, so it does not match an empty one held by the category.
    if (digest.empty() || digest != category->GetAccountPassword()) return E_FAIL;
    *ppCategory = os::ComPtr<ICategory>(category->Face()).Detach();
    return S_OK;
}

// ICategoryMgr3.

HRESULT CCategoryMgr::CreateCategoryViewDescription(ICategoryViewDescription** ppDescription) {
    ZK_ASSERT_THREAD(m_thread);
    return CCategoryViewDescription::CreateForOwner(Face(), ppDescription);
}

// ICategoryIdCounterOwner.

void CCategoryMgr::RaiseCategoryIdCounter(uint32_t id) {
    ZK_ASSERT_THREAD(m_thread);
    m_categoryIds.Raise(id);
}

void CCategoryMgr::RaiseViewIdCounter(uint32_t id) {
    ZK_ASSERT_THREAD(m_thread);
    m_viewIds.Raise(id);
}

// IKernelCategoryMgr.

bool CCategoryMgr::IsInitialized() {
    ZK_ASSERT_THREAD(m_thread);
    return (m_state & kInitialized) != 0;
}

void CCategoryMgr::TellView(CCategoryView* view, CTaskBasic* basic, uint32_t mask) {
    ZK_ASSERT_THREAD(m_thread);
    // A background or pre-download task stays out of the views, but a view
    // that lists it (it turned so while listed) is told, and drops it.
    if (view && (!CCategoryView::KeepsOut(basic) || view->Lists(basic)))
        view->OnTaskChange(basic, mask);
}

int CCategoryMgr::DispatchTaskChange(CTaskBasic* basic, uint32_t mask) {
    ZK_ASSERT_THREAD(m_thread);
    if (!(m_state & kInitialized)) return 0;
    // Keeps the task alive through the whole loop: a listener reached from one view may drop the
    // last other reference.
    const os::ComPtr<CTaskBasic> held(basic);
    // Each round tells the aggregate view of one type and then the view of that type in the task's
    // category. The temporary ComPtr holds a view during its call, in case a listener empties the
    // slot it came from.
    for (uint32_t type = 0; type < kViewTypeCount; ++type) {
        TellView(os::ComPtr<CCategoryView>(m_aggregateViews[type]).Get(), basic, mask);
        // Looked up anew: a listener of the aggregate view may move the task.
        CCategory* category = CategoryOf(basic);
        TellView(
            category ? os::ComPtr<CCategoryView>(category->GetViewByType(type)).Get() : nullptr,
            basic, mask);
    }
    // 0 for a task that the views keep out, and also, above, for a manager that is not
    // initialized; 1 otherwise.
    return CCategoryView::KeepsOut(basic) ? 0 : 1;
}

// Works as DispatchTaskChange does, but leaves out the views of the task's category and reports
// nothing back.
void CCategoryMgr::DispatchToAggregateViews(CTaskBasic* basic, uint32_t mask) {
    ZK_ASSERT_THREAD(m_thread);
    if (!(m_state & kInitialized)) return;
    const os::ComPtr<CTaskBasic> held(basic);
    for (uint32_t type = 0; type < kViewTypeCount; ++type)
        TellView(os::ComPtr<CCategoryView>(m_aggregateViews[type]).Get(), basic, mask);
}

void CCategoryMgr::OnTaskUserReadChanged(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    for (uint32_t type = 0; type < kViewTypeCount; ++type) {
        if (os::ComPtr<CCategoryView> view = m_aggregateViews[type])
            view->OnTaskUserReadChanged(basic);
    }
    // The category tells its own views. A task that is in no indexed category, such as one left in
    // the root, is reported to the aggregate views only.
    if (CCategory* category = CategoryOf(basic)) category->NotifyUnreadChanged(basic);
}

IStartQueueView* CCategoryMgr::GetStartQueueView(uint32_t queue) {
    ZK_ASSERT_THREAD(m_thread);
    // The pointer carries no reference of its own and is null when the slot is empty, so the
    // caller must not keep it past a point where the view could be destroyed.
    if (queue == kStartQueueShared) return m_aggregateViews[kStartQueueViewType].Get();
    if (queue != kStartQueueUser || !m_root) return nullptr;
    const std::u16string& user = m_owner->GetCurrentUserName();
    // With no current user, or while the user's category does not exist, there is no user queue
    // and the answer is null. Unlike GetCurrentUserCategory, this does not make the category.
    CCategory* category = user.empty() ? nullptr : m_root->FindByUserName(user);
    return category ? category->GetViewByType(kUserStartQueueViewType) : nullptr;
}

void CCategoryMgr::RefreshActiveViews() {
    ZK_ASSERT_THREAD(m_thread);
    for (uint32_t type = 0; type < kViewTypeCount; ++type) {
        if (os::ComPtr<CCategoryView> view = m_aggregateViews[type]) view->RefreshSortIfNeeded();
    }
    if (m_root) m_root->ForEachView([](CCategoryView* view) { view->RefreshSortIfNeeded(); });
}

void CCategoryMgr::PlaceLoadedTask(CTaskBasic* basic, int32_t categoryId) {
    ZK_ASSERT_THREAD(m_thread);
    // The cast keeps the bits: a stored -1 becomes 0xFFFFFFFF, the root's id, which m_index does
    // not hold, so the task stays in the root.
    const uint32_t id = static_cast<uint32_t>(categoryId);
    if (m_state & kCategoriesLoaded) {
        // An id that names no category leaves the task in the root.
        if (CCategory* category = FindCategoryById(id)) category->AttachLoadedTask(basic);
    } else {
        // The categories are not loaded, so the id cannot be resolved yet. The task waits under
        // it, held by a reference, until AssignPendingTasks; the aggregate views hear of it at
        // once through the dispatch below.
        m_pending[id].emplace_back(basic);
    }
    (void)DispatchTaskChange(basic, kTaskChangeLoaded);
}

void CCategoryMgr::ApplyUserIdentity(const std::u16string& userName,
                                     const std::vector<uint8_t>& digest) {
    ZK_ASSERT_THREAD(m_thread);
    // Updates a category that already exists and makes none. GetCurrentUserCategory later compares
    // this digest with the owner's, so the two have to be kept in step.
    if (userName.empty() || !m_root) return;
    if (CCategory* category = m_root->FindByUserName(userName))
        (void)category->SetAccountPassword(digest);
}

void CCategoryMgr::RemoveTaskFromViews(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    // Every view that lists it drops it, whatever the task says of itself: a
    // destroyed task must leave no pointer behind.
    const os::ComPtr<CTaskBasic> held(basic);
    for (uint32_t type = 0; type < kViewTypeCount; ++type) {
        if (os::ComPtr<CCategoryView> view = m_aggregateViews[type]) (void)view->RemoveTask(basic);
    }
    if (os::ComPtr<CCategory> category{CategoryOf(basic)}) category->RemoveTask(basic);
    // Comes last, because CategoryOf above finds the category through this very link.
    basic->SetCategory(nullptr);
}

HRESULT CCategoryMgr::Initialize() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_state & kInitialized) return S_OK;
    for (uint32_t type : m_aggregateViewTypes) {
        // The slot may be full already, from CreateAggregateCategoryView or from an earlier
        // Initialize that failed half way; that view is kept and not announced again.
        if (m_aggregateViews[type]) continue;
        os::ComPtr<CCategoryView> view;
        HRESULT hr = CreateViewObject(type, CCategoryView::kNoViewId, nullptr, &view);
        if (FAILED(hr)) return hr;
        m_aggregateViews[type] = view;
        m_events.List<ICategoryMgrEvents>().Fire(&ICategoryMgrEvents::AggregateCategoryViewCreated,
                                                 Face(), static_cast<ICategoryView*>(view.Get()));
    }
    // The null parent makes this the root: no id is taken from the counter, and it gets no views
    // and no entry in m_index.
    HRESULT hr = CreateCategoryObject(CCategory::kRootId, nullptr, -1, {}, &m_root);
    if (FAILED(hr)) return hr;
    // Set before the event, so that a listener of Initialized can already call GetRootCategory.
    m_state |= kInitialized;
    m_events.List<ICategoryMgrEvents>().Fire(&ICategoryMgrEvents::Initialized, Face());
    return S_OK;
}

void CCategoryMgr::TearDownAggregateView(uint32_t type) {
    ZK_ASSERT_THREAD(m_thread);
    // The reference keeps the view alive after its slot is emptied. Unlike
    // DestroyAggregateCategoryView, this submits no delete command, so the stored view remains for
    // a later load. Here the manager's Destroying and Destroyed events enclose the view's own
    // pair.
    os::ComPtr<CCategoryView> view = m_aggregateViews[type];
    ICategoryView* face = view.Get();
    auto& events = m_events.List<ICategoryMgrEvents>();
    auto& viewEvents = m_events.List<ICategoryViewEvents>();
    events.Fire(&ICategoryMgrEvents::AggregateCategoryViewDestroying, Face(), face);
    viewEvents.Fire(&ICategoryViewEvents::Uninitializing, face);
    OnViewTornDown(view.Get());
    m_aggregateViews[type] = nullptr;
    viewEvents.Fire(&ICategoryViewEvents::Uninitialized, face);
    events.Fire(&ICategoryMgrEvents::AggregateCategoryViewDestroyed, Face(), face);
}

void CCategoryMgr::Uninitialize() {
    ZK_ASSERT_THREAD(m_thread);
    if (!(m_state & kInitialized)) return;
    m_events.List<ICategoryMgrEvents>().Fire(&ICategoryMgrEvents::Uninitializing, Face());
    // The aggregate views go before the root, so the tree is still there for whatever their
    // listeners look up.
    for (uint32_t type = 0; type < kViewTypeCount; ++type) {
        if (m_aggregateViews[type]) TearDownAggregateView(type);
    }
    // The tree goes as its references do; what callers hold of it reaches no
    // manager from here on.
    m_root = nullptr;
    m_weak.InvalidateWeakPtrs();
    // The index and m_currentView hold plain pointers into the tree, so both must be cleared along
    // with it.
    m_index.clear();
    m_pending.clear();
    m_currentView = nullptr;
    // The tree is gone: a later Initialize loads it again.
    m_state = 0;
    // The id counters are not reset, so an id handed out before this point is not handed out again
    // after the next Initialize.
    m_events.List<ICategoryMgrEvents>().Fire(&ICategoryMgrEvents::Uninitialized, Face());
}

// ICategoryLoadTarget.

uint32_t CCategoryMgr::GetStateWord() {
    ZK_ASSERT_THREAD(m_thread);
    return m_state;
}

os::IUnknown* CCategoryMgr::CreateLoadedCategory(const CategoryRowValues& row) {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t id = static_cast<uint32_t>(row.id);
    // An id made in this run before the load (from a stored maximum below the
    // rows) keeps its category; the row is skipped.
    if (!m_root || id == CCategory::kRootId || m_index.count(id)) return nullptr;
    // A row whose parent is not in the index goes under the root. That is right for top-level
    // rows, but it also means that a parent must be loaded before its children for them to keep
    // their place.
    CCategory* parent = FindCategoryById(static_cast<uint32_t>(row.parentId));
    if (!parent) parent = m_root.Get();
    // A row with a user name is a private category and gets the view of type 0 alone, whatever the
    // manager's list says.
    const std::vector<uint32_t> types =
        row.userName.empty() ? m_categoryViewTypes : std::vector<uint32_t>{0};
    os::ComPtr<CCategory> category;
    // The row's id is kept and the counter is raised above it: after a row with id 7, the next new
    // category gets 8 or more.
    if (FAILED(CreateCategoryObject(id, parent, 0, types, &category))) return nullptr;
    category->LoadFields(row);
    return static_cast<ICategory*>(category.Get());
}

os::IUnknown* CCategoryMgr::AssignViewId(int32_t categoryId, int32_t type, int32_t viewId) {
    ZK_ASSERT_THREAD(m_thread);
    // The type is about to index the slot array, so a stored value outside it names no view. A
    // missing view id is refused in the same way.
    if (type < 0 || static_cast<uint32_t>(type) >= kViewTypeCount) return nullptr;
    const uint32_t id = static_cast<uint32_t>(viewId);
    if (id == CCategoryView::kNoViewId) return nullptr;
    CCategory* category = nullptr;
    // kNoCategoryId stands for an aggregate view, found in the manager's own slots. Any other id
    // must name a category already in the index, so the categories have to be loaded before their
    // views.
    if (categoryId != kNoCategoryId &&
        !(category = FindCategoryById(static_cast<uint32_t>(categoryId))))
        return nullptr;
    CCategoryView* view = category ? category->GetViewByType(static_cast<uint32_t>(type))
                                   : m_aggregateViews[type].Get();
    // The view was already made at the start or with its category and only takes on its stored id.
    // Raising the counter keeps that id from going to a new view as well.
    if (view) {
        view->SetId(id);
        m_viewIds.Raise(id);
        return static_cast<ICategoryView*>(view);
    }
    // A view made by CreateView (or an aggregate view of a type no longer made
    // at start) comes back as stored.
    os::ComPtr<CCategoryView> made;
    // Given a real id, CreateViewObject sets it and raises the counter itself, so neither is
    // repeated here.
    if (FAILED(CreateViewObject(static_cast<uint32_t>(type), id, category, &made))) return nullptr;
    if (category) {
        category->SetView(made);
    } else {
        m_aggregateViews[type] = made;
    }
    return static_cast<ICategoryView*>(made.Get());
}

namespace {

// The sort property a stored view comes back with: its own when it has keys,
// else the type's default (its stored manual order applied after).
CTaskSortProperty RestoredSortProperty(int32_t type, int64_t packed, bool* pOwn) {
    CTaskSortProperty property;
    property.SetPacked(static_cast<uint64_t>(packed));
    *pOwn = !property.IsEmpty();
    if (!*pOwn) property.InitFromPreset(static_cast<uint32_t>(type));
    return property;
}

}  // namespace

void CCategoryMgr::ApplyViewOrder(os::IUnknown* view, const CStorageStatement* rows,
                                  const std::vector<uint64_t>& orderData,
                                  int64_t packedSortProperty) {
    ZK_ASSERT_THREAD(m_thread);
    CCategoryView* found = FindViewByFace(static_cast<ICategoryView*>(view));
    if (!found) return;
    // Keeps the view alive while its order is applied.
    const os::ComPtr<CCategoryView> held(found);
    bool own = false;
    const CTaskSortProperty property =
        RestoredSortProperty(static_cast<int32_t>(found->Type()), packedSortProperty, &own);
    // With rows the order is taken from the query's result; without them the tasks already loaded
    // are put in order.
    if (rows) {
        CCategoryViewSortCommand::ApplyOrderFromRows(*rows, found, property, nullptr);
    } else {
        CCategoryViewSortCommand::ApplyOrderToLoadedTasks(found, property, nullptr);
    }
    // A view with its own keys is done and stays sorted by them. For the others the preset only
    // gave a starting order: the stored manual order is laid over it, and the empty sort property
    // then says that no keys are in force.
    if (own) return;
    found->ApplyStoredOrder(orderData);
    found->SetSortProperty(CTaskSortProperty());
}

std::unique_ptr<CStorageStatement> CCategoryMgr::BuildViewOrderQuery(int32_t categoryId,
                                                                     int32_t /*viewId*/,
                                                                     int32_t type,
                                                                     int64_t packedSortProperty) {
    // Works on its arguments alone: it reads no member and asserts no thread. A type outside the
    // slots gives no query.
    if (type < 0 || static_cast<uint32_t>(type) >= kViewTypeCount) return nullptr;
    bool own = false;
    // ApplyViewOrder restores its sort property from the same packed value in the same way, so the
    // query and the view agree on the order.
    const CTaskSortProperty property = RestoredSortProperty(type, packedSortProperty, &own);
    const auto filter =
        CCategoryView::BuildFilter(static_cast<uint32_t>(type), static_cast<uint32_t>(categoryId));
    return ZkTorvane::BuildViewOrderQuery(*filter, property, {});
}

void CCategoryMgr::AssignPendingTasks() {
    ZK_ASSERT_THREAD(m_thread);
    // The loop runs over a local map, because the dispatch below reaches listeners and an
    // Uninitialize from one of them clears m_pending.
    std::map<uint32_t, std::vector<os::ComPtr<CTaskBasic>>> pending = std::move(m_pending);
    // A moved-from map is valid but not certain to be empty.
    m_pending.clear();
    // Set before the dispatch: a task placed from a listener then goes straight to its category
    // instead of into m_pending, and a view made there asks for an id at once.
    m_state |= kCategoriesLoaded | kViewIdsLoaded;
    for (auto& [id, tasks] : pending) {
        CCategory* category = FindCategoryById(id);
        for (const os::ComPtr<CTaskBasic>& basic : tasks) {
            // The link must be set before the dispatch, which finds the category's views through
            // it. Tasks whose id names no category stay in the root and reach only the aggregate
            // views.
            if (category) basic->SetCategory(category);
            (void)DispatchTaskChange(basic.Get(), kTaskChangeLoaded);
        }
    }
}

void CCategoryMgr::StoreNewViews() {
    ZK_ASSERT_THREAD(m_thread);
    // When nothing stored has raised a counter it is still unloaded and would refuse to give ids,
    // so it starts at 0. A counter already raised keeps its value: after a stored view id of 7,
    // the first new view gets 8.
    m_categoryIds.LoadIfUnloaded();
    m_viewIds.LoadIfUnloaded();
    const auto store = [&](CCategoryView* view) {
        ZK_ASSERT_THREAD(m_thread);
        // A view that has its id was loaded from storage or has been stored already, so it is not
        // stored again.
        if (view->HasId()) return;
        uint32_t id = 0;
        // Once the ids have run out, the view stays without one and unstored.
        if (FAILED(m_viewIds.Take(&id))) return;
        view->SetId(id);
        (void)StoreView(view);
    };
    for (const os::ComPtr<CCategoryView>& view : m_aggregateViews) {
        if (view) store(view.Get());
    }
    if (m_root) m_root->ForEachView(store);
}

// What the categories and views use.

os::WeakPtr<CCategoryMgr> CCategoryMgr::GetWeakPtr() {
    ZK_ASSERT_THREAD(m_thread);
    // Uninitialize invalidates these pointers, so whoever keeps one must test it before each use.
    return m_weak.GetWeakPtr();
}

HRESULT CCategoryMgr::Submit(std::unique_ptr<CCommand> command) {
    ZK_ASSERT_THREAD(m_thread);
    CCommandProcessor* executor = m_owner->GetCommandExecutor();
    if (!executor || !command) return E_FAIL;
    HRESULT hr = executor->Submit(std::move(command));
    // FAILED counts E_PENDING as a failure, but here it means that the command was queued. Turning
    // it into S_OK lets callers test the answer with FAILED alone.
    return hr == E_PENDING ? S_OK : hr;
}

CConfigurationStore* CCategoryMgr::GetConfigurationStore() {
    ZK_ASSERT_THREAD(m_thread);
    return m_owner->GetConfigurationStore();
}

ICategoryTaskSource* CCategoryMgr::GetTaskSource() {
    ZK_ASSERT_THREAD(m_thread);
    return m_owner->GetTaskMgr();
}

const std::vector<uint32_t>& CCategoryMgr::GetCategoryViewTypes() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_categoryViewTypes;
}

// A null parent makes the root. With a parent, kRootId asks for a new id, and any other id is
// taken as given. The tree and the index change only after all the views are made, so a failure
// leaves both untouched.
HRESULT CCategoryMgr::CreateCategoryObject(uint32_t id, CCategory* parent, int32_t position,
                                           const std::vector<uint32_t>& viewTypes,
                                           os::ComPtr<CCategory>* ppCategory) {
    ZK_ASSERT_THREAD(m_thread);
    if (!parent) {
        id = CCategory::kRootId;
    } else if (id == CCategory::kRootId) {
        // Fails while the ids are not loaded or once they have run out; nothing has been made at
        // that point.
        HRESULT hr = m_categoryIds.Take(&id);
        if (FAILED(hr)) return hr;
    } else {
        m_categoryIds.Raise(id);
    }
    os::ComPtr<CCategory> category;
    HRESULT hr = CCategory::Create(this, id, &category);
    if (FAILED(hr)) return hr;
    if (parent) {
        std::vector<os::ComPtr<CCategoryView>> views;
        for (uint32_t type : viewTypes) {
            os::ComPtr<CCategoryView> view;
            hr = CreateViewObject(type, CCategoryView::kNoViewId, category.Get(), &view);
            if (FAILED(hr)) return hr;
            views.push_back(std::move(view));
        }
        (void)parent->InsertChildAt(position, category.Get());
        for (os::ComPtr<CCategoryView>& view : views) category->SetView(std::move(view));
        m_index[id] = category.Get();
    }
    // Fires once the category has its parent, its views and its index entry, so a listener can
    // look it up by id.
    m_events.List<ICategoryEvents>().Fire(&ICategoryEvents::Initialized, category->Face());
    *ppCategory = std::move(category);
    return S_OK;
}

HRESULT CCategoryMgr::CreateChildCategory(CCategory* parent, int32_t position,
                                          const std::vector<uint32_t>& viewTypes,
                                          os::ComPtr<CCategory>* ppCategory) {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<CCategory> child;
    // kRootId together with a parent asks for a new id and does not make a root.
    HRESULT hr = CreateCategoryObject(CCategory::kRootId, parent, position, viewTypes, &child);
    if (FAILED(hr)) return hr;
    auto command = std::make_unique<CCategoryCreateCommand>();
    const int32_t parentId = static_cast<int32_t>(parent->Id());
    // Built after the insertion, so that the parent's child ids and the child's position already
    // take the new category into account.
    hr = command->Build(parentId, parent->GetChildIds(), child->GetIndexInParent(),
                        child->GetStoredViews(), GetConfigurationStore());
    // A failure to build or submit the command is not passed on: the child is in the tree by now
    // and is handed out all the same.
    if (SUCCEEDED(hr)) (void)Submit(std::move(command));
    *ppCategory = std::move(child);
    return S_OK;
}

HRESULT CCategoryMgr::CreateViewObject(uint32_t type, uint32_t id, CCategory* category,
                                       os::ComPtr<CCategoryView>* ppView) {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<CCategoryView> view;
    HRESULT hr = CCategoryView::Create(type, category, this, &view);
    if (FAILED(hr)) return hr;
    // A given id comes from storage, and the counter moves above it. Otherwise a new id is taken,
    // but only once the stored ones are known; a view made earlier waits for StoreNewViews.
    if (id != CCategoryView::kNoViewId) {
        view->SetId(id);
        m_viewIds.Raise(id);
    } else if (m_state & kViewIdsLoaded) {
        // Views made once the ids ran out stay without one, unstored.
        if (SUCCEEDED(m_viewIds.Take(&id))) view->SetId(id);
    }
    // Fires before the caller puts the view into a slot or a category, so a lookup of the view
    // through the manager does not find it yet.
    m_events.List<ICategoryViewEvents>().Fire(&ICategoryViewEvents::Initialized,
                                              static_cast<ICategoryView*>(view.Get()));
    *ppView = std::move(view);
    return S_OK;
}

// The view must have its id by now: the two callers store a view only after it was given one.
HRESULT CCategoryMgr::StoreView(CCategoryView* view) {
    ZK_ASSERT_THREAD(m_thread);
    auto command = std::make_unique<CCategoryCreateCommand>();
    command->BuildView(view->StoredValues(), GetConfigurationStore());
    return Submit(std::move(command));
}

CCategory* CCategoryMgr::FindCategoryById(uint32_t id) const {
    ZK_ASSERT_THREAD(m_thread);
    auto found = m_index.find(id);
    return found != m_index.end() ? found->second : nullptr;
}

CCategory* CCategoryMgr::FindCategoryByFace(ICategory* face) const {
    ZK_ASSERT_THREAD(m_thread);
    uint32_t id = CCategory::kRootId;
    if (!face || FAILED(face->GetId(&id))) return nullptr;
    CCategory* found = FindCategoryById(id);
    // The id alone proves nothing: a category of another manager, or one already out of the tree,
    // may carry an id that is in use here, so the address has to match too.
    return found && static_cast<ICategory*>(found) == face ? found : nullptr;
}

CCategory* CCategoryMgr::CategoryOf(CTaskBasic* basic) const {
    ZK_ASSERT_THREAD(m_thread);
    ITaskCategory* link = basic->GetCategoryObject();
    if (!link) return nullptr;
    CCategory* found = FindCategoryById(link->GetCategoryId());
    // The same check as in FindCategoryByFace, made on the ITaskCategory base, whose address
    // inside the object can differ from that of ICategory.
    return found && static_cast<ITaskCategory*>(found) == link ? found : nullptr;
}

void CCategoryMgr::ForgetCategory(CCategory* category) {
    ZK_ASSERT_THREAD(m_thread);
    auto found = m_index.find(category->Id());
    // The entry goes only if it still points to this category; another one registered under the
    // same id keeps its place.
    if (found != m_index.end() && found->second == category) m_index.erase(found);
}

void CCategoryMgr::OnViewTornDown(CCategoryView* view) {
    ZK_ASSERT_THREAD(m_thread);
    if (view != m_currentView) return;
    // Cleared before the event, so a listener that asks for the current view gets S_FALSE and not
    // the view being torn down.
    m_currentView = nullptr;
    m_events.List<ICategoryMgrEvents>().Fire(&ICategoryMgrEvents::CurrentCategoryViewChanged,
                                             Face());
}

CCategoryView* CCategoryMgr::FindViewByFace(ICategoryView* face) {
    ZK_ASSERT_THREAD(m_thread);
    for (const os::ComPtr<CCategoryView>& view : m_aggregateViews) {
        if (view && static_cast<ICategoryView*>(view.Get()) == face) return view.Get();
    }
    // The callback has no way to stop the walk, so the match is kept until the end; addresses are
    // unique, so at most one view can match.
    CCategoryView* found = nullptr;
    if (m_root) {
        m_root->ForEachView([&](CCategoryView* view) {
            if (static_cast<ICategoryView*>(view) == face) found = view;
        });
    }
    return found;
}

}  // namespace ZkTorvane
