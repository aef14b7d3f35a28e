// The method tables of the view description (plain form) and of the two
// subset filter classes (holder form): a view's keyword search and a
// description's. Interface thread.
#pragma once

#include "script/runtime/ScriptClassNames.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

extern const ZKLRT_Method kCategoryViewDescriptionScriptMethods[];
extern const ZKLRT_Method kCategoryViewSubsetFilterScriptMethods[];
extern const ZKLRT_Method kCategoryViewSubsetFilter2ScriptMethods[];

}  // namespace ZkTorvane
