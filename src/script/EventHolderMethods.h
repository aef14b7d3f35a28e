// The Attach and Detach script methods of an event holder. The sink is put on
// the kernel object's lists by the first attach after it was off them, and
// taken off when its last listener is detached. Interface thread.
#pragma once

#include <lua.hpp>

#include "kernel/TorvaneInterfaces.h"
#include "script/LuaHostCallbackBase.h"

namespace ZkTorvane {

// Attach(object, event, function): S_OK and the cookie; the kernel's negative
// code alone when it refused the subscription; no values when the event or the
// function is not accepted (a subscription made stays, and is not made again).
int AttachHolderEvent(lua_State* L, ITorvane* kernel, CScriptEventSinkBase* sink,
                      os::IUnknown* listener);
// Detach(object, cookie): S_OK, or the kernel's negative code when it refused
// to unsubscribe; no values for a cookie that is not valid.
int DetachHolderEvent(lua_State* L, ITorvane* kernel, CScriptEventSinkBase* sink,
                      os::IUnknown* listener);

}  // namespace ZkTorvane
