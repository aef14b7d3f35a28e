// Method tables of the script classes whose methods are not built yet. Each
// keeps its class's form: a base class collects its values ("__gc"), a
// derived class answers GetBasedObject (every parent class is built); the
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

// Derived classes: GetBasedObject.
extern const ZKLRT_Method kUrlInfoSettingPlaceholderMethods[];
extern const ZKLRT_Method kP2spTaskExtraPlaceholderMethods[];
extern const ZKLRT_Method kBtTaskPlaceholderMethods[];
extern const ZKLRT_Method kBtTaskExtraPlaceholderMethods[];
extern const ZKLRT_Method kEmuleTaskPlaceholderMethods[];
extern const ZKLRT_Method kEmuleTaskExtraPlaceholderMethods[];
extern const ZKLRT_Method kEmuleTaskStatusDetailPlaceholderMethods[];
extern const ZKLRT_Method kBtTaskStatusDetailPlaceholderMethods[];

}  // namespace ZkTorvane
