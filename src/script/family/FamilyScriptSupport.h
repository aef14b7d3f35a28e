// The shapes the family classes' methods share. A face names how a class's
// values are checked (exactly its own class, or any value of the class and its
// descendants) and in which form they hold their interface; each method asks
// the face for the interface it calls, queried afresh and released when the
// method returns, and a value that holds none (collected, deleted, or lacking
// the interface) answers no values. The method templates below then read the
// arguments, make the one call and push the code and the out values by the
// binding's value rules. Interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <lua.hpp>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "script/runtime/HexKeyText.h"
#include "script/runtime/ScriptArguments.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "script/runtime/ScriptObjectCasts.h"
#include "script/runtime/ScriptValues.h"

namespace ZkTorvane {

// How argument 1 is taken: luaL_checkudata against the class, or any value of
// the class or a descendant (nothing, and no error, for another value).
enum class SelfCheck { ExactClass, ClassOrDescendant };

template <const char* Class, ScriptForm Form, SelfCheck Check = SelfCheck::ExactClass>
struct ScriptFace {
    static constexpr const char* kClassName = Class;
    static constexpr ScriptForm kForm = Form;

    // The interface argument arg holds, queried for I; null when there is none.
    template <class I>
    static os::ComPtr<I> Get(lua_State* L, int arg = 1) {
        void* first = Check == SelfCheck::ExactClass
                          ? *static_cast<void**>(CheckScriptUserdata(L, arg, Class))
                          : ToScriptObject(L, arg, Class);
        os::ComPtr<I> face;
        if (os::IUnknown* held = HeldObjectOf<Form>(first))
            (void)held->QueryInterface(I::kIid, face.PutVoid());
        return face;
    }
};

template <class T>
struct MemberClassOf;
template <class C, class F>
struct MemberClassOf<F C::*> {
    using Type = C;
};
// The interface that declares the member function M.
template <auto M>
using MemberClass = typename MemberClassOf<decltype(M)>::Type;

// Argument arg as a string the callee may keep for the call.
inline CScopedBstr CheckScriptBstr(lua_State* L, int arg) {
    return CScopedBstr(CheckScriptString(L, arg));
}

// Pushes the list as an array table, element i at index i + 1.
template <class T>
void PushScriptIntegerArray(lua_State* L, const T* values, uint32_t count) {
    lua_createtable(L, 0, 0);
    for (uint32_t i = 0; i < count; ++i) {
        lua_pushinteger(L, static_cast<int32_t>(values[i]));
        lua_rawseti(L, -2, static_cast<int>(i) + 1);
    }
}

// The id of size bytes in upper-case hexadecimal when the call succeeded, else
// "": pushed after the code (two values).
inline int PushCodeAndHex(lua_State* L, HRESULT hr, const uint8_t* bytes, size_t size) {
    PushResultCode(L, hr);
    lua_pushstring(L, SUCCEEDED(hr) ? EncodeHexKey(bytes, size).c_str() : "");
    return 2;
}

// Argument arg as a port: an integer from 0 to 65535; the argument error for
// any other value, which no port would be.
inline uint16_t CheckScriptPort(lua_State* L, int arg) {
    const uint32_t port = CheckScriptInt32(L, arg);
    luaL_argcheck(L, port <= 0xFFFFu, arg, "port out of range");
    return static_cast<uint16_t>(port);
}

// Method() -> code.
template <class Face, auto M, class I = MemberClass<M>>
int FaceCode(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    PushResultCode(L, (face.Get()->*M)());
    return 1;
}

// Method(bool) -> code.
template <class Face, auto M, class I = MemberClass<M>>
int FaceSetFlag(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    PushResultCode(L, (face.Get()->*M)(lua_toboolean(L, 2) != 0));
    return 1;
}

// Method(integer) -> code; T is the operation's integer type, a 16-bit one
// being a port.
template <class Face, auto M, class T = uint32_t, class I = MemberClass<M>>
int FaceSetInteger(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    if constexpr (std::is_same_v<T, uint16_t>)
        PushResultCode(L, (face.Get()->*M)(CheckScriptPort(L, 2)));
    else
        PushResultCode(L, (face.Get()->*M)(CheckScriptInt32(L, 2)));
    return 1;
}

// Method(text) -> code.
template <class Face, auto M, class I = MemberClass<M>>
int FaceSetText(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    const CScopedBstr text = CheckScriptBstr(L, 2);
    PushResultCode(L, (face.Get()->*M)(text.Get()));
    return 1;
}

// Method(text, text, out object) -> code, then the object under Out: with IfOk
// only when the code is a success, else whenever one came back. The helpers'
// constructors.
template <class Face, auto M, class Made, const char* Out, bool IfOk, class I = MemberClass<M>>
int FaceCreateFromTwoTexts(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    const CScopedBstr first = CheckScriptBstr(L, 2);
    const CScopedBstr second = CheckScriptBstr(L, 3);
    os::ComPtr<Made> made;
    const HRESULT hr = (face.Get()->*M)(first.Get(), second.Get(), made.Put());
    PushResultCode(L, hr);
    if (IfOk && FAILED(hr)) return 1;
    return 1 + PushObjectIfAny<ScriptForm::Plain>(L, made.Get(), Out);
}

// Method(out integer) -> code, integer (0 when left unset); T the out type.
template <class Face, auto M, class T = uint32_t, class I = MemberClass<M>>
int FaceInteger(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    T value = 0;
    PushResultCode(L, (face.Get()->*M)(&value));
    if constexpr (std::is_same_v<T, uint16_t>)
        lua_pushinteger(L, value);
    else
        lua_pushinteger(L, static_cast<int32_t>(value));
    return 2;
}

// Method(out 64-bit) -> code, number; with IfOk the number only on success.
template <class Face, auto M, bool IfOk = false, class I = MemberClass<M>>
int FaceUInt64(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    uint64_t value = 0;
    const HRESULT hr = (face.Get()->*M)(&value);
    PushResultCode(L, hr);
    if (IfOk && FAILED(hr)) return 1;
    PushScriptUInt64(L, value);
    return 2;
}

// Method(out text) -> code, text ("" for none); with IfOk the text only on success.
template <class Face, auto M, bool IfOk = false, class I = MemberClass<M>>
int FaceText(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    os::BSTR text = nullptr;
    const HRESULT hr = (face.Get()->*M)(&text);
    PushResultCode(L, hr);
    const bool give = !IfOk || SUCCEEDED(hr);
    if (give) PushScriptBstr(L, text);
    os::SysFreeString(text);
    return give ? 2 : 1;
}

// Method(out size bytes) -> code, hex ("" on failure); the buffer starts zeroed.
template <class Face, auto M, size_t Size = 20, class I = MemberClass<M>>
int FaceHex(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    uint8_t bytes[Size] = {};
    const HRESULT hr = (face.Get()->*M)(bytes);
    return PushCodeAndHex(L, hr, bytes, Size);
}

// Pushes object's face Pushed, when it answers one, under className in the
// form: 1; nothing (0) otherwise. The values of derived task classes hold the
// common face (ITask, ITaskExtra, ITaskStatusDetail), as the casts push it.
template <ScriptForm Form, class Pushed>
int PushFaceIfAny(lua_State* L, os::IUnknown* object, const char* className) {
    os::ComPtr<Pushed> face;
    if (object) (void)object->QueryInterface(Pushed::kIid, face.PutVoid());
    return PushObjectIfAny<Form>(L, face.Get(), className);
}

// Method(out object) -> code, then the object's face Pushed under Out in the
// form: with IfOk only when the code is a success, else whenever one came back.
template <class Face, auto M, class Got, const char* Out, bool IfOk,
          ScriptForm OutForm = ScriptForm::Plain, class Pushed = Got, class I = MemberClass<M>>
int FaceObject(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    os::ComPtr<Got> got;
    const HRESULT hr = (face.Get()->*M)(got.Put());
    PushResultCode(L, hr);
    if (IfOk && FAILED(hr)) return 1;
    return 1 + PushFaceIfAny<OutForm, Pushed>(L, got.Get(), Out);
}

// Method(array, count) from the integer list at argument 2 -> code.
template <class Face, auto M, class I = MemberClass<M>>
int FaceSetIntegerArray(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    const std::vector<uint32_t> values = CheckScriptIntegerList(L, 2);
    PushResultCode(L, (face.Get()->*M)(values.empty() ? nullptr : values.data(),
                                       static_cast<uint32_t>(values.size())));
    return 1;
}

// Get(out array, out count) -> code {, array table}, the array then handed to
// Release.
template <class Face, auto Get, auto Release, class I = MemberClass<Get>>
int FaceIntegerArray(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    uint32_t* values = nullptr;
    uint32_t count = 0;
    PushResultCode(L, (face.Get()->*Get)(&values, &count));
    if (!values || count == 0) {
        if (values) (void)(face.Get()->*Release)(values);
        return 1;
    }
    PushScriptIntegerArray(L, values, count);
    (void)(face.Get()->*Release)(values);
    return 2;
}

// The asynchronous call of M with the handler at argument Handler
// and the cookie after it.
template <class Face, class Sink, auto M, int Handler = 2, class I = MemberClass<M>>
int FaceAsync(lua_State* L) {
    os::ComPtr<I> face = Face::template Get<I>(L);
    if (!face) return 0;
    return CallScriptAsync<Sink>(L, Handler, [&](os::IUnknown* sink, uint32_t cookie) {
        return (face.Get()->*M)(sink, cookie);
    });
}

}  // namespace ZkTorvane
