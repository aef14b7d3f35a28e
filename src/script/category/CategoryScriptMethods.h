// The method tables of the Category class (plain form; the user name and
// passwords through ICategory2) and of CategoryMovingFileTaskInserter, whose
// methods do nothing. Interface thread.
#pragma once

#include "script/runtime/ScriptClassNames.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

extern const ZKLRT_Method kCategoryScriptMethods[];
extern const ZKLRT_Method kCategoryMovingFileTaskInserterScriptMethods[];

}  // namespace ZkTorvane
