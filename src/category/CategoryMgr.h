// CCategoryMgr: the category tree below its unstored root, the five aggregate
// views (views of all tasks, one per view type), the current view, the id
// counters of categories and views, the view types made automatically, the
// four event lists and the tasks loaded before the tree. The kernel owns it
// (its counts are the kernel's) and drives it as IKernelCategoryMgr; it reaches
// the kernel only through ITorvaneCategoryOwner. Interface thread.
//
// States (m_state): not initialized (0) -> Initialize -> initialized
// (kInitialized: root and aggregate views exist; loaded tasks wait in the
// pending map) -> the category load completes -> loaded (kCategoriesLoaded |
// kViewIdsLoaded: tasks and views get categories and ids at once) ->
// Uninitialize -> not initialized; a later Initialize and load build the tree
// again. A category or view held past Uninitialize reaches no manager.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "category/CategoryEventLists.h"
#include "category/CategoryIdCounter.h"
#include "category/CategoryInterfaces.h"
#include "category/CategoryMgrInterfaces.h"
#include "category/filter/ViewTypeFilter.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "platform/WeakPtr.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/StorageBootTargets.h"
#include "storage/category/CategoryLoadCommand.h"

namespace ZkTorvane {

class CCategory;
class CCategoryView;
class CCommand;
class CTaskBasic;

class CCategoryMgr : public ICategoryMgr,
                     public ICategoryMgr2,
                     public ICategoryMgr3,
                     public ICategoryIdCounterOwner,
                     public IKernelCategoryMgr,
                     public IBatchJournalEventTarget,
                     public ICategoryLoadTarget {
public:
    using Interfaces =
        os::InterfaceMap<ICategoryMgr, ICategoryMgr2, ICategoryMgr3, ICategoryIdCounterOwner>;

    // State-word bits.
    static constexpr uint32_t kInitialized = 1;
    static constexpr uint32_t kCategoriesLoaded = 2;
    static constexpr uint32_t kViewIdsLoaded = 4;

    // The manager of a kernel: outer is the kernel's identity (the manager's
    // counts), owner its category face (REQUIRES: outlives the manager).
    static std::unique_ptr<IKernelCategoryMgr> Create(os::IUnknown* outer,
                                                      ITorvaneCategoryOwner* owner);

    explicit CCategoryMgr(ITorvaneCategoryOwner* owner);
    CCategoryMgr(const CCategoryMgr&) = delete;
    CCategoryMgr& operator=(const CCategoryMgr&) = delete;
    ~CCategoryMgr() override;

    // ICategoryMgr. Interface thread.
    HRESULT AttachEvent(os::IUnknown* listener) override;
    HRESULT DetachEvent(os::IUnknown* listener) override;
    HRESULT SetNecessaryCategoryViewType(const uint32_t* aggregateTypes, uint32_t aggregateCount,
                                         const uint32_t* categoryTypes,
                                         uint32_t categoryCount) override;
    HRESULT GetNecessaryCategoryViewType(uint32_t** ppAggregateTypes, uint32_t* pAggregateCount,
                                         uint32_t** ppCategoryTypes,
                                         uint32_t* pCategoryCount) override;
    HRESULT ReleaseNecessaryCategoryViewTypeData(uint32_t* aggregateTypes,
                                                 uint32_t* categoryTypes) override;
    HRESULT LoadInitiallyAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT GetRootCategory(ICategory** ppRoot) override;
    HRESULT CreateAggregateCategoryView(uint32_t type) override;
    HRESULT DestroyAggregateCategoryView(uint32_t type) override;
    HRESULT GetAggregateCategoryView(uint32_t type, ICategoryView** ppView) override;
    HRESULT EnumAggregateCategoryView(IEnumCategoryView** ppEnum) override;
    HRESULT FindCategory(const char16_t* name, ICategory** ppCategory) override;
    HRESULT SetCurrentCategoryView(ICategoryView* view) override;
    HRESULT GetCurrentCategoryView(ICategoryView** ppView) override;
    HRESULT GetCategoryFromId(uint32_t id, ICategory** ppCategory) override;
    HRESULT GetCategoryViewFromId(uint32_t id, ICategoryView** ppView) override;
    HRESULT RouteViewTaskInserted(ICategoryView* view, ITaskBasic** tasks, uint32_t count) override;
    HRESULT RouteViewTaskRemoved(ICategoryView* view, ITaskBasic** tasks, uint32_t count) override;
    HRESULT RouteViewTaskSelectedChanged(ICategoryView* view) override;
    HRESULT RouteViewUnreadTaskCountChanged(ICategoryView* view) override;
    HRESULT RouteViewTaskGrouped(ICategoryView* view) override;
    HRESULT RouteCategoryTaskInserted(ICategory* category, ITaskBasic** tasks,
                                      uint32_t count) override;
    HRESULT RouteCategoryTaskRemoved(ICategory* category, ITaskBasic** tasks,
                                     uint32_t count) override;

    // ICategoryMgr2. Interface thread.
    HRESULT GetCurrentUserCategory(ICategory** ppCategory) override;

    // ICategoryMgr3. Interface thread.
    HRESULT CreateCategoryViewDescription(ICategoryViewDescription** ppDescription) override;

    // ICategoryIdCounterOwner: the boot command raises the counters from
    // "MaxCategoryId" and "MaxCategoryViewId". Interface thread.
    void RaiseCategoryIdCounter(uint32_t id) override;
    void RaiseViewIdCounter(uint32_t id) override;

    // IKernelCategoryMgr. Interface thread.
    bool IsInitialized() override;
    int DispatchTaskChange(CTaskBasic* basic, uint32_t mask) override;
    void OnTaskUserReadChanged(CTaskBasic* basic) override;
    IStartQueueView* GetStartQueueView(uint32_t queue) override;
    void RefreshActiveViews() override;
    // The task's stored category when the tree is loaded, else the pending map.
    void PlaceLoadedTask(CTaskBasic* basic, int32_t categoryId) override;
    void OnTasksLoadedInitially() override {}
    void RemoveTaskFromViews(CTaskBasic* basic) override;
    void ApplyUserIdentity(const std::u16string& userName,
                           const std::vector<uint8_t>& digest) override;
    ICategoryIdCounterOwner* GetIdCounterOwner() override { return this; }
    IBatchJournalEventTarget* GetJournalTarget() override { return this; }
    // The aggregate views of the necessary types, then the root.
    HRESULT Initialize() override;
    void Uninitialize() override;

    // IBatchJournalEventTarget: the journal's events on the lists, for views
    // and categories still of this manager. Interface thread.
    void FireViewTaskInserted(os::IUnknown* view, ITaskBasic** tasks, uint32_t count) override;
    void FireViewTaskRemoved(os::IUnknown* view, ITaskBasic** tasks, uint32_t count) override;
    void FireCategoryTaskInserted(os::IUnknown* category, ITaskBasic** tasks,
                                  uint32_t count) override;
    void FireCategoryTaskRemoved(os::IUnknown* category, ITaskBasic** tasks,
                                 uint32_t count) override;
    void FireViewTaskSelectedChanged(os::IUnknown* view) override;
    void FireViewUnreadTaskCountChanged(os::IUnknown* view) override;
    void FireViewTaskGrouped(os::IUnknown* view) override;

    // ICategoryLoadTarget. Interface thread, but BuildViewOrderQuery.
    uint32_t GetStateWord() override;
    os::IUnknown* CreateLoadedCategory(const CategoryRowValues& row) override;
    os::IUnknown* AssignViewId(int32_t categoryId, int32_t type, int32_t viewId) override;
    void ApplyViewOrder(os::IUnknown* view, const CStorageStatement* rows,
                        const std::vector<uint64_t>& orderData,
                        int64_t packedSortProperty) override;
    void AssignPendingTasks() override;
    void StoreNewViews() override;
    std::unique_ptr<CStorageStatement> BuildViewOrderQuery(int32_t categoryId, int32_t viewId,
                                                           int32_t type,
                                                           int64_t packedSortProperty) override;

    // What the categories and views use. Interface thread.
    os::WeakPtr<CCategoryMgr> GetWeakPtr();
    CCategoryEventLists& Events() { return m_events; }
    ICategoryMgr* Face() { return static_cast<ICategoryMgr*>(this); }
    // Hands command to the owner's command processor; E_FAIL without one.
    [[nodiscard]] HRESULT Submit(std::unique_ptr<CCommand> command);
    CConfigurationStore* GetConfigurationStore();
    // The task manager, null when there is none.
    ICategoryTaskSource* GetTaskSource();
    const std::vector<uint32_t>& GetCategoryViewTypes() const;
    // Makes a category: id -1 takes a new id (kKernelNotReady when none can be
    // had) for a child of parent; no parent makes the root. The child goes to
    // position (-1 or past the end appends) with a view of each type.
    [[nodiscard]] HRESULT CreateCategoryObject(uint32_t id, CCategory* parent, int32_t position,
                                               const std::vector<uint32_t>& viewTypes,
                                               os::ComPtr<CCategory>* ppCategory);
    // CreateCategoryObject with a new id, then the stored row.
    [[nodiscard]] HRESULT CreateChildCategory(CCategory* parent, int32_t position,
                                              const std::vector<uint32_t>& viewTypes,
                                              os::ComPtr<CCategory>* ppCategory);
    // A view of type for category (null: an aggregate view), with id or, for
    // kNoViewId, a new one once the view ids are loaded.
    [[nodiscard]] HRESULT CreateViewObject(uint32_t type, uint32_t id, CCategory* category,
                                           os::ComPtr<CCategoryView>* ppView);
    // The view's insert (it has an id), submitted.
    [[nodiscard]] HRESULT StoreView(CCategoryView* view);
    // The category of the tree with the id (not counted), null for none.
    CCategory* FindCategoryById(uint32_t id) const;
    // The tree's category behind a face, null for one of no tree of this manager.
    CCategory* FindCategoryByFace(ICategory* face) const;
    // The category a task links to, null for none.
    CCategory* CategoryOf(CTaskBasic* basic) const;
    // A category left the tree or went: the index forgets it.
    void ForgetCategory(CCategory* category);
    // A view is torn down: when it is the current view, none is, with the event.
    void OnViewTornDown(CCategoryView* view);
    // Passes a change to the aggregate views alone.
    void DispatchToAggregateViews(CTaskBasic* basic, uint32_t mask);

private:
    // Tears the aggregate view of type down, with the manager's events.
    void TearDownAggregateView(uint32_t type);
    // Passes a change to view (null: none) when it may list basic.
    void TellView(CCategoryView* view, CTaskBasic* basic, uint32_t mask);
    // The manager's view behind a face (aggregate or of the tree), null for none.
    CCategoryView* FindViewByFace(ICategoryView* face);
    // The open batch operation journal, null while there is none or it is closed.
    IBatchOperationJournal* OpenJournal();
    // The journal's records back as the faces the router gave it, null for one
    // that is no longer this manager's.
    ICategoryView* LiveView(os::IUnknown* recorded);
    ICategory* LiveCategory(os::IUnknown* recorded);
    // The events themselves, as the router fires them at once.
    void FireUnreadTaskCountChanged(ICategoryView* view);

    ITorvaneCategoryOwner* const m_owner;
    CCategoryEventLists m_events;
    uint32_t m_state GUARDED_BY(m_thread) = 0;
    std::array<os::ComPtr<CCategoryView>, kViewTypeCount> m_aggregateViews GUARDED_BY(m_thread);
    CCategoryIdCounter m_categoryIds GUARDED_BY(m_thread);
    CCategoryIdCounter m_viewIds GUARDED_BY(m_thread);
    os::ComPtr<CCategory> m_root GUARDED_BY(m_thread);
    // The current view, not counted: every teardown clears it.
    CCategoryView* m_currentView GUARDED_BY(m_thread) = nullptr;
    std::vector<uint32_t> m_aggregateViewTypes GUARDED_BY(m_thread){0, 2, 3, 4};
    std::vector<uint32_t> m_categoryViewTypes GUARDED_BY(m_thread){3};
    // The tree's categories by id (not counted; the root is not in it).
    std::unordered_map<uint32_t, CCategory*> m_index GUARDED_BY(m_thread);
    // The tasks loaded before the tree, by their stored category id.
    std::map<uint32_t, std::vector<os::ComPtr<CTaskBasic>>> m_pending GUARDED_BY(m_thread);
    [[no_unique_address]] os::ThreadChecker m_thread;
    // Cut at Uninitialize: the torn-down tree reaches no manager.
    os::WeakPtrFactory<CCategoryMgr> m_weak{this};
};

}  // namespace ZkTorvane
