// The method tables of "Mabrin.Torvane.FileExistenceChecker" and
// "Mabrin.Torvane.StorageTransaction": each value holds one interface
// reference (plain form) and takes argument 1 by the class check. Interface
// thread.
#pragma once

#include "zk_lua_runtime.h"

namespace ZkTorvane {

extern const ZKLRT_Method kFileExistenceCheckerScriptMethods[];
extern const ZKLRT_Method kStorageTransactionScriptMethods[];

}  // namespace ZkTorvane
