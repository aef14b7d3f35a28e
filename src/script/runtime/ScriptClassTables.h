// Method tables of the script classes whose methods are not built yet. Each
// keeps its class's form: a base class collects its values ("__gc"), a
// derived class answers GetBasedObject (every parent class is built). Plain
// base classes share one table. Interface thread.
#pragma once

#include "zk_lua_runtime.h"

namespace ZkTorvane {

// Plain base classes: "__gc" alone.
extern const ZKLRT_Method kPlainClassPlaceholderMethods[];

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
