// The method table of the global object "Mabrin.Torvane.Torvane": each method
// forwards to one operation of the kernel and pushes its result code first.
// With no kernel (it could not be made) every method answers E_FAIL alone.
// Interface thread.
#pragma once

#include "zk_lua_runtime.h"

namespace ZkTorvane {

extern const ZKLRT_Method kTorvaneScriptMethods[];

}  // namespace ZkTorvane
