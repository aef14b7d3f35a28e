// The call sinks of the asynchronous TaskBasic methods (start, stop, load): the one event
// "Complete" calls the script with the TaskBasic that reports (nil when the
// source is null), the result code and the cookie. Reference-counted; the task
// keeps a sink until it has reported. Interface thread.
#pragma once

#include <cstdint>

#include "script/runtime/LuaHostCallbackBase.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptObject.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/request/TaskRequestInterfaces.h"

namespace ZkTorvane {

template <class Callback>
class CTaskCallSink : public Callback, public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<Callback>;
    CTaskCallSink() : CLuaHostCallbackBase<CScriptCallSlot>(kCompleteEventNames) {}

    // S_OK when the script's handler ran without error, else E_FAIL.
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override {
        return RaiseCall(0, [source, result, cookie](lua_State* L) {
            PushQueriedInterfaceAsScriptObject<ITaskBasic>(L, kTaskBasicScriptClassName, source);
            lua_pushinteger(L, static_cast<int32_t>(result));
            lua_pushinteger(L, static_cast<int32_t>(cookie));
            return 3;
        });
    }

protected:
    ~CTaskCallSink() = default;
};

using CTaskStartCallSink = CTaskCallSink<ITaskStartCallback>;
using CTaskStopCallSink = CTaskCallSink<ITaskStopCallback>;
using CTaskLoadCallSink = CTaskCallSink<ITaskLoadCallback>;

}  // namespace ZkTorvane
