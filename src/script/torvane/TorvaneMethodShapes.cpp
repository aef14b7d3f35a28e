/*
 * Finds the holder behind a script method's first argument and stops the method when there is no
 * kernel to call.
 */
#include "script/torvane/TorvaneMethodShapes.h"

#include "script/runtime/ScriptObject.h"

namespace ZkTorvane {

CTorvaneScriptHolder* CheckTorvaneHolder(lua_State* L) {
    auto* holder =
        *static_cast<CTorvaneScriptHolder**>(CheckScriptUserdata(L, 1, kTorvaneScriptClassName));
    // A null holder fails like one without a kernel; the code is then already pushed, so callers
    // return 1.
    if (holder && holder->Kernel()) return holder;
    PushResultCode(L, E_FAIL);
    return nullptr;
}

}  // namespace ZkTorvane
