// The category manager's faces to its clients: ICategoryMgr (events, the
// view types made automatically, loading, the root, the aggregate views, the
// current view, look-ups and the event routing the categories and views use)
// ICategoryMgr2 (the current user's private category) and ICategoryMgr3 (view
// descriptions). Interface thread.
#pragma once

#include <cstdint>

#include "category/CategoryInterfaces.h"
#include "kernel/TorvaneInterfaces.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

struct ICategoryMgr : os::IUnknown {
    static constexpr os::IID kIid = kCategoryMgrIid;
    // Offered to the four event lists: S_OK when one took (or gave up) the
    // listener, kNoEventListTookListener when none answers it, E_INVALIDARG
    // for null.
    virtual HRESULT AttachEvent(os::IUnknown* listener) = 0;
    virtual HRESULT DetachEvent(os::IUnknown* listener) = 0;
    // Replaces the view types made for the aggregate views and for each new
    // category (null or count 0 empties a list). E_INVALIDARG, nothing
    // changed, for a type past 4 or a type given twice in a list.
    virtual HRESULT SetNecessaryCategoryViewType(const uint32_t* aggregateTypes,
                                                 uint32_t aggregateCount,
                                                 const uint32_t* categoryTypes,
                                                 uint32_t categoryCount) = 0;
    // For each array pointer given, a new copy (null for an empty list) freed by
    // ReleaseNecessaryCategoryViewTypeData, and its count where that pointer is
    // given. E_INVALIDARG only when all four are null.
    virtual HRESULT GetNecessaryCategoryViewType(uint32_t** ppAggregateTypes,
                                                 uint32_t* pAggregateCount,
                                                 uint32_t** ppCategoryTypes,
                                                 uint32_t* pCategoryCount) = 0;
    virtual HRESULT ReleaseNecessaryCategoryViewTypeData(uint32_t* aggregateTypes,
                                                         uint32_t* categoryTypes) = 0;
    // Queues the load of the stored tree (E_PENDING), which reports to callback
    // (ICategoryLoadCallback; null: none) with cookie; S_OK, reported at once,
    // when the tree is loaded already.
    virtual HRESULT LoadInitiallyAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // E_FAIL before the manager is initialized.
    virtual HRESULT GetRootCategory(ICategory** ppRoot) = 0;
    // E_INVALIDARG for a type past 4; S_OK with nothing done when it exists.
    virtual HRESULT CreateAggregateCategoryView(uint32_t type) = 0;
    virtual HRESULT DestroyAggregateCategoryView(uint32_t type) = 0;
    // E_INVALIDARG for a type past 4, E_FAIL for an empty slot.
    virtual HRESULT GetAggregateCategoryView(uint32_t type, ICategoryView** ppView) = 0;
    virtual HRESULT EnumAggregateCategoryView(IEnumCategoryView** ppEnum) = 0;
    // The first category depth-first (the root included) named name exactly,
    // private ones and their subtrees left out; E_FAIL before initialization or
    // when none matches.
    virtual HRESULT FindCategory(const char16_t* name, ICategory** ppCategory) = 0;
    // view may be null.
    virtual HRESULT SetCurrentCategoryView(ICategoryView* view) = 0;
    // S_FALSE with null when there is none.
    virtual HRESULT GetCurrentCategoryView(ICategoryView** ppView) = 0;
    // E_FAIL when not found.
    virtual HRESULT GetCategoryFromId(uint32_t id, ICategory** ppCategory) = 0;
    virtual HRESULT GetCategoryViewFromId(uint32_t id, ICategoryView** ppView) = 0;
    // The routing the categories and views raise their task events through.
    virtual HRESULT RouteViewTaskInserted(ICategoryView* view, ITaskBasic** tasks,
                                          uint32_t count) = 0;
    virtual HRESULT RouteViewTaskRemoved(ICategoryView* view, ITaskBasic** tasks,
                                         uint32_t count) = 0;
    virtual HRESULT RouteViewTaskSelectedChanged(ICategoryView* view) = 0;
    virtual HRESULT RouteViewUnreadTaskCountChanged(ICategoryView* view) = 0;
    virtual HRESULT RouteViewTaskGrouped(ICategoryView* view) = 0;
    virtual HRESULT RouteCategoryTaskInserted(ICategory* category, ITaskBasic** tasks,
                                              uint32_t count) = 0;
    virtual HRESULT RouteCategoryTaskRemoved(ICategory* category, ITaskBasic** tasks,
                                             uint32_t count) = 0;

protected:
    ~ICategoryMgr() = default;
};

struct ICategoryMgr2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("DD95D570-099B-467C-8EAA-BDD7655DC9E7");
    // The category of the current user name (made, named "Private", when none
    // carries it). E_FAIL without a user name, and when the kernel's password
    // digest is empty or is not the category's account password.
    virtual HRESULT GetCurrentUserCategory(ICategory** ppCategory) = 0;

protected:
    ~ICategoryMgr2() = default;
};

struct ICategoryViewDescription;

struct ICategoryMgr3 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("F75638A8-39A8-491E-ADBE-0E773BA141E5");
    // A new view description bound to this manager. E_POINTER for null.
    virtual HRESULT CreateCategoryViewDescription(ICategoryViewDescription** ppDescription) = 0;

protected:
    ~ICategoryMgr3() = default;
};

}  // namespace ZkTorvane
