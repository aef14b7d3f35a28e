/*
 * Carries COM objects into and out of Lua values. Each push function puts a heap cell behind a
 * script value, holding either one counted interface pointer or a CScriptObjectHolder, and
 * ToScriptObject hands that cell back once the class matches. A value must be collected by the
 * function that matches its push, because the two cells are freed as different types.
 */
#include "script/ScriptObject.h"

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
    if (!value) return nullptr;
    void* first = *value;
    *value = nullptr;
    return first;
}

}  // namespace

void* ToScriptObject(lua_State* L, int arg, const char* className) {
    auto* value = static_cast<void**>(lua_touserdata(L, arg));
    if (!value || !lua_checkstack(L, 3) || !lua_getmetatable(L, arg)) return nullptr;
    const int base = lua_gettop(L) - 1;
    bool found = false;
    // Each round replaces the parent's name with the registry table of that name and drops the
    // child's table, so one table stays on the stack. A parent name with no registry entry gives
    // nil, which ends the climb.
    for (int depth = 0; depth < kMaxClassDepth && lua_istable(L, -1); ++depth) {
        lua_getfield(L, -1, ZKLRT_CLASS_FIELD);
        const char* name = lua_tostring(L, -1);
        if (name && std::strcmp(name, className) == 0) {
            found = true;
            break;
        }
        lua_pop(L, 1);
        lua_getfield(L, -1, ZKLRT_PARENT_FIELD);
        if (!lua_isstring(L, -1)) break;
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_remove(L, -2);
    }
    lua_settop(L, base);
    // Also null for a value already collected, since TakeFirstWord cleared its word.
    return found ? *value : nullptr;
}

bool PushInterfaceAsScriptObject(lua_State* L, const char* className, os::IUnknown* object) {
    if (!object) {
        lua_pushnil(L);
        return false;
    }
    // The cell owns one added reference. A failed push adopts it back to release it; a successful
    // one leaves cell and reference to the script value.
    auto reference = std::make_unique<os::IUnknown*>(os::ComPtr<os::IUnknown>(object).Detach());
    if (ZKLRT_PushZKObject(L, className, reference.get()) == 0) {
        (void)os::ComPtr<os::IUnknown>::Adopt(*reference);
        return false;
    }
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
