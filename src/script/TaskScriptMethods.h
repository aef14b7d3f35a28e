// The method tables of the task classes: TaskBasic (plain form, checked by
// class), Task and its P2SP child (holder form, any descendant of Task), and
// TaskStatusDetail (holder form). Each method forwards to one operation of the
// task and pushes its result code first, then its out values. Interface thread.
#pragma once

#include "script/ScriptClassNames.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

extern const ZKLRT_Method kTaskBasicScriptMethods[];
extern const ZKLRT_Method kTaskScriptMethods[];
// The P2SP task's own methods; it answers every Task method through its parent.
extern const ZKLRT_Method kP2spTaskScriptMethods[];
extern const ZKLRT_Method kTaskStatusDetailScriptMethods[];

}  // namespace ZkTorvane
