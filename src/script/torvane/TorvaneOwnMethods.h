// The global object's methods whose shape is their own (the shared shapes are
// TorvaneMethodShapes.h), entered in kTorvaneScriptMethods. Each takes
// argument 1 as the global object and answers E_FAIL alone without a kernel.
// Interface thread.
#pragma once

#include <lua.hpp>

namespace ZkTorvane::torvane_methods {

// Proxies.
int SetHubProxy(lua_State* L);
int ReadIeProxy(lua_State* L);
int CreateProxyVerifier(lua_State* L);

}  // namespace ZkTorvane::torvane_methods
