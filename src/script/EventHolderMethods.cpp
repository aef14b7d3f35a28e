/*
 * Keeps one kernel subscription per sink in step with the sink's Lua listeners. Attaching
 * subscribes first and then adds the listener; detaching removes the listener first and
 * unsubscribes once none is left. The subscribed flag changes only after the kernel call succeeds,
 * so a refusal leaves it as it was.
 */
#include "script/EventHolderMethods.h"

#include "script/ScriptValues.h"

namespace ZkTorvane {

int AttachHolderEvent(lua_State* L, ITorvane* kernel, CScriptEventSinkBase* sink,
                      os::IUnknown* listener) {
    // Once only: a refused attach leaves the sink subscribed, and a second
    // subscription would call its listeners twice per event.
    if (!sink->IsSubscribed()) {
        const HRESULT hr = kernel->AttachEvent(listener);
        if (FAILED(hr)) {
            PushResultCode(L, hr);
            return 1;
        }
        sink->SetSubscribed(true);
    }
    const uint32_t cookie = sink->AttachScriptListener(L, 2);
    if (cookie == 0) return 0;
    PushResultCode(L, S_OK);
    lua_pushinteger(L, static_cast<int32_t>(cookie));
    return 2;
}

int DetachHolderEvent(lua_State* L, ITorvane* kernel, CScriptEventSinkBase* sink,
                      os::IUnknown* listener) {
    if (!sink->DetachScriptListener(L, 2)) return 0;
    if (sink->ListenerCount() == 0 && sink->IsSubscribed()) {
        // The listener is already gone at this point, so after a refusal the next attach reuses
        // the subscription.
        const HRESULT hr = kernel->DetachEvent(listener);
        if (FAILED(hr)) {
            PushResultCode(L, hr);
            return 1;
        }
        sink->SetSubscribed(false);
    }
    PushResultCode(L, S_OK);
    return 1;
}

}  // namespace ZkTorvane
