// The method table of the TaskMgr script class, whose values point to the
// process's one CTaskMgrScriptHolder. Interface thread.
#pragma once

#include "script/runtime/ScriptClassNames.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

extern const ZKLRT_Method kTaskMgrScriptMethods[];

}  // namespace ZkTorvane
