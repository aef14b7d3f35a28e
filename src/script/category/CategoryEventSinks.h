// The CategoryMgr holder's event sinks: the manager's own events, the
// categories' and the views' (grouping included), each turned into calls of
// the script listeners attached to it. The manager argument is always the
// process-wide CategoryMgr object; list events push a table of the objects
// (a hole for a null one; nil for none). Embedded in CCategoryMgrScriptHolder
// (CEmbeddedSink). Interface thread.
#pragma once

#include <cstdint>

#include "category/CategoryEventsInterfaces.h"
#include "category/CategoryInterfaces.h"
#include "script/runtime/LuaHostCallbackBase.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptMethodSupport.h"

namespace ZkTorvane {

// Declared only, as pointers to it are all this header needs; the source file includes the full
// type.
class CCategoryMgrScriptHolder;

// Pushes the CategoryMgr object (nil for a null holder).
void PushCategoryMgrScriptObject(lua_State* L, CCategoryMgrScriptHolder* holder);
// Pushes object queried for ICategory (ICategoryView) in the plain form, nil
// when it is null or does not answer.
void PushCategoryArgument(lua_State* L, os::IUnknown* object);
void PushViewArgument(lua_State* L, os::IUnknown* object);

// Sends the manager's events through one private Raise, whose number must match kNames. The
// manager pointer a callback receives goes unused, because the script gets the object made from
// m_holder instead. Raise's result goes back to whoever fired the event.
class CCategoryMgrEventSink : public ICategoryMgrEvents,
                              public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<ICategoryMgrEvents>;
    static const EventNameEntry kNames[];
    explicit CCategoryMgrEventSink(CCategoryMgrScriptHolder* holder)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kNames), m_holder(holder) {}
    // No view travels with this event or the next two, so nullptr fills the slot; Raise does not
    // push it for numbers 0 to 2.
    HRESULT Initialized(ICategoryMgr*) override { return Raise(0, nullptr); }
    HRESULT Uninitializing(ICategoryMgr*) override { return Raise(1, nullptr); }
    HRESULT Uninitialized(ICategoryMgr*) override { return Raise(2, nullptr); }
    HRESULT AggregateCategoryViewCreated(ICategoryMgr*, ICategoryView* view) override {
        return Raise(3, view);
    }
    HRESULT AggregateCategoryViewDestroying(ICategoryMgr*, ICategoryView* view) override {
        return Raise(4, view);
    }
    HRESULT AggregateCategoryViewDestroyed(ICategoryMgr*, ICategoryView* view) override {
        return Raise(5, view);
    }
    // Also without a view: the listener hears the manager alone, not the view that became current.
    HRESULT CurrentCategoryViewChanged(ICategoryMgr*) override { return Raise(6, nullptr); }

protected:
    // Protected, so the sink can be neither a plain local nor deleted through its own type from
    // outside; a derived class has to complete it.
    ~CCategoryMgrEventSink() = default;

private:
    // The manager, then the view when the event carries one.
    HRESULT Raise(uint32_t index, ICategoryView* view);

    // A plain pointer without a reference: the sink lives inside the holder, so a counted one
    // would let the holder keep itself alive through its own member.
    CCategoryMgrScriptHolder* m_holder;
};

// Category events come in three shapes: the category alone (Raise), with one more object
// (RaiseWithObject) or with a list (RaiseWithList). The source category is pushed first in all
// three, so a handler finds it in the same place whatever the event.
class CCategoryEventSink : public ICategoryEvents,
                           public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<ICategoryEvents>;
    static const EventNameEntry kNames[];
    // The holder is accepted but not kept, since the arguments of these events come from the
    // callbacks themselves.
    explicit CCategoryEventSink(CCategoryMgrScriptHolder*)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kNames) {}
    HRESULT Initialized(ICategory* category) override { return Raise(0, category); }
    HRESULT Uninitializing(ICategory* category) override { return Raise(1, category); }
    HRESULT Uninitialized(ICategory* category) override { return Raise(2, category); }
    // The parent is the source and comes first; the child follows under the Category class.
    HRESULT ChildCreated(ICategory* parent, ICategory* child) override {
        return RaiseWithObject(3, parent, child, kCategoryScriptClassName);
    }
    HRESULT ChildDestroying(ICategory* parent, ICategory* child) override {
        return RaiseWithObject(4, parent, child, kCategoryScriptClassName);
    }
    HRESULT ChildDestroyed(ICategory* parent, ICategory* child) override {
        return RaiseWithObject(5, parent, child, kCategoryScriptClassName);
    }
    // Children inserted together arrive in one call as one table, so a handler has to loop over it
    // rather than expect a single object.
    HRESULT ChildInserted(ICategory* parent, ICategory** categories, uint32_t count) override {
        return RaiseWithList(6, parent, categories, count, kCategoryScriptClassName);
    }
    HRESULT CategoryViewCreated(ICategory* category, ICategoryView* view) override {
        return RaiseWithObject(7, category, view, kCategoryViewScriptClassName);
    }
    HRESULT CategoryViewDestroying(ICategory* category, ICategoryView* view) override {
        return RaiseWithObject(8, category, view, kCategoryViewScriptClassName);
    }
    HRESULT CategoryViewDestroyed(ICategory* category, ICategoryView* view) override {
        return RaiseWithObject(9, category, view, kCategoryViewScriptClassName);
    }
    // Tasks go out under the TaskBasic class here, unlike the Task objects that the ItemLoaded and
    // ItemFound call sinks push.
    HRESULT TaskInserted(ICategory* category, ITaskBasic** tasks, uint32_t count) override {
        return RaiseWithList(10, category, tasks, count, kTaskBasicScriptClassName);
    }
    HRESULT TaskRemoving(ICategory* category, ITaskBasic** tasks, uint32_t count) override {
        return RaiseWithList(11, category, tasks, count, kTaskBasicScriptClassName);
    }
    HRESULT TaskRemoved(ICategory* category, ITaskBasic** tasks, uint32_t count) override {
        return RaiseWithList(12, category, tasks, count, kTaskBasicScriptClassName);
    }
    HRESULT NameChanged(ICategory* category) override { return Raise(13, category); }
    HRESULT DescriptionChanged(ICategory* category) override { return Raise(14, category); }
    HRESULT DefaultPathChanged(ICategory* category) override { return Raise(15, category); }
    HRESULT IconIndexChanged(ICategory* category) override { return Raise(16, category); }
    HRESULT IconPathChanged(ICategory* category) override { return Raise(17, category); }

protected:
    ~CCategoryEventSink() = default;

private:
    HRESULT Raise(uint32_t index, ICategory* category);
    // className must fit the interface that object points to, because the two are passed on
    // together without a query.
    HRESULT RaiseWithObject(uint32_t index, ICategory* category, os::IUnknown* object,
                            const char* className);
    // A template because the lists hold either ICategory or ITaskBasic pointers. The closure
    // captures the array's address, not its elements, so the caller's array must last until the
    // event has been raised.
    template <class I>
    HRESULT RaiseWithList(uint32_t index, ICategory* category, I** objects, uint32_t count,
                          const char* className) {
        return RaiseEvent(index, [=](lua_State* L) {
            PushCategoryArgument(L, category);
            PushScriptObjectArray<ScriptForm::Plain>(L, objects, count, className);
            return 2;
        });
    }
};

// One sink for the views' events and their grouping event.
class CCategoryViewEventSink : public ICategoryViewEvents,
                               public ICategoryViewGroupEvents,
                               public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewEvents, ICategoryViewGroupEvents>;
    // One numbering, 0 to 12, serves both interfaces, so the grouping event reaches listeners
    // through the same table as the rest.
    static const EventNameEntry kNames[];
    explicit CCategoryViewEventSink(CCategoryMgrScriptHolder*)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kNames) {}
    HRESULT Initialized(ICategoryView* view) override { return Raise(0, view); }
    HRESULT Uninitializing(ICategoryView* view) override { return Raise(1, view); }
    HRESULT Uninitialized(ICategoryView* view) override { return Raise(2, view); }
    // Leaving out the flag takes the default -1, which means no third argument: the script hears
    // the view and the task table.
    HRESULT TaskInserted(ICategoryView* view, ITaskBasic** tasks, uint32_t count) override {
        return RaiseWithTasks(3, view, tasks, count);
    }
    HRESULT TaskRemoving(ICategoryView* view, ITaskBasic** tasks, uint32_t count) override {
        return RaiseWithTasks(4, view, tasks, count);
    }
    HRESULT TaskRemoved(ICategoryView* view, ITaskBasic** tasks, uint32_t count) override {
        return RaiseWithTasks(5, view, tasks, count);
    }
    // The unsigned flag is widened to int64_t and cannot turn negative, so even 0 counts as
    // present and is pushed, whereas the default -1 is not.
    HRESULT TaskMoving(ICategoryView* view, ITaskBasic** tasks, uint32_t count,
                       uint32_t flag) override {
        return RaiseWithTasks(6, view, tasks, count, flag);
    }
    HRESULT TaskMoved(ICategoryView* view, ITaskBasic** tasks, uint32_t count,
                      uint32_t flag) override {
        return RaiseWithTasks(7, view, tasks, count, flag);
    }
    // Carries a flag but no task list, so it fits neither Raise nor RaiseWithTasks and has its own
    // body in the source file.
    HRESULT TaskSorted(ICategoryView* view, uint32_t flag) override;
    HRESULT UnreadTaskCountChanged(ICategoryView* view) override { return Raise(9, view); }
    HRESULT TaskSelectedChanged(ICategoryView* view) override { return Raise(10, view); }
    HRESULT ActiveChanged(ICategoryView* view) override { return Raise(11, view); }
    HRESULT TaskGrouped(ICategoryView* view) override { return Raise(12, view); }

protected:
    ~CCategoryViewEventSink() = default;

private:
    HRESULT Raise(uint32_t index, ICategoryView* view);
    // The view, the tasks, then the move mode for the two move events.
    HRESULT RaiseWithTasks(uint32_t index, ICategoryView* view, ITaskBasic** tasks, uint32_t count,
                           int64_t flag = -1);
};

}  // namespace ZkTorvane
