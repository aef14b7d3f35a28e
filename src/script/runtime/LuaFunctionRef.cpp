/*
 * Keeps a Lua function alive through a registry reference tied to the environment's main state.
 */
#include "script/runtime/LuaFunctionRef.h"

#include "zk_lua_runtime.h"

namespace ZkTorvane {

lua_State* MainStateOf(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, ZKLRT_MAIN_STATE_FIELD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main ? main : L;
}

void CLuaFunctionRef::Take(lua_State* L) {
    // Has to come first: luaL_ref overwrites m_reference, and the old registry entry could then no
    // longer be freed.
    Release();
    // The registry is shared by every state of the environment.
    m_reference = luaL_ref(L, LUA_REGISTRYINDEX);
    m_state = MainStateOf(L);
}

void CLuaFunctionRef::Release() {
    if (m_state && m_reference != LUA_NOREF && m_reference != LUA_REFNIL)
        luaL_unref(m_state, LUA_REGISTRYINDEX, m_reference);
    m_state = nullptr;
    m_reference = LUA_NOREF;
}

}  // namespace ZkTorvane
