// The TaskMgr holder's event sinks of the task core: each turns one group of
// the task manager's events into calls of the script listeners attached to it
// (the family sinks are in P2spTaskEventSinks.h, BtTaskEventSinks.h and
// EmuleTaskEventSinks.h). The manager argument is always the TaskMgr script
// object, whatever manager pointer the event carries. Embedded in
// CTaskMgrScriptHolder (CEmbeddedSink). Interface thread.
#pragma once

#include <cstdint>

#include "kernel/TaskMgrEventsInterfaces.h"
#include "script/runtime/LuaHostCallbackBase.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptObject.h"
#include "task/model/TaskStatusDetail.h"

namespace ZkTorvane {

class CTaskMgrScriptHolder;

// Pushes the TaskMgr script object (nil for a null holder).
void PushTaskMgrScriptObject(lua_State* L, CTaskMgrScriptHolder* holder);
// Pushes a task basic in the plain form, a task in the holder form (nil for null).
void PushTaskBasicArgument(lua_State* L, ITaskBasic* basic);
void PushTaskArgument(lua_State* L, ITask* task);

class CTaskMgrEventSink : public ITaskMgrEvents, public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<ITaskMgrEvents>;
    static const EventNameEntry kNames[];
    explicit CTaskMgrEventSink(CTaskMgrScriptHolder* holder)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kNames), m_holder(holder) {}
    HRESULT Initialized(ITaskMgr*) override { return Raise(0, nullptr); }
    HRESULT Uninitializing(ITaskMgr*) override { return Raise(1, nullptr); }
    HRESULT Uninitialized(ITaskMgr*) override { return Raise(2, nullptr); }
    HRESULT TaskCreated(ITaskMgr*, ITaskBasic* basic) override { return Raise(3, basic); }
    HRESULT TaskDestroying(ITaskMgr*, ITaskBasic* basic) override { return Raise(4, basic); }
    HRESULT TaskDestroyed(ITaskMgr*, ITaskBasic* basic) override { return Raise(5, basic); }

protected:
    ~CTaskMgrEventSink() = default;

private:
    // The manager, then the task basic when the event carries one.
    HRESULT Raise(uint32_t index, ITaskBasic* basic);

    CTaskMgrScriptHolder* m_holder;
};

// Status changes are heard through ITaskBasicStatusEvents, with the previous
// status; the older one-argument form calls nothing.
class CTaskBasicEventSink : public ITaskBasicEvents,
                            public ITaskBasicStatusEvents,
                            public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<ITaskBasicEvents, ITaskBasicStatusEvents>;
    static const EventNameEntry kNames[];
    explicit CTaskBasicEventSink(CTaskMgrScriptHolder*)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kNames) {}
    HRESULT Initialized(ITaskBasic* basic) override { return Raise(0, basic); }
    HRESULT Uninitializing(ITaskBasic* basic) override { return Raise(1, basic); }
    HRESULT Uninitialized(ITaskBasic* basic) override { return Raise(2, basic); }
    HRESULT StatusChanged(ITaskBasic*) override { return S_OK; }
    HRESULT InRecycleStateChanged(ITaskBasic* basic) override { return Raise(4, basic); }
    HRESULT CategoryChanged(ITaskBasic* basic) override { return Raise(5, basic); }
    HRESULT UserReadChanged(ITaskBasic* basic) override { return Raise(6, basic); }
    HRESULT PlayableChanged(ITaskBasic* basic) override { return Raise(7, basic); }
    HRESULT BackgroundChanged(ITaskBasic* basic) override { return Raise(8, basic); }
    HRESULT StatusChanged(ITaskBasic* basic, uint32_t previousStatus) override {
        return Raise(3, basic, previousStatus);
    }

protected:
    ~CTaskBasicEventSink() = default;

private:
    template <class... Values>
    HRESULT Raise(uint32_t index, ITaskBasic* basic, Values... values) {
        return RaiseWith(
            index, [basic](lua_State* L) { PushTaskBasicArgument(L, basic); }, values...);
    }
};

// One sink for the three task listener interfaces; their order differs from
// the event index order.
class CTaskEventSink : public ITaskEvents,
                       public ITaskEvents2,
                       public ITaskEvents3,
                       public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<ITaskEvents, ITaskEvents2, ITaskEvents3>;
    static const EventNameEntry kNames[];
    explicit CTaskEventSink(CTaskMgrScriptHolder*)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kNames) {}
    HRESULT SavePathChanged(ITask* task) override { return Raise(5, task); }
    HRESULT NameChanged(ITask* task) override { return Raise(0, task); }
    HRESULT DescriptionChanged(ITask* task) override { return Raise(1, task); }
    HRESULT ExtraPropertyChanged(ITask* task, uint32_t property) override {
        return Raise(2, task, property);
    }
    HRESULT CacheLockLevelChanged(ITask* task) override { return Raise(3, task); }
    HRESULT FileSafetyFlagChanged(ITask* task) override { return Raise(4, task); }
    HRESULT PreStarted(ITask* task) override { return Raise(6, task); }
    HRESULT PreStopped(ITask* task) override { return Raise(7, task); }
    HRESULT P2pUploadAllowed(ITask* task) override { return Raise(8, task); }

protected:
    ~CTaskEventSink() = default;

private:
    template <class... Values>
    HRESULT Raise(uint32_t index, ITask* task, Values... values) {
        return RaiseWith(
            index, [task](lua_State* L) { PushTaskArgument(L, task); }, values...);
    }
};

// Heard with the channel information (plain form) and the mask of what changed.
class CTaskExtraChannelInfoEventSink : public ITaskExtraChannelInfoEvents,
                                       public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<ITaskExtraChannelInfoEvents>;
    static const EventNameEntry kNames[];
    explicit CTaskExtraChannelInfoEventSink(CTaskMgrScriptHolder*)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kNames) {}
    HRESULT BlockInfoChanged(ITaskChannelInfo* info, uint32_t mask) override;

protected:
    ~CTaskExtraChannelInfoEventSink() = default;
};

extern const EventNameEntry kStatusDetailEventNames[];

// A status detail sink: heard with the detail under ClassName, its family's
// class, in the holder form holding the common ITaskStatusDetail face (which
// the class's parent methods read), and the mask of what changed.
template <class Events, class Detail, const char* ClassName>
class CStatusDetailEventSinkT : public Events, public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<Events>;
    explicit CStatusDetailEventSinkT(CTaskMgrScriptHolder*)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kStatusDetailEventNames) {}
    HRESULT StatusDetailChanged(Detail* detail, uint32_t mask) override {
        return RaiseWith(
            0,
            [detail](lua_State* L) {
                PushQueriedHolderAsScriptObject<ITaskStatusDetail>(L, ClassName, detail);
            },
            mask);
    }

protected:
    ~CStatusDetailEventSinkT() = default;
};

using CTaskStatusDetailEventSink =
    CStatusDetailEventSinkT<ITaskStatusDetailEvents, ITaskStatusDetail,
                            kTaskStatusDetailScriptClassName>;

// Heard with the extra queried for ITaskExtra (holder form; nil when it does
// not answer), the flag and its previous state.
class CTaskExtraEventSink : public ITaskExtraEvents,
                            public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<ITaskExtraEvents>;
    static const EventNameEntry kNames[];
    explicit CTaskExtraEventSink(CTaskMgrScriptHolder*)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kNames) {}
    HRESULT AdditionFlagChanged(ITaskExtra* extra, uint32_t flag, int32_t state) override;

protected:
    ~CTaskExtraEventSink() = default;
};

// Heard with the file operator queried for ITaskFileOperator (plain form; nil
// when it does not answer).
class CTaskFileOperatorEventSink : public ITaskFileOperatorEvents,
                                   public ITaskFileOperatorEvents2,
                                   public CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    using Interfaces = os::InterfaceMap<ITaskFileOperatorEvents, ITaskFileOperatorEvents2>;
    static const EventNameEntry kNames[];
    explicit CTaskFileOperatorEventSink(CTaskMgrScriptHolder*)
        : CLuaHostCallbackBase<CScriptListenerSlot>(kNames) {}
    HRESULT RemoteTaskStatusChanged(ITaskFileOperator3* fileOperator) override;
    HRESULT HeadFirstStatusChanged(ITaskFileOperator4* fileOperator) override;

protected:
    ~CTaskFileOperatorEventSink() = default;
};

}  // namespace ZkTorvane
