// A script function kept in the registry of its environment's main state. Calls
// out go to the main state, never to the state that happened to bind the
// function: that may be a coroutine that has ended by the time the kernel
// calls back. Interface thread.
#pragma once

#include <lua.hpp>

namespace ZkTorvane {

// The main state of L's environment (L itself when the runtime recorded none).
lua_State* MainStateOf(lua_State* L);

class CLuaFunctionRef {
public:
    CLuaFunctionRef() = default;
    CLuaFunctionRef(const CLuaFunctionRef&) = delete;
    CLuaFunctionRef& operator=(const CLuaFunctionRef&) = delete;
    ~CLuaFunctionRef() { Release(); }

    // Lets go of what it holds, then keeps the value on top of L's stack (which
    // it pops).
    void Take(lua_State* L);
    // Lets go of the function.
    void Release();
    // The main state the function lives in; null while unbound.
    lua_State* State() const { return m_state; }
    // Pushes the function on its main state. REQUIRES: bound.
    void Push() const { lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_reference); }

private:
    lua_State* m_state = nullptr;
    int m_reference = LUA_NOREF;
};

}  // namespace ZkTorvane
