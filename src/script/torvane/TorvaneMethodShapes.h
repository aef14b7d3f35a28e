// The shapes the global object's methods share. A method takes argument 1 as
// the global object, queries the kernel for the face its operation is on (no
// values when the kernel lacks it), reads the operation's inputs from argument
// 2 on, calls it and pushes its code, then its outputs: KernelMethod reads
// and pushes by the operation's parameter types, so one template serves every
// operation whose inputs come before its outputs. Interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <lua.hpp>

#include "kernel/TorvaneInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "script/runtime/ScriptValues.h"
#include "script/torvane/TorvaneScriptHolder.h"

namespace ZkTorvane {

// The holder of argument 1 (the argument error for any other value), or null
// after pushing E_FAIL when the holder has no kernel.
CTorvaneScriptHolder* CheckTorvaneHolder(lua_State* L);

// The kernel face I of holder (its main face for ITorvane) held in *pFace:
// null when the kernel does not answer I.
template <class I>
I* QueryKernelFace(CTorvaneScriptHolder* holder, os::ComPtr<I>* pFace) {
    if constexpr (std::is_same_v<I, ITorvane>) {
        *pFace = os::ComPtr<ITorvane>(holder->Kernel());
    } else {
        (void)holder->Kernel()->QueryInterface(I::kIid, pFace->PutVoid());
    }
    return pFace->Get();
}

// When the outputs follow the code.
enum class OutValues { Always, IfSucceeded };

namespace shapes {

// One input of an operation, read from the next argument.
template <class T>
struct In;
template <>
struct In<uint32_t> {
    uint32_t value = 0;
    void Read(lua_State* L, int* pArg) { value = CheckScriptInt32(L, (*pArg)++); }
    uint32_t Get() const { return value; }
    void Push(lua_State*, int*) const {}
};
template <>
struct In<int32_t> {
    int32_t value = 0;
    void Read(lua_State* L, int* pArg) {
        value = static_cast<int32_t>(CheckScriptInt32(L, (*pArg)++));
    }
    int32_t Get() const { return value; }
    void Push(lua_State*, int*) const {}
};
template <>
struct In<bool> {
    bool value = false;
    void Read(lua_State* L, int* pArg) { value = lua_toboolean(L, (*pArg)++) != 0; }
    bool Get() const { return value; }
    void Push(lua_State*, int*) const {}
};
template <>
struct In<const char16_t*> {
    std::u16string value;
    void Read(lua_State* L, int* pArg) { value = CheckScriptString(L, (*pArg)++); }
    const char16_t* Get() const { return value.c_str(); }
    void Push(lua_State*, int*) const {}
};

// One output of an operation, pushed as a script value: an integer of 32
// bits or less as a signed integer, a 64-bit one as an unsigned number.
template <class T>
struct Out {
    static_assert(std::is_integral_v<T>);
    T value{};
    void Read(lua_State*, int*) {}
    T* Get() { return &value; }
    void Push(lua_State* L, int* pCount) const {
        if constexpr (std::is_same_v<T, bool>)
            lua_pushboolean(L, value);
        else if constexpr (sizeof(T) == 8)
            PushScriptUInt64(L, static_cast<uint64_t>(value));
        else
            lua_pushinteger(L, static_cast<int32_t>(value));
        ++*pCount;
    }
};
template <>
struct Out<os::BSTR> {
    os::BSTR value = nullptr;
    Out() = default;
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    ~Out() { os::SysFreeString(value); }
    void Read(lua_State*, int*) {}
    os::BSTR* Get() { return &value; }
    void Push(lua_State* L, int* pCount) const {
        PushScriptBstr(L, value);
        ++*pCount;
    }
};

// A parameter's slot: an out pointer is an output, anything else an input.
template <class T>
using Slot = std::conditional_t<std::is_pointer_v<T> && !std::is_const_v<std::remove_pointer_t<T>>,
                                Out<std::remove_pointer_t<T>>, In<T>>;

template <class... Args>
constexpr bool InputsFirst() {
    constexpr bool isOut[] = {
        false, std::is_pointer_v<Args> && !std::is_const_v<std::remove_pointer_t<Args>>...};
    for (size_t i = 2; i < sizeof isOut; ++i)
        if (isOut[i - 1] && !isOut[i]) return false;
    return true;
}

template <OutValues When, class I, class... Args>
int CallKernel(lua_State* L, HRESULT (I::*method)(Args...)) {
    static_assert(InputsFirst<Args...>(), "the inputs come before the outputs");
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<I> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    std::tuple<Slot<Args>...> slots;
    int arg = 2;
    std::apply([&](auto&... slot) { (slot.Read(L, &arg), ...); }, slots);
    const HRESULT hr =
        std::apply([&](auto&... slot) { return (face.Get()->*method)(slot.Get()...); }, slots);
    PushResultCode(L, hr);
    int count = 1;
    if (When == OutValues::IfSucceeded && FAILED(hr)) return count;
    std::apply([&](auto&... slot) { (slot.Push(L, &count), ...); }, slots);
    return count;
}

}  // namespace shapes

// The method of the kernel's operation Method: its inputs from argument 2 on
// (32-bit integers, booleans, UTF-8 texts), then its code and, by When, every
// output in parameter order.
template <auto Method, OutValues When = OutValues::Always>
int KernelMethod(lua_State* L) {
    return shapes::CallKernel<When>(L, Method);
}

namespace shapes {

template <const char* ClassName, class I, class T>
int CallObjectGetter(lua_State* L, HRESULT (I::*method)(T**)) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<I> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    os::ComPtr<T> object;
    const HRESULT hr = (face.Get()->*method)(object.Put());
    return PushCodeAndObject<ScriptForm::Plain>(L, hr, object.Get(), ClassName);
}

template <class I>
int CallSwitch(lua_State* L, HRESULT (I::*method)(uint32_t)) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<I> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const bool on = lua_type(L, 2) <= LUA_TNIL || lua_toboolean(L, 2) != 0;
    PushResultCode(L, (face.Get()->*method)(on ? 1 : 0));
    return 1;
}

}  // namespace shapes

// The method of an operation with no inputs that hands out one object: the
// code, then the object in the plain form under ClassName when it is set.
template <auto Method, const char* ClassName>
int KernelObjectMethod(lua_State* L) {
    return shapes::CallObjectGetter<ClassName>(L, Method);
}

// The method of a switch operation taking one optional boolean: absent or nil
// gives true, any other value its truth.
template <auto Method>
int KernelSwitchMethod(lua_State* L) {
    return shapes::CallSwitch(L, Method);
}

// The asynchronous call convention over the kernel's face I, with Sink made
// for holder: the handler at handlerArg, the cookie after it;
// call(face, callback, cookie) answers the code pushed.
template <class Sink, class I, class Call>
int CallKernelAsync(lua_State* L, CTorvaneScriptHolder* holder, int handlerArg, Call&& call) {
    os::ComPtr<I> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    return CallScriptAsync<Sink>(
        L, handlerArg,
        [&](os::IUnknown* callback, uint32_t cookie) { return call(face.Get(), callback, cookie); },
        [holder] { return os::ComObject<Sink>::Create(holder); });
}

}  // namespace ZkTorvane
