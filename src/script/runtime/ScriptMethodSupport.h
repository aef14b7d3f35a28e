// What the task classes' methods share: a string handed to an operation for
// the length of a call, the optional-object and optional-string result
// shapes, and the asynchronous call convention. Interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "script/runtime/ScriptObjectCasts.h"
#include "script/runtime/ScriptValues.h"

namespace ZkTorvane {

// A string the callee owns until the call returns, freed after it.
class CScopedBstr {
public:
    explicit CScopedBstr(const std::u16string& text) : m_text(os::SysAllocString(text)) {}
    CScopedBstr(const CScopedBstr&) = delete;
    CScopedBstr& operator=(const CScopedBstr&) = delete;
    ~CScopedBstr() { os::SysFreeString(m_text); }
    os::BSTR Get() const { return m_text; }

private:
    os::BSTR m_text;
};

// Pushes object, when there is one, under className in the form: 1; nothing
// (0) for a null object or one the runtime cannot push.
template <ScriptForm Form>
int PushObjectIfAny(lua_State* L, os::IUnknown* object, const char* className) {
    if (!object) return 0;
    if (PushInScriptForm<Form>(L, className, object)) return 1;
    lua_pop(L, 1);
    return 0;
}

// Pushes the code and, when the call succeeded and gave one, the object under
// className in the form: the number of values pushed.
template <ScriptForm Form>
int PushCodeAndObject(lua_State* L, HRESULT hr, os::IUnknown* object, const char* className) {
    PushResultCode(L, hr);
    return 1 + (FAILED(hr) ? 0 : PushObjectIfAny<Form>(L, object, className));
}

// Pushes the code, then the object when the call gave one, whatever the code:
// the number of values pushed.
template <ScriptForm Form>
int PushCodeAndAnyObject(lua_State* L, HRESULT hr, os::IUnknown* object, const char* className) {
    PushResultCode(L, hr);
    return 1 + PushObjectIfAny<Form>(L, object, className);
}

// Pushes the count objects as a table, element i at index i + 1 (a null one
// or one that cannot be pushed leaves a hole), or nil for a count of 0.
template <ScriptForm Form, class I>
void PushScriptObjectArray(lua_State* L, I* const* objects, uint32_t count, const char* className) {
    if (count == 0 || !objects) {
        lua_pushnil(L);
        return;
    }
    lua_createtable(L, static_cast<int>(count), 0);
    for (uint32_t i = 0; i < count; ++i) {
        if (!PushObjectIfAny<Form>(L, objects[i], className)) continue;
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
}

// Pushes the code and, when the call succeeded with a non-empty string, the
// string; frees it. The number of values pushed.
inline int PushCodeAndString(lua_State* L, HRESULT hr, os::BSTR text) {
    PushResultCode(L, hr);
    const bool give = SUCCEEDED(hr) && os::SysStringLen(text) > 0;
    if (give) PushScriptBstr(L, text);
    os::SysFreeString(text);
    return give ? 2 : 1;
}

// Makes a sink that needs no arguments.
template <class Sink>
struct MakeScriptSink {
    os::ComPtr<Sink> operator()() const { return os::ComObject<Sink>::Create(); }
};

// Binds the handler at handlerArg to the sink make() gives: true with *pSink
// bound, or left null when handlerArg holds no handler (none or nil). False
// when the method must return *pResults values at once: E_OUTOFMEMORY pushed
// (1) when no sink was made, none (0) for a handler that is neither a
// function nor a table.
template <class Sink, class Make>
bool BindScriptSink(lua_State* L, int handlerArg, Make&& make, os::ComPtr<Sink>* pSink,
                    int* pResults) {
    if (lua_type(L, handlerArg) <= LUA_TNIL) return true;
    os::ComPtr<Sink> sink = make();
    if (!sink) {
        PushResultCode(L, E_OUTOFMEMORY);
        *pResults = 1;
        return false;
    }
    if (!sink->BindScriptHandler(L, handlerArg)) {
        *pResults = 0;
        return false;
    }
    *pSink = std::move(sink);
    return true;
}

// The asynchronous call convention: a nil or absent handler at handlerArg
// makes call(nullptr, 0); otherwise the sink make() gives is bound to the
// handler (no results when it cannot be), the cookie read after it, and
// call(sink, cookie) made. Pushes the call's code: the number of values pushed.
template <class Sink, class Call, class Make = MakeScriptSink<Sink>>
int CallScriptAsync(lua_State* L, int handlerArg, Call&& call, Make&& make = {}) {
    os::ComPtr<Sink> sink;
    int results = 0;
    if (!BindScriptSink(L, handlerArg, make, &sink, &results)) return results;
    const uint32_t cookie = sink ? CheckScriptInt32(L, handlerArg + 1) : 0;
    // The sink's identity: a sink of several callback interfaces has several
    // IUnknown bases.
    PushResultCode(L, call(sink ? os::detail::UnknownOf(sink.Get()) : nullptr, cookie));
    return 1;
}

}  // namespace ZkTorvane
