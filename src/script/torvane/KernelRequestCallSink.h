// The call sink of an asynchronous request of the global object: its one event
// "Complete" calls the script with the global object, the result code and the
// cookie (the source the kernel passes is not pushed). Reference-counted; the
// kernel keeps it until it has reported. Interface thread.
#pragma once

#include <cstdint>

#include "script/runtime/LuaHostCallbackBase.h"
#include "script/torvane/TorvaneEventSinks.h"

namespace ZkTorvane {

// Callback: the request's callback interface, whose one operation is
// Complete(source, result, cookie).
template <class Callback>
class CKernelRequestCallSink : public Callback, public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<Callback>;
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

}  // namespace ZkTorvane
