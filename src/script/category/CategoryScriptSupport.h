// The method shapes the category, view, description, filter and group classes
// share. Each method reads its object from argument 1 through a Self function
// (the class's own interface, or a further one queried per call), calls one
// operation and pushes its result code first, then its out values. A method
// whose object is missing or lacks the queried interface returns no values.
// Interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

#include "platform/com/Com.h"
#include "platform/com/Variant.h"
#include "platform/text/Bstr.h"
#include "script/runtime/ScriptArguments.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "script/runtime/ScriptObject.h"
#include "script/runtime/ScriptValues.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane::category_script {

constexpr auto kPlain = ScriptForm::Plain;
constexpr auto kHolder = ScriptForm::Holder;

// The interface of argument 1, a value of exactly ClassName in Form (the
// argument error for any other value); null once the value was collected.
template <class I, const char* ClassName, ScriptForm Form>
os::ComPtr<I> SelfOf(lua_State* L) {
    void* value = CheckScriptUserdata(L, 1, ClassName);
    return os::ComPtr<I>(static_cast<I*>(HeldObjectOf<Form>(*static_cast<void**>(value))));
}

// The object of Self queried for I2 (null when it does not answer it).
template <class I2, auto Self>
os::ComPtr<I2> Queried(lua_State* L) {
    auto self = Self(L);
    os::ComPtr<I2> face;
    if (self) (void)self.As(&face);
    return face;
}

// How an integer argument is read: required (the argument error for a
// non-number) or plain (0 for a non-number).
enum class IntArg { Required, Plain };

template <IntArg Kind>
uint32_t ReadInt(lua_State* L, int arg) {
    if constexpr (Kind == IntArg::Required)
        return CheckScriptInt32(L, arg);
    else
        return ToScriptInt32(L, arg);
}

// The count integers as a table, nil for none.
inline void PushIntegers(lua_State* L, const uint32_t* values, uint32_t count) {
    if (!values || count == 0) {
        lua_pushnil(L);
        return;
    }
    lua_createtable(L, static_cast<int>(count), 0);
    for (uint32_t i = 0; i < count; ++i) {
        lua_pushinteger(L, static_cast<int32_t>(values[i]));
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

// Pushes a VT_R8 or VT_I8 value as a number, a VT_BSTR one as its text: 1;
// nothing (0) for a value of another type.
inline int PushScriptVariant(lua_State* L, const os::VARIANT& value) {
    switch (value.vt) {
        case os::VT_R8:
            lua_pushnumber(L, value.dblVal);
            return 1;
        case os::VT_I8:
            lua_pushnumber(L, static_cast<lua_Number>(value.llVal));
            return 1;
        case os::VT_BSTR:
            PushScriptBstr(L, value.bstrVal);
            return 1;
        default:
            return 0;
    }
}

// Method(): the code.
template <auto Self, auto Method>
int Code(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    PushResultCode(L, (self.Get()->*Method)());
    return 1;
}

// Method(&value): the code and the value, 0 when it was not set.
template <auto Self, auto Method, class T = uint32_t>
int IntOut(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    T value = 0;
    PushResultCode(L, (self.Get()->*Method)(&value));
    lua_pushinteger(L, static_cast<int32_t>(value));
    return 2;
}

// Method(integer at 2): the code.
template <auto Self, auto Method, IntArg Kind, class T = uint32_t>
int IntIn(lua_State* L) {
    auto self = Self(L);
    const auto value = static_cast<T>(ReadInt<Kind>(L, 2));
    if (!self) return 0;
    PushResultCode(L, (self.Get()->*Method)(value));
    return 1;
}

// Method(boolean at 2): the code.
template <auto Self, auto Method>
int BoolIn(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    PushResultCode(L, (self.Get()->*Method)(lua_toboolean(L, 2) != 0));
    return 1;
}

// Method(text at 2, required): the code.
template <auto Self, auto Method>
int StringIn(lua_State* L) {
    auto self = Self(L);
    const std::u16string text = CheckScriptString(L, 2);
    if (!self) return 0;
    PushResultCode(L, (self.Get()->*Method)(text.c_str()));
    return 1;
}

// Method(&text): the code and the text, "" when none came back.
template <auto Self, auto Method>
int StringOut(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    os::BSTR text = nullptr;
    PushResultCode(L, (self.Get()->*Method)(&text));
    PushScriptBstr(L, text);
    os::SysFreeString(text);
    return 2;
}

// When an object out value is pushed: whenever one came back, or only when
// the code is a success.
enum class ObjectWhen { Returned, Succeeded };

template <ScriptForm Form, ObjectWhen When>
int PushCodeAndOut(lua_State* L, HRESULT hr, os::IUnknown* object, const char* className) {
    if constexpr (When == ObjectWhen::Returned)
        return PushCodeAndAnyObject<Form>(L, hr, object, className);
    else
        return PushCodeAndObject<Form>(L, hr, object, className);
}

// Method(&object): the code and the object under ClassName in Form.
template <auto Self, auto Method, class Out, const char* ClassName, ScriptForm Form = kPlain,
          ObjectWhen When = ObjectWhen::Returned>
int ObjectOut(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    os::ComPtr<Out> object;
    const HRESULT hr = (self.Get()->*Method)(object.Put());
    return PushCodeAndOut<Form, When>(L, hr, object.Get(), ClassName);
}

// Method(integer at 2, &object): the code and the object under ClassName.
template <auto Self, auto Method, IntArg Kind, class Out, const char* ClassName,
          ScriptForm Form = kPlain, ObjectWhen When = ObjectWhen::Returned, class T = uint32_t>
int ObjectOutOf(lua_State* L) {
    auto self = Self(L);
    const auto value = static_cast<T>(ReadInt<Kind>(L, 2));
    if (!self) return 0;
    os::ComPtr<Out> object;
    const HRESULT hr = (self.Get()->*Method)(value, object.Put());
    return PushCodeAndOut<Form, When>(L, hr, object.Get(), ClassName);
}

// Method(positions, a table at 2; target at 3, read as Kind): the code.
template <auto Self, auto Method, IntArg Kind>
int PositionsTo(lua_State* L) {
    auto self = Self(L);
    const std::vector<uint32_t> positions = CheckScriptIntegerTable(L, 2);
    const uint32_t target = ReadInt<Kind>(L, 3);
    if (!self) return 0;
    PushResultCode(L, (self.Get()->*Method)(positions.data(),
                                            static_cast<uint32_t>(positions.size()), target));
    return 1;
}

// GetAllTask(boolean at 2): the code, then the tasks when there are some (and,
// with ObjectWhen::Succeeded, only when the code is a success). A list that
// came back is let go of either way.
template <auto Self, ObjectWhen When>
int AllTasks(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    ITaskBasic** tasks = nullptr;
    uint32_t count = 0;
    const HRESULT hr = self->GetAllTask(lua_toboolean(L, 2) != 0, &tasks, &count);
    PushResultCode(L, hr);
    if (!tasks) return 1;
    const bool give = (When == ObjectWhen::Returned || SUCCEEDED(hr)) && count != 0;
    if (give) PushScriptObjectArray<kPlain>(L, tasks, count, kTaskBasicScriptClassName);
    for (uint32_t i = 0; i < count; ++i) (void)os::ComPtr<ITaskBasic>::Adopt(tasks[i]);
    (void)self->ReleaseAllTask(tasks);
    return give ? 2 : 1;
}

}  // namespace ZkTorvane::category_script
