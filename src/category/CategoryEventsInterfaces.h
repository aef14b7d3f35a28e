// The category manager's four listener interfaces: the manager's own events,
// the categories', the views' and the views' grouping. A listener attaches
// through ICategoryMgr::AttachEvent; every event fires on the interface thread
// in the order of attachment, and what a listener answers is ignored.
#pragma once

#include <cstdint>

#include "category/CategoryInterfaces.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

// Declares the four callback tables through which the category manager reports changes; the
// manager fires each one through a listener list of its own. The first argument of a method is the
// object the event comes from, and task events add an array with its count. Some of the task
// events can go through a batch journal, in which case they arrive at its flush and so later than
// the change itself. The protected destructors keep a listener from being deleted through these
// types: its references decide how long it lives.
struct ICategoryMgr;

struct ICategoryMgrEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("12B850EB-5A1E-4C89-95DE-542409BFB0FF");
    virtual HRESULT Initialized(ICategoryMgr* manager) = 0;
    // Fires while the tree and the aggregate views still stand, so a listener can still look
    // things up.
    virtual HRESULT Uninitializing(ICategoryMgr* manager) = 0;
    // By now the tree, the index and the state are cleared, and GetRootCategory answers E_FAIL.
    virtual HRESULT Uninitialized(ICategoryMgr* manager) = 0;
    virtual HRESULT AggregateCategoryViewCreated(ICategoryMgr* manager, ICategoryView* view) = 0;
    // The view is still in its slot and GetAggregateCategoryView finds it; at
    // AggregateCategoryViewDestroyed the slot is empty, though the pointer stays valid for the
    // call.
    virtual HRESULT AggregateCategoryViewDestroying(ICategoryMgr* manager, ICategoryView* view) = 0;
    virtual HRESULT AggregateCategoryViewDestroyed(ICategoryMgr* manager, ICategoryView* view) = 0;
    // Carries no view: ask GetCurrentCategoryView, which answers S_FALSE when the current view was
    // cleared.
    virtual HRESULT CurrentCategoryViewChanged(ICategoryMgr* manager) = 0;

protected:
    ~ICategoryMgrEvents() = default;
};

struct ICategoryEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("60E853A5-23FC-47E2-88D1-A35DED24C3B9");
    // Fires for the root too, before ICategoryMgrEvents::Initialized.
    virtual HRESULT Initialized(ICategory* category) = 0;
    virtual HRESULT Uninitializing(ICategory* category) = 0;
    virtual HRESULT Uninitialized(ICategory* category) = 0;
    virtual HRESULT ChildCreated(ICategory* parent, ICategory* child) = 0;
    virtual HRESULT ChildDestroying(ICategory* parent, ICategory* child) = 0;
    virtual HRESULT ChildDestroyed(ICategory* parent, ICategory* child) = 0;
    virtual HRESULT ChildInserted(ICategory* parent, ICategory** categories, uint32_t count) = 0;
    virtual HRESULT CategoryViewCreated(ICategory* category, ICategoryView* view) = 0;
    virtual HRESULT CategoryViewDestroying(ICategory* category, ICategoryView* view) = 0;
    virtual HRESULT CategoryViewDestroyed(ICategory* category, ICategoryView* view) = 0;
    virtual HRESULT TaskInserted(ICategory* category, ITaskBasic** tasks, uint32_t count) = 0;
    virtual HRESULT TaskRemoving(ICategory* category, ITaskBasic** tasks, uint32_t count) = 0;
    virtual HRESULT TaskRemoved(ICategory* category, ITaskBasic** tasks, uint32_t count) = 0;
    virtual HRESULT NameChanged(ICategory* category) = 0;
    virtual HRESULT DescriptionChanged(ICategory* category) = 0;
    virtual HRESULT DefaultPathChanged(ICategory* category) = 0;
    virtual HRESULT IconIndexChanged(ICategory* category) = 0;
    virtual HRESULT IconPathChanged(ICategory* category) = 0;

protected:
    ~ICategoryEvents() = default;
};

struct ICategoryViewEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("54038ABA-2B40-4782-8C46-4C821352223D");
    // The view may have no id yet: one made before the stored ids are known gets its id later,
    // without a second Initialized.
    virtual HRESULT Initialized(ICategoryView* view) = 0;
    virtual HRESULT Uninitializing(ICategoryView* view) = 0;
    virtual HRESULT Uninitialized(ICategoryView* view) = 0;
    virtual HRESULT TaskInserted(ICategoryView* view, ITaskBasic** tasks, uint32_t count) = 0;
    virtual HRESULT TaskRemoving(ICategoryView* view, ITaskBasic** tasks, uint32_t count) = 0;
    virtual HRESULT TaskRemoved(ICategoryView* view, ITaskBasic** tasks, uint32_t count) = 0;
    // flag 1: the started-task scheduler moved them; 0: a move asked of the view.
    virtual HRESULT TaskMoving(ICategoryView* view, ITaskBasic** tasks, uint32_t count,
                               uint32_t flag) = 0;
    virtual HRESULT TaskMoved(ICategoryView* view, ITaskBasic** tasks, uint32_t count,
                              uint32_t flag) = 0;
    virtual HRESULT TaskSorted(ICategoryView* view, uint32_t flag) = 0;
    virtual HRESULT UnreadTaskCountChanged(ICategoryView* view) = 0;
    virtual HRESULT TaskSelectedChanged(ICategoryView* view) = 0;
    virtual HRESULT ActiveChanged(ICategoryView* view) = 0;

protected:
    ~ICategoryViewEvents() = default;
};

struct ICategoryViewGroupEvents : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("98F39E7E-056F-4D20-B613-CA60B592304D");
    // Passes the ICategoryView face; the groups themselves are read through ICategoryView2.
    virtual HRESULT TaskGrouped(ICategoryView* view) = 0;

protected:
    ~ICategoryViewGroupEvents() = default;
};

}  // namespace ZkTorvane
