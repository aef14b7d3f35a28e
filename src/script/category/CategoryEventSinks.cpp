/*
 * Builds the script arguments for the manager, category and view events and raises them to the
 * attached listeners. The callbacks in the header choose an event number and call one of the raise
 * helpers here, which pass the base a closure that pushes the source object first, then whatever
 * else the event carries, and returns the count. The name tables tie those numbers to the names
 * scripts use.
 */
#include "script/category/CategoryEventSinks.h"

#include "script/category/CategoryMgrScriptHolder.h"
#include "script/runtime/ScriptObject.h"
#include "task/model/TaskBasicInterfaces.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

// A null holder never reaches the runtime, and a refused push falls back to nil, so callers can
// count on one value.
void PushCategoryMgrScriptObject(lua_State* L, CCategoryMgrScriptHolder* holder) {
    if (!holder || !ZKLRT_PushZKObject(L, kCategoryMgrScriptClassName, holder)) lua_pushnil(L);
}

void PushCategoryArgument(lua_State* L, os::IUnknown* object) {
    PushQueriedInterfaceAsScriptObject<ICategory>(L, kCategoryScriptClassName, object);
}

void PushViewArgument(lua_State* L, os::IUnknown* object) {
    PushQueriedInterfaceAsScriptObject<ICategoryView>(L, kCategoryViewScriptClassName, object);
}

// Raise below tests these numbers directly, so moving an entry means changing its condition as
// well as the callbacks that pass them.
const EventNameEntry CCategoryMgrEventSink::kNames[] = {
    {0, u"Initialized"},
    {1, u"Uninitializing"},
    {2, u"Uninitialized"},
    {3, u"AggregateCategoryViewCreated"},
    {4, u"AggregateCategoryViewDestroying"},
    {5, u"AggregateCategoryViewDestroyed"},
    {6, u"CurrentCategoryViewChanged"},
    {0, nullptr},
};

const EventNameEntry CCategoryEventSink::kNames[] = {
    {0, u"Initialized"},
    {1, u"Uninitializing"},
    {2, u"Uninitialized"},
    {3, u"ChildCreated"},
    {4, u"ChildDestroying"},
    {5, u"ChildDestroyed"},
    {6, u"ChildInserted"},
    {7, u"CategoryViewCreated"},
    {8, u"CategoryViewDestroying"},
    {9, u"CategoryViewDestroyed"},
    {10, u"TaskInserted"},
    {11, u"TaskRemoving"},
    {12, u"TaskRemoved"},
    {13, u"NameChanged"},
    {14, u"DescriptionChanged"},
    {15, u"DefaultPathChanged"},
    {16, u"IconIndexChanged"},
    {17, u"IconPathChanged"},
    {0, nullptr},
};

const EventNameEntry CCategoryViewEventSink::kNames[] = {
    {0, u"Initialized"},          {1, u"Uninitializing"},
    {2, u"Uninitialized"},        {3, u"TaskInserted"},
    {4, u"TaskRemoving"},         {5, u"TaskRemoved"},
    {6, u"TaskMoving"},           {7, u"TaskMoved"},
    {8, u"TaskSorted"},           {9, u"UnreadTaskCountChanged"},
    {10, u"TaskSelectedChanged"}, {11, u"ActiveChanged"},
    {12, u"TaskGrouped"},         {0, nullptr},
};

HRESULT CCategoryMgrEventSink::Raise(uint32_t index, ICategoryView* view) {
    return RaiseEvent(index, [this, index, view](lua_State* L) {
        PushCategoryMgrScriptObject(L, m_holder);
        // Numbers 0 to 2 and 6 carry no view. For 4 the script hears the manager and the view
        // (count 2), for 6 the manager alone (count 1).
        if (index < 3 || index == 6) return 1;
        PushViewArgument(L, view);
        return 2;
    });
}

HRESULT CCategoryEventSink::Raise(uint32_t index, ICategory* category) {
    return RaiseEvent(index, [category](lua_State* L) {
        PushCategoryArgument(L, category);
        return 1;
    });
}

// The category is queried for its interface before the push, while object is pushed as given under
// className.
HRESULT CCategoryEventSink::RaiseWithObject(uint32_t index, ICategory* category,
                                            os::IUnknown* object, const char* className) {
    return RaiseEvent(index, [=](lua_State* L) {
        PushCategoryArgument(L, category);
        PushInterfaceAsScriptObject(L, className, object);
        return 2;
    });
}

HRESULT CCategoryViewEventSink::Raise(uint32_t index, ICategoryView* view) {
    return RaiseEvent(index, [view](lua_State* L) {
        PushViewArgument(L, view);
        return 1;
    });
}

HRESULT CCategoryViewEventSink::RaiseWithTasks(uint32_t index, ICategoryView* view,
                                               ITaskBasic** tasks, uint32_t count, int64_t flag) {
    return RaiseEvent(index, [=](lua_State* L) {
        PushViewArgument(L, view);
        PushScriptObjectArray<ScriptForm::Plain>(L, tasks, count, kTaskBasicScriptClassName);
        // A negative flag means the event has none. The test has to come before the cast: a real
        // flag of 0xFFFFFFFF is 4294967295 here and passes, and only then becomes -1 for the
        // script.
        if (flag < 0) return 2;
        lua_pushinteger(L, static_cast<int32_t>(flag));
        return 3;
    });
}

HRESULT CCategoryViewEventSink::TaskSorted(ICategoryView* view, uint32_t flag) {
    return RaiseWith(
        8, [view](lua_State* L) { PushViewArgument(L, view); }, flag);
}

}  // namespace ZkTorvane
