// Method tables of the script classes whose methods are not built yet. Each
// keeps its class's form: a base class collects its values ("__gc"), a
// derived class answers GetBasedObject, a parent class GetDerivedObject; the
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

// Parent classes: "__gc" and GetDerivedObject.
extern const ZKLRT_Method kTaskExtraPlaceholderMethods[];
extern const ZKLRT_Method kVipPeerInfoPlaceholderMethods[];
extern const ZKLRT_Method kVipServerInfoPlaceholderMethods[];

// Derived classes: GetBasedObject.
extern const ZKLRT_Method kVipPeerInfoSettingPlaceholderMethods[];
extern const ZKLRT_Method kVipServerInfoSettingPlaceholderMethods[];

}  // namespace ZkTorvane
