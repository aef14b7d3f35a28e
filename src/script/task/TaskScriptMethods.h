// The method tables of the task classes: TaskBasic (plain form, checked by
// class), Task (holder form, any descendant of Task) and its P2SP child, and
// TaskStatusDetail (holder form, any descendant) and its P2SP child. Each
// method forwards to one operation and pushes its result code first, then its
// out values; a child's table holds its own methods, its parent's serve the
// rest. Interface thread.
#pragma once

#include "script/runtime/ScriptClassNames.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

extern const ZKLRT_Method kTaskBasicScriptMethods[];
extern const ZKLRT_Method kTaskScriptMethods[];
extern const ZKLRT_Method kP2spTaskScriptMethods[];
extern const ZKLRT_Method kTaskStatusDetailScriptMethods[];
extern const ZKLRT_Method kP2spTaskStatusDetailScriptMethods[];

}  // namespace ZkTorvane
