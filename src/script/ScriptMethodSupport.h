// What the task classes' methods share: a string handed to an operation for
// the length of a call, the optional-object and optional-string result
// shapes, and the asynchronous call convention. Interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "script/ScriptObjectCasts.h"
#include "script/ScriptValues.h"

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

// Pushes the code and, when the call succeeded and gave one, the object under
// className in the form: the number of values pushed.
template <ScriptForm Form>
int PushCodeAndObject(lua_State* L, HRESULT hr, os::IUnknown* object, const char* className) {
    PushResultCode(L, hr);
    if (FAILED(hr) || !object) return 1;
    if (PushInScriptForm<Form>(L, className, object)) return 2;
    lua_pop(L, 1);
    return 1;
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

// The asynchronous call convention: a nil or absent handler at handlerArg
// makes call(nullptr, 0); otherwise a new Sink is bound to the handler (no
// results when it cannot be), the cookie read after it, and call(sink,
// cookie) made. Pushes the call's code: the number of values pushed.
template <class Sink, class Call>
int CallScriptAsync(lua_State* L, int handlerArg, Call&& call) {
    if (lua_type(L, handlerArg) <= LUA_TNIL) {
        PushResultCode(L, call(nullptr, 0));
        return 1;
    }
    os::ComPtr<Sink> sink = os::ComObject<Sink>::Create();
    if (!sink) {
        PushResultCode(L, E_OUTOFMEMORY);
        return 1;
    }
    if (!sink->BindScriptHandler(L, handlerArg)) return 0;
    const uint32_t cookie = CheckScriptInt32(L, handlerArg + 1);
    PushResultCode(L, call(static_cast<os::IUnknown*>(sink.Get()), cookie));
    return 1;
}

}  // namespace ZkTorvane
