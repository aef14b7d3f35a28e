// CCategoryView: one view of a category (one per view type), or one of the
// manager's aggregate views (no category): the ordered task list of the tasks
// that exist and match its filter (the view type's preset and the category's
// condition), with their selection and groups, its sort property and an
// active flag. The view is the list's owner, the list a load by range reads
// (ILoadViewTaskList) and, for the scheduler's queues, a start queue
// (IStartQueueView). Made by the category manager; its category slot (or the
// manager's aggregate slot) holds one reference, scripts others. It holds
// itself while it calls into its list or fires: a listener may release its
// last other reference. Interface thread.
//
// Events: TaskInserted, TaskRemoved, TaskSelectedChanged,
// UnreadTaskCountChanged and TaskGrouped go through the manager's router;
// TaskRemoving, TaskMoving, TaskMoved, TaskSorted and ActiveChanged fire at
// once (CCategoryViewEventFirer).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "category/CategoryInterfaces.h"
#include "category/filter/TaskFilterAnd.h"
#include "category/filter/TaskSortProperty.h"
#include "category/list/CategoryViewTaskList.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "platform/WeakPtr.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/category/CategoryStorageCommand.h"
#include "task/model/EnumTask.h"
#include "task/services/LoadViewTaskList.h"

namespace ZkTorvane {

class CCategory;
class CCategoryMgr;
class CCategoryViewSortCommand;
class CTaskBasic;

class CCategoryView : public ICategoryView,
                      public ICategoryView2,
                      public ICategoryView3,
                      public ILoadViewTaskList,
                      public IStartQueueView,
                      private ICategoryViewTaskListOwner {
public:
    using Interfaces = os::InterfaceMap<ICategoryView, ICategoryView2, ICategoryView3>;
    static constexpr uint32_t kNoViewId = 0xFFFFFFFF;
    // The modes of MoveTaskPositions: a move asked of the view, the scheduler's.
    static constexpr uint32_t kMoveByUser = 0;
    static constexpr uint32_t kMoveByScheduler = 1;

    CCategoryView(const CCategoryView&) = delete;
    CCategoryView& operator=(const CCategoryView&) = delete;

    // *ppView = a new view of type (REQUIRES: < kViewTypeCount) of category
    // (null: an aggregate view) for manager, without an id, with the empty
    // sort property and an empty list of the type's variant; its filter is the
    // type's preset and the category's id (no category, or the root: tasks
    // outside the private categories). E_FAIL when it cannot be made.
    // Interface thread.
    [[nodiscard]] static HRESULT Create(uint32_t type, CCategory* category, CCategoryMgr* manager,
                                        os::ComPtr<CCategoryView>* ppView);
    // Background, pre-download and destroyed tasks are listed in no view.
    static bool KeepsOut(CTaskBasic* basic);
    // The filter of a view of type (REQUIRES: < kViewTypeCount) of the category
    // with the id; the root's id (-1) for an aggregate view or the root's. Any
    // thread: it touches no category.
    static std::unique_ptr<CTaskFilterAnd> BuildFilter(uint32_t type, uint32_t categoryId);

    // ICategoryView. Interface thread.
    HRESULT GetId(uint32_t* pId) override;
    HRESULT GetType(uint32_t* pType) override;
    HRESULT GetCategory(ICategory** ppCategory) override;
    HRESULT GetTask(uint32_t position, ITaskBasic** ppTask) override;
    HRESULT GetTaskCount(uint32_t* pCount) override;
    HRESULT GetUserUnreadTaskCount(uint32_t* pCount) override;
    HRESULT GetTaskIndex(ITaskBasic* task, uint32_t* pPosition) override;
    HRESULT LoadTaskAsync(uint32_t first, uint32_t count, uint32_t level, os::IUnknown* callback,
                          uint32_t cookie) override;
    HRESULT GetAllTask(bool recursive, ITaskBasic*** pppTasks, uint32_t* pCount) override;
    HRESULT ReleaseAllTask(ITaskBasic** ppTasks) override;
    HRESULT EnumTask(uint32_t level, bool recursive, IEnumTask** ppEnum) override;
    HRESULT MoveTask(const uint32_t* positions, uint32_t count, uint32_t target) override;
    // Makes the keys the sort property (restoring, for no key, the order saved
    // before the last sort, with TaskSorted(view, 0)), submits the sort command
    // (ICategoryViewSortTaskCallback hears its Complete) and stores the
    // property. E_PENDING when submitted; S_OK, no callback, for the keys the
    // view has; E_INVALIDARG for more than eight keys.
    HRESULT SortTaskAsync(const uint32_t* keys, uint32_t count, os::IUnknown* callback,
                          uint32_t cookie) override;
    HRESULT GetTaskSortProperty(uint32_t** ppKeys, uint32_t* pCount) override;
    HRESULT ReleaseTaskSortProperty(uint32_t* keys) override;
    HRESULT SelectTask(uint32_t mode, const uint32_t* positions, uint32_t count) override;
    HRESULT GetTaskSelected(uint32_t** ppPositions, uint32_t* pCount) override;
    HRESULT ReleaseTaskSelected(uint32_t* positions) override;
    HRESULT SetActive(bool active) override;
    HRESULT IsActive() override;
    // Not built yet: E_NOTIMPL.
    HRESULT CreateSubsetFilter(uint32_t kind, const char16_t* keyword,
                               os::IUnknown** ppFilter) override;

    // ICategoryView2. Interface thread.
    // Gives the list the group description and submits the group command
    // (ICategoryViewGroupCallback hears its Complete, with the view's
    // ICategoryView2). E_PENDING when submitted.
    HRESULT GroupTaskAsync(const uint32_t* propertyIds, uint32_t count, uint32_t groupOrder,
                           os::IUnknown* keyCallback, uint32_t groupCookie, os::IUnknown* callback,
                           uint32_t cookie) override;
    HRESULT GetGroupCount(uint32_t* pCount) override;
    HRESULT GetGroup(uint32_t index, ICategoryViewTaskGroup** ppGroup) override;
    HRESULT GetGroupInfo(uint32_t** ppPropertyIds, uint32_t* pCount, uint32_t* pOrder,
                         uint32_t* pCookie) override;
    HRESULT ReleaseGroupInfo(uint32_t* propertyIds) override;
    // Drops the grouping and re-sorts by the type's default sort property
    // (TaskSorted(view, 1)), which it stores.
    HRESULT CancelGroup() override;

    // ICategoryView3. Interface thread.
    HRESULT GetActiveTaskCount(uint32_t* pCount) override;
    HRESULT GetSeletedTaskCount(uint32_t* pCount) override;
    HRESULT IsTaskSelected(uint32_t position) override;

    // ILoadViewTaskList and IStartQueueView. Interface thread.
    uint32_t GetTaskCount() override;
    // Null at or past the count. A list out of date is re-sorted first when
    // the view is active.
    CTaskBasic* GetTaskAt(uint32_t position) override;
    // Moves the tasks at positions (each below the count; a repeated one
    // counts once) as one run to target (clamped to the last position): fires
    // TaskMoving, then, when the list changed, clears the sort property and
    // the saved order, fires TaskMoved and stores the order as OrderData. A
    // task a TaskMoving listener unlisted does not move. S_OK when the order
    // changed (or the store's failure after it), S_FALSE when not; E_INVALIDARG
    // for a position at or past the count, kNoAnswerBuffer.
    [[nodiscard]] HRESULT MoveTaskPositions(const uint32_t* positions, uint32_t count,
                                            uint32_t target, uint32_t mode) override;
    uint32_t GetActiveTaskCount() override;

    uint32_t Id() const;
    bool HasId() const { return Id() != kNoViewId; }
    void SetId(uint32_t id);
    uint32_t Type() const;
    // The category, null for an aggregate view or once it has gone.
    CCategory* Category() const;
    // The manager, null once it has gone.
    CCategoryMgr* Manager() const;
    const CTaskFilterAnd& GetFilter() const { return *m_filter; }
    const CTaskSortProperty& GetSortProperty() const;
    // The row the view is stored as.
    CategoryViewValues StoredValues() const;
    // Orders the listed tasks by the stored ids (repeated and unknown ones
    // skipped, the other tasks after them); a list still empty keeps them as
    // its saved order.
    void ApplyStoredOrder(const std::vector<uint64_t>& taskIds);
    // A task of any kind changed (mask: TaskChange bits): the list takes it
    // when it qualifies, drops it when it no longer does, regroups it and
    // marks the order out of date as its keys change.
    void OnTaskChange(CTaskBasic* basic, uint32_t mask);
    // Lists basic at its place and routes TaskInserted; answers its position.
    uint32_t InsertTask(CTaskBasic* basic);
    // Unlists basic with TaskRemoving, then TaskSelectedChanged (it was
    // selected), UnreadTaskCountChanged (unread) and TaskRemoved; answers its
    // former position, -1 (nothing fired) when it is not listed.
    int32_t RemoveTask(CTaskBasic* basic);
    // A listed task's user-read flag changed: the kept count follows and
    // UnreadTaskCountChanged is routed. Nothing for a task not listed.
    void OnTaskUserReadChanged(CTaskBasic* basic);
    bool Lists(CTaskBasic* basic) const;
    bool HoldsTasks() const;
    // Appends the listed tasks loaded to level at least, in list order.
    void EnumerateOwnTasks(uint32_t level, CEnumTask* tasks) const;
    // Re-sorts an active view whose list is out of date by its own sort
    // property and grouping (TaskSorted(view, 1)); the mark is cleared first, so
    // the sort's own reads of the tasks start no second one.
    void RefreshSortIfNeeded();

    // What the sort and group commands use. Interface thread.
    const CCategoryViewTaskList& TaskList() const { return m_list; }
    void SetSortProperty(const CTaskSortProperty& property);
    void SaveCurrentOrder();
    // Copies description into the list; null clears it (the groups stay).
    void SetGroupDescription(const CategoryViewGroupDescription* description);
    // The list's ApplyOrder.
    void ApplyOrder(const std::vector<int64_t>& ids, uint32_t flag,
                    const std::vector<os::ComPtr<CCategoryViewTaskGroup>>* groups);
    // *ppGroup = a new empty group of this view.
    [[nodiscard]] HRESULT CreateGroup(os::ComPtr<CCategoryViewTaskGroup>* ppGroup);
    // The view-order query for property (null: the view's) and group (null:
    // the list's), with the view's filter; null when neither has a column.
    std::unique_ptr<CStorageStatement> BuildOrderQuery(
        const CTaskSortProperty* property, const CategoryViewGroupDescription* group) const;
    void FireTaskSorted(uint32_t flag);
    void RouteGrouped();

protected:
    CCategoryView(uint32_t type, CCategory* category, CCategoryMgr* manager,
                  std::unique_ptr<CTaskFilterAnd> filter);
    ~CCategoryView() = default;

private:
    // ICategoryViewTaskListOwner.
    bool MatchesViewFilter(CTaskBasic* task) override;
    HRESULT GetCategoryView(ICategoryView** ppView) override;

    ICategoryView* Face() { return static_cast<ICategoryView*>(this); }
    bool Qualifies(CTaskBasic* basic) const;
    // The kept basic behind a caller's task face, null for a foreign object.
    CTaskBasic* FindBasic(ITaskBasic* task) const;
    void StoreSortProperty();
    HRESULT StoreOrder();
    void RouteUnreadChanged();
    // Prepares command and submits it: S_OK when it is queued.
    HRESULT SubmitOrderCommand(std::unique_ptr<CCategoryViewSortCommand> command,
                               const CTaskSortProperty& property, uint32_t flag,
                               const CategoryViewGroupDescription* group);
    // The list's group description, null when it groups by nothing.
    const CategoryViewGroupDescription* ListGrouping() const;

    uint32_t m_id GUARDED_BY(m_thread) = kNoViewId;
    const uint32_t m_type;
    const os::WeakPtr<CCategory> m_category;
    const os::WeakPtr<CCategoryMgr> m_manager;
    const std::unique_ptr<CTaskFilterAnd> m_filter;
    CCategoryViewTaskList m_list;
    CTaskSortProperty m_sortProperty GUARDED_BY(m_thread);
    bool m_active GUARDED_BY(m_thread) = false;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
