// The call sinks of the TaskMgr class's asynchronous methods. Each hears one
// call's item events and its completion and calls the script's handler with
// the TaskMgr script object first (never the manager pointer the kernel
// passes; nil without a holder); "Complete" (event 0) hears (manager, result
// code, cookie). Reference-counted; the task manager keeps a sink until it
// has reported. Interface thread.
#pragma once

#include <cstdint>

#include "kernel/TaskMgrCallbackInterfaces.h"
#include "script/runtime/LuaHostCallbackBase.h"
#include "storage/task/TaskListLoadTarget.h"
#include "task/load/LoadTaskCallback.h"

namespace ZkTorvane {

class CTaskMgrScriptHolder;

template <class Callback>
class CTaskMgrCallSink : public Callback, public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<Callback>;

    // S_OK when the script's handler ran without error, else E_FAIL.
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override;

protected:
    CTaskMgrCallSink(const EventNameEntry* names, CTaskMgrScriptHolder* holder)
        : CLuaHostCallbackBase<CScriptCallSlot>(names), m_holder(holder) {}
    ~CTaskMgrCallSink() = default;

    CTaskMgrScriptHolder* const m_holder;
};

// "ItemDestroyed" (1): manager, the TaskBasic, that task's result code, cookie.
class CDestroyTaskCallSink : public CTaskMgrCallSink<IDestroyTaskCallback> {
public:
    explicit CDestroyTaskCallSink(CTaskMgrScriptHolder* holder);
    HRESULT ItemDestroyed(os::IUnknown*, ITaskBasic* basic, HRESULT result,
                          uint32_t cookie) override;

protected:
    ~CDestroyTaskCallSink() = default;
};

// "ItemLoaded" (1): manager, cookie, the TaskBasic.
class CLoadInitiallyCallSink : public CTaskMgrCallSink<ILoadInitiallyCallback> {
public:
    explicit CLoadInitiallyCallSink(CTaskMgrScriptHolder* holder);
    HRESULT ItemLoaded(os::IUnknown*, uint32_t cookie, os::IUnknown* basic) override;

protected:
    ~CLoadInitiallyCallSink() = default;
};

// "ItemLoaded" (1): manager, cookie, the task under the Task class.
class CLoadTaskCallSink : public CTaskMgrCallSink<ILoadTaskCallback> {
public:
    explicit CLoadTaskCallSink(CTaskMgrScriptHolder* holder);
    HRESULT ItemLoaded(os::IUnknown*, uint32_t cookie, ITask* task) override;

protected:
    ~CLoadTaskCallSink() = default;
};

// "ItemFound" (1): manager, cookie, the task under the Task class, the key as
// the script gave it (kinds 1 and 2: upper-case hexadecimal of the key's 20
// or 16 bytes; other kinds: the text), the key's index.
class CFindTaskCallSink : public CTaskMgrCallSink<IFindTaskCallback> {
public:
    explicit CFindTaskCallSink(CTaskMgrScriptHolder* holder);
    // The search's key kind, which says how found keys are pushed.
    void SetKeyKind(uint32_t kind) { m_keyKind = kind; }
    HRESULT ItemFound(os::IUnknown*, uint32_t cookie, ITask* task, const char16_t* key,
                      uint32_t keyIndex) override;

protected:
    ~CFindTaskCallSink() = default;

private:
    uint32_t m_keyKind = 0;
};

}  // namespace ZkTorvane
