// The CategoryMgr class's methods: the Attach and Detach pairs of the holder's
// three sinks, the view types made automatically, the initial load, the root,
// the aggregate and current views, the look-ups, the current user's category
// and view descriptions. Interface thread.
#pragma once

#include "script/runtime/ScriptClassNames.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

extern const ZKLRT_Method kCategoryMgrScriptMethods[];

}  // namespace ZkTorvane
