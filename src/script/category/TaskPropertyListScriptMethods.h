// The TaskPropertyList script class (plain form): a task's chosen properties,
// as the view's grouping hands them to a script's "TaskGroupKey". Values of
// type VT_R8 and VT_I8 reach the script as numbers, VT_BSTR as texts; others
// are not given. Interface thread.
#pragma once

#include "script/runtime/ScriptClassNames.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

// "__gc", GetCount, GetItem, GetValue.
extern const ZKLRT_Method kTaskPropertyListScriptMethods[];

}  // namespace ZkTorvane
