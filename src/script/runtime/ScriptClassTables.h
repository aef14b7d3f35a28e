// Method tables of the script classes whose methods are not built yet. Each
// keeps its class's form: a base class collects its values ("__gc"); the
// event-holder classes have no "__gc", their holders living for the process.
// Plain and holder base classes share one table per form. Interface thread.
#pragma once

#include "zk_lua_runtime.h"

namespace ZkTorvane {

// Base classes: "__gc" alone.
extern const ZKLRT_Method kPlainClassPlaceholderMethods[];
extern const ZKLRT_Method kHolderClassPlaceholderMethods[];
// Event-holder classes: no methods yet.
extern const ZKLRT_Method kEventHolderClassPlaceholderMethods[];

}  // namespace ZkTorvane
