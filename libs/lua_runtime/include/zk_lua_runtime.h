/* The host's script runtime: script classes with methods and parent classes,
 * objects that carry one pointer, a global object, and protected calls. Lua 5.1
 * built as C++ (lua5.1-c++), so a script error unwinds C++ frames and runs their
 * destructors. Every function runs on the thread that owns the script state. */
#pragma once

#include <cstdint>

#include <lua.hpp>

#define ZKLRT_API extern "C" __attribute__((visibility("default")))

/* One script method; a table of them ends with an entry whose name is null. The
 * name "__gc" marks the method the runtime calls when a value is collected: it
 * is the metamethod only, never a method a script can call. */
struct ZKLRT_Method {
    const char* name;
    lua_CFunction function;
    uintptr_t reserved; /* 0 */
};

/* The global object: getter(nullptr) answers the pointer its value carries. */
struct ZKLRT_GlobalObject {
    void* (*getter)(void*);
    uintptr_t reserved1; /* 0 */
    const char* name;
    const char* className;
    const ZKLRT_Method* methods;
    uintptr_t reserved2; /* 0 */
};

/* The environment handle is the script state the host opened (its main state). */
using ZKLRT_Env = lua_State*;

/* Registry fields the runtime keeps: the environment's main state (a thread),
 * set by the first registration; a function the host may set that receives the
 * text of every error ZKLRT_LuaCall reports (else the text goes to stderr). */
#define ZKLRT_MAIN_STATE_FIELD "ZkLuaRuntime.MainState"
#define ZKLRT_ERROR_SINK_FIELD "ZkLuaRuntime.ErrorSink"

/* Fields of a class's metatable (the registry's entry under the class name):
 * the class name, and the parent class's name when it has one. The parent is
 * found by name at each look-up, so it may be registered after its child. */
#define ZKLRT_CLASS_FIELD "__zk_class"
#define ZKLRT_PARENT_FIELD "__zk_parent"

/* Registry field: a table whose keys are the metatables of the registered
 * classes, each mapped to its class name. A userdata is of a registered class
 * only when its metatable is a key here: a script may write the two fields
 * above into a metatable of its own, but cannot reach the registry. */
#define ZKLRT_CLASSES_FIELD "ZkLuaRuntime.Classes"

/* Registers (or registers again, replacing its methods) the class. Values of
 * it answer its methods, then those of its parent chain; collection calls the
 * nearest "__gc" of the chain. Each method is a C closure whose upvalue 1 is
 * the class's metatable and upvalue 2 className as a light userdata, so that a
 * method checks its value's class with no look-up. 1; 0 for a null state,
 * name or table. */
ZKLRT_API int ZKLRT_RegisterClass(ZKLRT_Env env, const char* className, const ZKLRT_Method* methods,
                                  const char* parentClassName, uintptr_t reserved);

/* Registers the object's class (no parent) and sets the global of its name to a
 * value of that class whose pointer is getter(nullptr), asked once, now. 1; 0
 * for a null state, name, class name or table. */
ZKLRT_API int ZKLRT_RegisterGlobalObj(ZKLRT_Env env, ZKLRT_GlobalObject object);

/* Pushes a new value of the class carrying pointer: 1. A class not registered
 * pushes nil: 0. */
ZKLRT_API int ZKLRT_PushZKObject(lua_State* state, const char* className, void* pointer);

/* Calls the function below the argCount arguments on top of the stack in
 * protected mode. 0 with resultCount results in their place; otherwise the
 * call's status, nothing left in their place, and the error reported with the
 * description and a stack trace. May run inside another ZKLRT_LuaCall. */
ZKLRT_API int ZKLRT_LuaCall(lua_State* state, int argCount, int resultCount,
                            const char16_t* description);

/* Pushes the message handler ZKLRT_LuaCall calls with (the error's text and a
 * stack trace): 1; 0, pushing nothing, when the stack cannot grow. For a caller
 * that makes many calls on one state, such as an event to many listeners. */
ZKLRT_API int ZKLRT_PushMessageHandler(lua_State* state);

/* ZKLRT_LuaCall with the message handler ZKLRT_PushMessageHandler pushed at the
 * stack index handler, below the function: nothing is looked up or moved, and
 * the outcome is the same. LUA_ERRRUN, leaving the stack as it is, when handler
 * is not below the function. */
ZKLRT_API int ZKLRT_LuaCallWithHandler(lua_State* state, int argCount, int resultCount, int handler,
                                       const char16_t* description);
