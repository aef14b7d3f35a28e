// The Attach and Detach script methods of an event holder. The sink is put on
// the event source's lists (the kernel object or the task manager: anything
// with AttachEvent and DetachEvent) by every attach, and taken off when its
// last listener is detached. Interface thread.
#pragma once

#include <lua.hpp>

#include "platform/com/Com.h"
#include "script/runtime/LuaHostCallbackBase.h"
#include "script/runtime/ScriptValues.h"

namespace ZkTorvane {

// Attach(object, event, function): S_OK and the cookie; the source's negative
// code alone when it refused the subscription; no values, and no subscription,
// when the event or the function is not accepted; no values when no cookie is
// left (the subscription stays).
template <class Source>
int AttachHolderEvent(lua_State* L, Source* source, CLuaHostCallbackBase<CScriptListenerSlot>* sink,
                      os::IUnknown* listener) {
    CScriptListenerSlot* slot = sink->FindListenerSlot(L, 2);
    if (!slot) return 0;
    // Every attach subscribes, not only the first: a source's list takes a
    // listener once however often it is offered, while a source that was shut
    // down has dropped its listeners, so a subscription noted here would go
    // stale and a restarted source would never call the sink again.
    const HRESULT hr = source->AttachEvent(listener);
    if (FAILED(hr)) {
        PushResultCode(L, hr);
        return 1;
    }
    const uint32_t cookie = sink->AddScriptListener(L, slot, 3);
    if (cookie == 0) return 0;
    PushResultCode(L, S_OK);
    lua_pushinteger(L, static_cast<int32_t>(cookie));
    return 2;
}

// Puts each sink of holder (anything with ForEachSink) that still has script
// listeners back on source's lists: a source shut down and started again in
// the process has dropped them. A list takes a sink once, so a sink still on
// it stays as it is.
template <class Source, class Holder>
void ResubscribeHolderSinks(Source* source, Holder* holder) {
    holder->ForEachSink(
        [source](CLuaHostCallbackBase<CScriptListenerSlot>& sink, os::IUnknown* listener) {
            if (sink.ListenerCount() != 0) (void)source->AttachEvent(listener);
        });
}

// Detach(object, cookie): S_OK, or the source's negative code when it refused
// to unsubscribe; no values for a cookie that is not valid.
template <class Source>
int DetachHolderEvent(lua_State* L, Source* source, CLuaHostCallbackBase<CScriptListenerSlot>* sink,
                      os::IUnknown* listener) {
    if (!sink->DetachScriptListener(L, 2)) return 0;
    if (sink->ListenerCount() == 0) {
        const HRESULT hr = source->DetachEvent(listener);
        if (FAILED(hr)) {
            PushResultCode(L, hr);
            return 1;
        }
    }
    PushResultCode(L, S_OK);
    return 1;
}

}  // namespace ZkTorvane
