// Method tables of the script classes whose methods are not built yet. Each
// keeps its class's form: a base class collects its values ("__gc"), a
// derived class answers GetBasedObject, a parent class GetDerivedObject.
// Plain base classes share one table. Interface thread.
#pragma once

#include "zk_lua_runtime.h"

namespace ZkTorvane {

// Plain base classes: "__gc" alone.
extern const ZKLRT_Method kPlainClassPlaceholderMethods[];

// Parent classes: "__gc" and GetDerivedObject.
extern const ZKLRT_Method kTaskExtraPlaceholderMethods[];
extern const ZKLRT_Method kVipPeerInfoPlaceholderMethods[];
extern const ZKLRT_Method kVipServerInfoPlaceholderMethods[];

// Derived classes: GetBasedObject.
extern const ZKLRT_Method kUrlInfoSettingPlaceholderMethods[];
extern const ZKLRT_Method kP2spTaskExtraPlaceholderMethods[];
extern const ZKLRT_Method kBtTaskPlaceholderMethods[];
extern const ZKLRT_Method kBtTaskExtraPlaceholderMethods[];
extern const ZKLRT_Method kEmuleTaskPlaceholderMethods[];
extern const ZKLRT_Method kEmuleTaskExtraPlaceholderMethods[];
extern const ZKLRT_Method kEmuleTaskStatusDetailPlaceholderMethods[];
extern const ZKLRT_Method kBtTaskStatusDetailPlaceholderMethods[];
extern const ZKLRT_Method kVipPeerInfoSettingPlaceholderMethods[];
extern const ZKLRT_Method kVipServerInfoSettingPlaceholderMethods[];

}  // namespace ZkTorvane
