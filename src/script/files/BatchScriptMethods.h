// The method tables of "Mabrin.Torvane.BatchCallbackTracker" and
// "Mabrin.Torvane.BatchFileAsyncOperator": each value holds one interface
// reference (plain form) and takes argument 1 by the class check. Their
// asynchronous methods make the sinks of FileCallSinks.h. Interface thread.
#pragma once

#include "zk_lua_runtime.h"

namespace ZkTorvane {

extern const ZKLRT_Method kBatchCallbackTrackerScriptMethods[];
extern const ZKLRT_Method kBatchFileAsyncOperatorScriptMethods[];

}  // namespace ZkTorvane
