#include "script/runtime/ScriptObject.h"

#include <cstring>
#include <memory>

#include "zk_lua_runtime.h"

namespace ZkTorvane {

namespace {

// A parent chain longer than this is taken for a loop of parent names.
constexpr int kMaxClassDepth = 32;

// The heap object of a value, cleared so that a second collection finds nothing.
void* TakeFirstWord(lua_State* L) {
    auto* value = static_cast<void**>(lua_touserdata(L, 1));
    if (!value || lua_objlen(L, 1) < sizeof(void*)) return nullptr;
    void* first = *value;
    *value = nullptr;
    return first;
}

// Keeps the metatable the runtime registered for className, when there is
// one, in the registry under className's address, which the class checks
// look up without hashing the name.
void KeepClassMetatable(lua_State* L, const char* className) {
    lua_pushlightuserdata(L, const_cast<char*>(className));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool kept = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (kept) return;
    luaL_getmetatable(L, className);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, const_cast<char*>(className));
        lua_insert(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    } else {
        lua_pop(L, 1);
    }
}

// True when the value at arg has className's metatable as kept (false before
// it is kept). Leaves the stack as it was.
bool HasKeptClassMetatable(lua_State* L, int arg, const char* className) {
    if (!lua_getmetatable(L, arg)) return false;
    lua_pushlightuserdata(L, const_cast<char*>(className));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

}  // namespace

void* CheckScriptUserdata(lua_State* L, int arg, const char* className) {
    void* value = lua_touserdata(L, arg);
    // A method of className carries the class's metatable (see ZKLRT_RegisterClass).
    if (value && lua_touserdata(L, lua_upvalueindex(2)) == className && lua_getmetatable(L, arg)) {
        const bool same = lua_rawequal(L, -1, lua_upvalueindex(1)) != 0;
        lua_pop(L, 1);
        if (same) return value;
    }
    if (value && HasKeptClassMetatable(L, arg, className)) return value;
    // The first check in a state, and every value of another class, go the
    // long way: luaL_checkudata's own answer and error.
    KeepClassMetatable(L, className);
    return luaL_checkudata(L, arg, className);
}

void* ToScriptObject(lua_State* L, int arg, const char* className) {
    // A value the runtime made is a full userdata of one pointer whose
    // metatable the runtime registered; the class fields of any other
    // metatable may have been written by a script.
    if (lua_type(L, arg) != LUA_TUSERDATA || lua_objlen(L, arg) < sizeof(void*) ||
        !lua_checkstack(L, 4))
        return nullptr;
    const int base = lua_gettop(L);
    if (arg < 0) arg += base + 1;
    // The class itself is the common case: its metatable kept at hand.
    if (HasKeptClassMetatable(L, arg, className))
        return *static_cast<void**>(lua_touserdata(L, arg));
    KeepClassMetatable(L, className);
    lua_getfield(L, LUA_REGISTRYINDEX, ZKLRT_CLASSES_FIELD);
    const int classes = base + 1;
    bool found = false;
    if (lua_istable(L, classes) && lua_getmetatable(L, arg)) {
        for (int depth = 0; depth < kMaxClassDepth; ++depth) {
            lua_pushvalue(L, -1);
            lua_rawget(L, classes);
            if (lua_type(L, -1) != LUA_TSTRING) break;
            if (std::strcmp(lua_tostring(L, -1), className) == 0) {
                found = true;
                break;
            }
            lua_pop(L, 1);
            lua_pushliteral(L, ZKLRT_PARENT_FIELD);
            lua_rawget(L, -2);
            if (lua_type(L, -1) != LUA_TSTRING) break;
            lua_rawget(L, LUA_REGISTRYINDEX);
            lua_remove(L, -2);
        }
    }
    void* first = found ? *static_cast<void**>(lua_touserdata(L, arg)) : nullptr;
    lua_settop(L, base);
    return first;
}

bool PushInterfaceAsScriptObject(lua_State* L, const char* className, os::IUnknown* object) {
    if (!object) {
        lua_pushnil(L);
        return false;
    }
    // The reference stays with held until the value carries it: a push that
    // fails, or raises the memory error, leaves it to be released.
    os::ComPtr<os::IUnknown> held(object);
    auto reference = std::make_unique<os::IUnknown*>(held.Get());
    if (ZKLRT_PushZKObject(L, className, reference.get()) == 0) return false;
    (void)held.Detach();
    (void)reference.release();
    return true;
}

bool PushHolderAsScriptObject(lua_State* L, const char* className, os::IUnknown* object) {
    if (!object) {
        lua_pushnil(L);
        return false;
    }
    auto holder = std::make_unique<CScriptObjectHolder>(object);
    if (ZKLRT_PushZKObject(L, className, holder.get()) == 0) return false;
    (void)holder.release();
    return true;
}

int CollectPlainScriptObject(lua_State* L) {
    std::unique_ptr<os::IUnknown*> reference(static_cast<os::IUnknown**>(TakeFirstWord(L)));
    if (reference) (void)os::ComPtr<os::IUnknown>::Adopt(*reference);
    return 0;
}

int CollectHolderScriptObject(lua_State* L) {
    delete static_cast<CScriptObjectHolder*>(TakeFirstWord(L));
    return 0;
}

}  // namespace ZkTorvane
