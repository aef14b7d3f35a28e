// The method tables of the CategoryView class (plain form; grouping through
// ICategoryView2, counts through ICategoryView3) and of CategoryViewTaskGroup
// (plain form; its flags through ICategoryViewTaskGroup2). Interface thread.
#pragma once

#include "script/runtime/ScriptClassNames.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

extern const ZKLRT_Method kCategoryViewScriptMethods[];
extern const ZKLRT_Method kCategoryViewTaskGroupScriptMethods[];

}  // namespace ZkTorvane
