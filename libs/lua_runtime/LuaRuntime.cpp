// The runtime's four entry points over Lua 5.1 (built as C++). A class is its
// metatable in the registry under the class name: its parent's name, its own
// methods in a table of their own (its field "__zk_methods" and its "__index"),
// and one collector for "__gc" that calls the nearest "__gc" method of the
// chain. A child's method table falls back on its parent's through a metatable
// of its own, so a method is found inside the interpreter, whatever the depth;
// a parent registered after its child fills the very table its children
// already reach. The class metatable is hidden from scripts, so a script can
// neither call the collector nor change a class. A table of the registry keeps
// every class metatable, so that a host tells a class's value from a userdata
// whose metatable a script filled in.
#include "zk_lua_runtime.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* kMethodsField = "__zk_methods";
constexpr const char* kCollectorField = "__zk_gc";
// Registry field: the method table of each class name, made by the first
// registration that names the class, as itself or as a parent.
constexpr const char* kMethodTablesField = "ZkLuaRuntime.MethodTables";
// A parent chain longer than this is taken for a loop of parent names.
constexpr int kMaxClassDepth = 32;

// Replaces the metatable at index with the one of its parent class, or pops it
// and answers false when there is none.
bool ToParentMetatable(lua_State* L) {
    lua_getfield(L, -1, ZKLRT_PARENT_FIELD);
    if (!lua_isstring(L, -1)) {
        lua_pop(L, 2);
        return false;
    }
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_remove(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// Pushes the method table of className, made empty when it has none yet.
void PushMethodTable(lua_State* L, const char* className) {
    lua_getfield(L, LUA_REGISTRYINDEX, kMethodTablesField);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kMethodTablesField);
    }
    lua_getfield(L, -1, className);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, className);
    }
    lua_remove(L, -2);
}

// Empties the table on top of the stack.
void ClearTable(lua_State* L) {
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, -4);
    }
}

// True when following the parent links from the method table on top of the
// stack reaches the one at index methods (or goes on too long): linking that
// table below it would close a loop.
bool ReachesTable(lua_State* L, int methods) {
    lua_pushvalue(L, -1);
    for (int depth = 0; depth < kMaxClassDepth; ++depth) {
        if (lua_rawequal(L, -1, methods)) {
            lua_pop(L, 1);
            return true;
        }
        if (!lua_getmetatable(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
        lua_getfield(L, -1, "__index");
        lua_remove(L, -2);
        lua_remove(L, -2);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
    }
    lua_pop(L, 1);
    return true;
}

// Lets the method table at index methods fall back on parentClassName's, or on
// nothing for a null name or a link that would close a loop of parents.
void LinkParentMethods(lua_State* L, int methods, const char* parentClassName) {
    if (!parentClassName) {
        lua_pushnil(L);
        lua_setmetatable(L, methods);
        return;
    }
    PushMethodTable(L, parentClassName);
    if (ReachesTable(L, methods)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_setmetatable(L, methods);
        return;
    }
    lua_newtable(L);
    lua_insert(L, -2);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, methods);
}

// "__gc"(value): the nearest collection method of the chain, once.
int Collect(lua_State* L) {
    if (!lua_getmetatable(L, 1)) return 0;
    for (int depth = 0; depth < kMaxClassDepth; ++depth) {
        lua_getfield(L, -1, kCollectorField);
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, 1);
            lua_call(L, 1, 0);
            return 0;
        }
        lua_pop(L, 1);
        if (!ToParentMetatable(L)) return 0;
    }
    return 0;
}

// "__tostring"(value): the class name alone; the pointer a value carries is
// never shown.
int ToString(lua_State* L) {
    if (lua_getmetatable(L, 1)) lua_getfield(L, -1, ZKLRT_CLASS_FIELD);
    if (!lua_isstring(L, -1)) lua_pushliteral(L, "object");
    return 1;
}

void RememberMainState(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, ZKLRT_MAIN_STATE_FIELD);
    const bool known = lua_isthread(L, -1);
    lua_pop(L, 1);
    if (known) return;
    // Only the main state is taken: a coroutine may die while others run.
    if (lua_pushthread(L) == 1) {
        lua_setfield(L, LUA_REGISTRYINDEX, ZKLRT_MAIN_STATE_FIELD);
    } else {
        lua_pop(L, 1);
    }
}

// Enters the metatable on top of the stack in the registry's table of class
// metatables, made by the first registration.
void RememberClassMetatable(lua_State* L, const char* className) {
    lua_getfield(L, LUA_REGISTRYINDEX, ZKLRT_CLASSES_FIELD);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, ZKLRT_CLASSES_FIELD);
    }
    lua_pushvalue(L, -2);
    lua_pushstring(L, className);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void Utf16ToUtf8(const char16_t* text, std::string* out) {
    for (const char16_t* p = text; p && *p; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out->push_back(char(c));
        } else if (c < 0x800) {
            out->push_back(char(0xC0 | c >> 6));
            out->push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(char(0xE0 | c >> 12));
            out->push_back(char(0x80 | (c >> 6 & 0x3F)));
            out->push_back(char(0x80 | (c & 0x3F)));
        } else {
            out->push_back(char(0xF0 | c >> 18));
            out->push_back(char(0x80 | (c >> 12 & 0x3F)));
            out->push_back(char(0x80 | (c >> 6 & 0x3F)));
            out->push_back(char(0x80 | (c & 0x3F)));
        }
    }
}

// The message handler of ZKLRT_LuaCall: the error's text followed by the stack
// trace, while the failed frames still exist. Frames are named by place only,
// never by the values they hold.
int Traceback(lua_State* L) {
    std::string text = lua_isstring(L, 1) ? lua_tostring(L, 1) : "(error object is not a string)";
    text += "\nstack traceback:";
    lua_Debug frame;
    for (int level = 1; level < 24 && lua_getstack(L, level, &frame); ++level) {
        if (!lua_getinfo(L, "Sln", &frame)) break;
        text += "\n\t";
        text += frame.short_src;
        if (frame.currentline > 0) text += ":" + std::to_string(frame.currentline);
        if (frame.name) {
            text += ": in function '";
            text += frame.name;
            text += "'";
        }
    }
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// The message handler is kept once per state under a reference of the
// registry, whose number the registry keeps under this key. The number last
// used on this thread is tried first: a state whose registry holds the handler
// under it needs no look-up, and in any other state the slot holds something
// else, which is then passed over.
const char kTracebackKey = 0;
thread_local int t_tracebackReference = LUA_NOREF;

void PushTraceback(lua_State* L) {
    if (t_tracebackReference > 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, t_tracebackReference);
        if (lua_tocfunction(L, -1) == Traceback) return;
        lua_pop(L, 1);
    }
    lua_pushlightuserdata(L, const_cast<char*>(&kTracebackKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    int reference = lua_isnumber(L, -1) ? int(lua_tointeger(L, -1)) : LUA_NOREF;
    lua_pop(L, 1);
    if (reference <= 0) {
        lua_pushcfunction(L, Traceback);
        reference = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_pushlightuserdata(L, const_cast<char*>(&kTracebackKey));
        lua_pushinteger(L, reference);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    t_tracebackReference = reference;
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
}

// Hands the error text on top of the stack, with the description, to the
// host's sink or stderr, and pops it.
void ReportError(lua_State* L, const char16_t* description) {
    std::string text;
    Utf16ToUtf8(description, &text);
    text += ": ";
    text += lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
    lua_pop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, ZKLRT_ERROR_SINK_FIELD);
    if (lua_isfunction(L, -1)) {
        lua_pushlstring(L, text.data(), text.size());
        if (lua_pcall(L, 1, 0, 0) == 0) return;
        text += "\n(the error sink failed too)";
    }
    lua_pop(L, 1);
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace

ZKLRT_API int ZKLRT_RegisterClass(ZKLRT_Env L, const char* className, const ZKLRT_Method* methods,
                                  const char* parentClassName, uintptr_t) {
    if (!L || !className || !methods) return 0;
    lua_checkstack(L, 8);
    RememberMainState(L);
    luaL_newmetatable(L, className);
    RememberClassMetatable(L, className);
    lua_pushstring(L, className);
    lua_setfield(L, -2, ZKLRT_CLASS_FIELD);
    if (parentClassName) {
        lua_pushstring(L, parentClassName);
    } else {
        lua_pushnil(L);
    }
    lua_setfield(L, -2, ZKLRT_PARENT_FIELD);
    // Registered again, the class keeps its method table, which its children
    // reach, and refills it.
    PushMethodTable(L, className);
    const int table = lua_gettop(L);
    ClearTable(L);
    LinkParentMethods(L, table, parentClassName);
    lua_pushnil(L);
    for (const ZKLRT_Method* m = methods; m->name; ++m) {
        if (!m->function) continue;
        if (std::string(m->name) == "__gc") {
            lua_pop(L, 1);
            lua_pushcfunction(L, m->function);
            continue;
        }
        lua_pushvalue(L, table - 1);
        lua_pushlightuserdata(L, const_cast<char*>(className));
        lua_pushcclosure(L, m->function, 2);
        lua_setfield(L, table, m->name);
    }
    lua_setfield(L, table - 1, kCollectorField);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, kMethodsField);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, Collect);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, ToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
    return 1;
}

ZKLRT_API int ZKLRT_RegisterGlobalObj(ZKLRT_Env L, ZKLRT_GlobalObject object) {
    if (!L || !object.name || !object.className || !object.methods) return 0;
    if (!ZKLRT_RegisterClass(L, object.className, object.methods, nullptr, 0)) return 0;
    void* pointer = object.getter ? object.getter(nullptr) : nullptr;
    ZKLRT_PushZKObject(L, object.className, pointer);
    lua_setfield(L, LUA_GLOBALSINDEX, object.name);
    return 1;
}

ZKLRT_API int ZKLRT_PushZKObject(lua_State* L, const char* className, void* pointer) {
    luaL_checkstack(L, 2, "pushing an object");
    if (!className) {
        lua_pushnil(L);
        return 0;
    }
    luaL_getmetatable(L, className);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return 0;
    }
    *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = pointer;
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    return 1;
}

ZKLRT_API int ZKLRT_PushMessageHandler(lua_State* L) {
    if (!lua_checkstack(L, 3)) return 0;
    PushTraceback(L);
    return 1;
}

ZKLRT_API int ZKLRT_LuaCallWithHandler(lua_State* L, int argCount, int resultCount, int handler,
                                       const char16_t* description) {
    const int function = lua_gettop(L) - argCount;
    if (argCount < 0 || handler < 1 || handler >= function) return LUA_ERRRUN;
    const int status = lua_pcall(L, argCount, resultCount, handler);
    if (status != 0) ReportError(L, description);
    return status;
}

ZKLRT_API int ZKLRT_LuaCall(lua_State* L, int argCount, int resultCount,
                            const char16_t* description) {
    const int function = lua_gettop(L) - argCount;
    if (argCount < 0 || function < 1) return LUA_ERRRUN;
    if (!lua_checkstack(L, 3)) {
        lua_pop(L, argCount + 1);
        return LUA_ERRMEM;
    }
    PushTraceback(L);
    lua_insert(L, function);
    const int status = lua_pcall(L, argCount, resultCount, function);
    lua_remove(L, function);
    if (status != 0) ReportError(L, description);
    return status;
}
