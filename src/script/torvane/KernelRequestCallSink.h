// The call sinks of the global object's asynchronous requests: the one event
// "Complete" calls the script with the global object, the result code and the
// cookie (the source the kernel passes is not pushed). Reference-counted; the
// kernel keeps a sink until it has reported. Interface thread.
#pragma once

#include <cstdint>

#include "engine/KernelAsyncRequests.h"
#include "script/runtime/LuaHostCallbackBase.h"
#include "script/torvane/TorvaneEventSinks.h"

namespace ZkTorvane {

// Callbacks: the callback interfaces the sink answers, whose one operation is
// Complete(source, result, cookie); one override serves them all.
template <class... Callbacks>
class CKernelRequestCallSink : public Callbacks..., public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<Callbacks...>;
    explicit CKernelRequestCallSink(CTorvaneScriptHolder* holder)
        : CLuaHostCallbackBase<CScriptCallSlot>(kCompleteEventNames), m_holder(holder) {}

    // S_OK when the script's handler ran without error, else E_FAIL.
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t cookie) override {
        return RaiseCall(0, [this, result, cookie](lua_State* L) {
            PushTorvaneScriptObject(L, m_holder);
            lua_pushinteger(L, static_cast<int32_t>(result));
            lua_pushinteger(L, static_cast<int32_t>(cookie));
            return 3;
        });
    }

protected:
    ~CKernelRequestCallSink() = default;

private:
    CTorvaneScriptHolder* m_holder;
};

// The sink of the four status requests: which of the three callbacks a
// request asks its callback for is the kernel's choice, so it answers all.
using CKernelStatusRequestCallSink =
    CKernelRequestCallSink<IProcessProtectStatusCallback, IProcessProtectRecordCallback,
                           I3rdSpeedLimitStatusCallback>;

}  // namespace ZkTorvane
