// The EnumTask script class: a task enumerator in the holder form, handing
// out its elements as TaskBasic values (plain form) in batches. Its position
// and contents are the kernel enumerator's. Interface thread.
#pragma once

#include "script/runtime/ScriptClassNames.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

// Next, Skip, Reset, Clone and "__gc".
extern const ZKLRT_Method kEnumTaskScriptMethods[];

}  // namespace ZkTorvane
