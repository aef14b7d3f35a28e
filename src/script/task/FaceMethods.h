// Method shapes the task room's classes share. Each reads argument 1 through
// Get, which answers the interface the method calls (a pointer, or a ComPtr
// queried for the call), and returns no results when it answers null; then it
// calls Method and pushes the code and the out value. Interface thread.
#pragma once

#include <cstdint>

#include <lua.hpp>

#include "script/runtime/ScriptMethodSupport.h"
#include "script/runtime/ScriptValues.h"

namespace ZkTorvane {

// code = Method()
template <auto Get, auto Method>
int FaceCode(lua_State* L) {
    auto face = Get(L);
    if (!face) return 0;
    PushResultCode(L, ((&*face)->*Method)());
    return 1;
}

// code = Method(argument 2 as a boolean)
template <auto Get, auto Method>
int FaceSetFlag(lua_State* L) {
    auto face = Get(L);
    if (!face) return 0;
    PushResultCode(L, ((&*face)->*Method)(lua_toboolean(L, 2) != 0));
    return 1;
}

// code = Method(argument 2 as a 32-bit integer, the argument error otherwise)
template <auto Get, auto Method>
int FaceSetInteger(lua_State* L) {
    auto face = Get(L);
    if (!face) return 0;
    PushResultCode(L, ((&*face)->*Method)(CheckScriptInt32(L, 2)));
    return 1;
}

// code, value = Method(out value): always both, 0 when the call fails. Value
// is the out type; one of 64 bits is pushed as an unsigned number, a signed
// one of 32 bits as itself, any other as a signed 32-bit integer.
template <auto Get, auto Method, class Value = uint32_t>
int FaceGet(lua_State* L) {
    auto face = Get(L);
    if (!face) return 0;
    Value value = 0;
    PushResultCode(L, ((&*face)->*Method)(&value));
    if constexpr (sizeof(Value) == sizeof(uint64_t))
        PushScriptUInt64(L, value);
    else
        lua_pushinteger(L, static_cast<int32_t>(value));
    return 2;
}

// code, value = Method(argument 2 as a 32-bit integer, out value).
template <auto Get, auto Method, class Value = uint32_t>
int FaceGetOf(lua_State* L) {
    auto face = Get(L);
    if (!face) return 0;
    const uint32_t key = CheckScriptInt32(L, 2);
    Value value = 0;
    PushResultCode(L, ((&*face)->*Method)(key, &value));
    if constexpr (sizeof(Value) == sizeof(uint64_t))
        PushScriptUInt64(L, value);
    else
        lua_pushinteger(L, static_cast<int32_t>(value));
    return 2;
}

// code, string = Method(out string): always both, "" when none came.
template <auto Get, auto Method>
int FaceGetText(lua_State* L) {
    auto face = Get(L);
    if (!face) return 0;
    os::BSTR text = nullptr;
    PushResultCode(L, ((&*face)->*Method)(&text));
    PushScriptBstr(L, text);
    os::SysFreeString(text);
    return 2;
}

// code [, object] = Method(out object): the object under className in the
// form, only when the call succeeded with one.
template <auto Get, auto Method, class Out, ScriptForm Form, const char* ClassName>
int FaceGetObject(lua_State* L) {
    auto face = Get(L);
    if (!face) return 0;
    os::ComPtr<Out> object;
    const HRESULT hr = ((&*face)->*Method)(object.Put());
    return PushCodeAndObject<Form>(L, hr, object.Get(), ClassName);
}

}  // namespace ZkTorvane
