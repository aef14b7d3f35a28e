// Kernel objects as script values. A value's first word points to a heap object
// the value owns: in the plain form one interface reference, in the holder form
// a CScriptObjectHolder. Each push makes a new value with a reference of its
// own; the class's "__gc" drops it. Interface thread.
#pragma once

#include <lua.hpp>

#include "platform/com/Com.h"
#include "script/runtime/ScriptObjectHolder.h"

namespace ZkTorvane {

// The userdata of argument arg when it is a value of exactly className, as
// luaL_checkudata answers it, and the same argument error for any other value.
// Inside a method the runtime registered for className, the class's metatable
// is the method's own upvalue; elsewhere it is looked up by name once per state
// and then kept in the registry under className's address, so className must
// be one of the class name constants. REQUIRES: called by a C function that
// Lua called (its upvalues are read).
void* CheckScriptUserdata(lua_State* L, int arg, const char* className);

// The first word of argument arg when it is a value the runtime made of
// className or of a class descending from it; null for any other value (also a
// userdata whose metatable merely names such a class). Never raises.
void* ToScriptObject(lua_State* L, int arg, const char* className);

// Pushes object under className with a reference of its own, in the plain
// form: true. A null object, or an object the runtime cannot push, pushes nil:
// false.
bool PushInterfaceAsScriptObject(lua_State* L, const char* className, os::IUnknown* object);
// The same in the holder form.
bool PushHolderAsScriptObject(lua_State* L, const char* className, os::IUnknown* object);

// Pushes object's face I, queried, under className in the holder form: a
// family's object reaches its class holding the common face the class's
// methods read. Nil when object is null or lacks I.
template <class I>
bool PushQueriedHolderAsScriptObject(lua_State* L, const char* className, os::IUnknown* object) {
    os::ComPtr<I> face;
    if (object) object->QueryInterface(I::kIid, face.PutVoid());
    return PushHolderAsScriptObject(L, className, face.Get());
}
// The same in the plain form.
template <class I>
bool PushQueriedInterfaceAsScriptObject(lua_State* L, const char* className, os::IUnknown* object) {
    os::ComPtr<I> face;
    if (object) object->QueryInterface(I::kIid, face.PutVoid());
    return PushInterfaceAsScriptObject(L, className, face.Get());
}

// The "__gc" methods of the two forms: drop the value's reference, once.
int CollectPlainScriptObject(lua_State* L);
int CollectHolderScriptObject(lua_State* L);

// The interface a plain-form value designates (null once collected).
inline os::IUnknown* PlainObjectOf(void* firstWord) {
    return firstWord ? *static_cast<os::IUnknown**>(firstWord) : nullptr;
}
// The interface a holder-form value designates (null once collected).
inline os::IUnknown* HolderObjectOf(void* firstWord) {
    return firstWord ? static_cast<CScriptObjectHolder*>(firstWord)->Get() : nullptr;
}

}  // namespace ZkTorvane
