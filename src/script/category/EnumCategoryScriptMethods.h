// The EnumCategory and EnumCategoryView script classes: enumerators in the
// holder form handing out Category and CategoryView values (plain form) in
// batches. Interface thread.
#pragma once

#include "script/runtime/ScriptClassNames.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

// Next, Skip, Reset, Clone and "__gc" each.
extern const ZKLRT_Method kEnumCategoryScriptMethods[];
extern const ZKLRT_Method kEnumCategoryViewScriptMethods[];

}  // namespace ZkTorvane
