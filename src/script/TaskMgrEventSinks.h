// The TaskMgr holder's event sinks: each turns one group of the task
// manager's events into calls of the script listeners attached to it. The
// manager argument is always the TaskMgr script object, whatever manager
// pointer the event carries. Embedded in CTaskMgrScriptHolder
// (CEmbeddedSink). Interface thread.
#pragma once

#include <cstdint>

#include "kernel/TaskMgrEventsInterfaces.h"
#include "script/LuaHostCallbackBase.h"

namespace ZkTorvane {

class CTaskMgrScriptHolder;

// Pushes the TaskMgr script object (nil for a null holder).
void PushTaskMgrScriptObject(lua_State* L, CTaskMgrScriptHolder* holder);
// Pushes a task basic in the plain form, a task in the holder form (nil for null).
void PushTaskBasicArgument(lua_State* L, ITaskBasic* basic);
void PushTaskArgument(lua_State* L, ITask* task);

class CTaskMgrEventSink : public ITaskMgrEvents, public CScriptEventSinkBase {
public:
    using Interfaces = os::InterfaceMap<ITaskMgrEvents>;
    static const EventNameEntry kNames[];
    explicit CTaskMgrEventSink(CTaskMgrScriptHolder* holder)
        : CScriptEventSinkBase(kNames), m_holder(holder) {}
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
                            public CScriptEventSinkBase {
public:
    using Interfaces = os::InterfaceMap<ITaskBasicEvents, ITaskBasicStatusEvents>;
    static const EventNameEntry kNames[];
    explicit CTaskBasicEventSink(CTaskMgrScriptHolder*) : CScriptEventSinkBase(kNames) {}
    HRESULT Initialized(ITaskBasic* basic) override { return Raise(0, basic); }
    HRESULT Uninitializing(ITaskBasic* basic) override { return Raise(1, basic); }
    HRESULT Uninitialized(ITaskBasic* basic) override { return Raise(2, basic); }
    HRESULT StatusChanged(ITaskBasic*) override { return S_OK; }
    HRESULT InRecycleStateChanged(ITaskBasic* basic) override { return Raise(4, basic); }
    HRESULT CategoryChanged(ITaskBasic* basic) override { return Raise(5, basic); }
    HRESULT UserReadChanged(ITaskBasic* basic) override { return Raise(6, basic); }
    HRESULT PlayableChanged(ITaskBasic* basic) override { return Raise(7, basic); }
    HRESULT BackgroundChanged(ITaskBasic* basic) override { return Raise(8, basic); }
    HRESULT StatusChanged(ITaskBasic* basic, uint32_t previousStatus) override;

protected:
    ~CTaskBasicEventSink() = default;

private:
    HRESULT Raise(uint32_t index, ITaskBasic* basic);
};

// One sink for the three task listener interfaces; their order differs from
// the event index order.
class CTaskEventSink : public ITaskEvents,
                       public ITaskEvents2,
                       public ITaskEvents3,
                       public CScriptEventSinkBase {
public:
    using Interfaces = os::InterfaceMap<ITaskEvents, ITaskEvents2, ITaskEvents3>;
    static const EventNameEntry kNames[];
    explicit CTaskEventSink(CTaskMgrScriptHolder*) : CScriptEventSinkBase(kNames) {}
    HRESULT SavePathChanged(ITask* task) override { return Raise(5, task); }
    HRESULT NameChanged(ITask* task) override { return Raise(0, task); }
    HRESULT DescriptionChanged(ITask* task) override { return Raise(1, task); }
    HRESULT ExtraPropertyChanged(ITask* task, uint32_t property) override;
    HRESULT CacheLockLevelChanged(ITask* task) override { return Raise(3, task); }
    HRESULT FileSafetyFlagChanged(ITask* task) override { return Raise(4, task); }
    HRESULT PreStarted(ITask* task) override { return Raise(6, task); }
    HRESULT PreStopped(ITask* task) override { return Raise(7, task); }
    HRESULT P2pUploadAllowed(ITask* task) override { return Raise(8, task); }

protected:
    ~CTaskEventSink() = default;

private:
    HRESULT Raise(uint32_t index, ITask* task);
};

// Heard with the status detail (holder form) and the mask of what changed.
class CTaskStatusDetailEventSink : public ITaskStatusDetailEvents, public CScriptEventSinkBase {
public:
    using Interfaces = os::InterfaceMap<ITaskStatusDetailEvents>;
    static const EventNameEntry kNames[];
    explicit CTaskStatusDetailEventSink(CTaskMgrScriptHolder*) : CScriptEventSinkBase(kNames) {}
    HRESULT StatusDetailChanged(ITaskStatusDetail* detail, uint32_t mask) override;

protected:
    ~CTaskStatusDetailEventSink() = default;
};

// Heard with the task under the P2SP task class.
class CP2spTaskEventSink : public IP2spTaskEvents, public CScriptEventSinkBase {
public:
    using Interfaces = os::InterfaceMap<IP2spTaskEvents>;
    static const EventNameEntry kNames[];
    explicit CP2spTaskEventSink(CTaskMgrScriptHolder*) : CScriptEventSinkBase(kNames) {}
    HRESULT UrlChanged(IP2spTask* task) override;
    HRESULT ExtraPropertyChanged(IP2spTask* task, uint32_t property) override;

protected:
    ~CP2spTaskEventSink() = default;
};

}  // namespace ZkTorvane
