// What every callback sink shares: its events by index and by name, the
// script functions bound to them and the call-out into the script. A call sink
// has one function per event, bound once from a function or a handler table;
// an event sink has a list of listeners per event, attached and detached by
// cookie, and calls them on a snapshot, so a listener may attach or detach
// listeners from inside its call. Interface thread, asserted (the cookie table locks).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "platform/base/Result.h"
#include "platform/sync/ThreadChecker.h"
#include "script/runtime/ListenerHandleTable.h"
#include "script/runtime/LuaFunctionRef.h"
#include "script/runtime/ScriptValues.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

// One entry of a sink's event names; a table ends with an entry whose name is null.
struct EventNameEntry {
    uint32_t index;
    const char16_t* name;
};

// The names of a call sink whose one event is "Complete".
inline constexpr EventNameEntry kCompleteEventNames[] = {{0, u"Complete"}, {0, nullptr}};

// Calls function with the arguments push(L) puts on the function's state (push
// answers their count), asking for one result when pAnswer is non-null, which
// then receives it as an integer (0 when not a number). The state's stack is
// put back to the height it had, so a script frame below the call-out (a
// method, or a wait that runs the loop) keeps its values. True when the call
// ran without error.
template <class Push>
bool CallInOutT(const CLuaFunctionRef& function, Push&& push, int32_t* pAnswer = nullptr);
// The same with one result asked for, which read(L, index of the result) takes
// when the call ran without error (before the stack is put back).
template <class Push, class Read>
bool CallInOutReadT(const CLuaFunctionRef& function, Push&& push, Read&& read);

struct CScriptListener {
    CLuaFunctionRef function;
    uint32_t uses = 1;
    bool removed = false;
};

struct CScriptListenerSlot {
    uint32_t index = 0;
    const char16_t* name = nullptr;
    // In attachment order; each listener holds one use for the slot.
    std::vector<CScriptListener*> listeners;
    ~CScriptListenerSlot();
};

struct CScriptCallSlot {
    uint32_t index = 0;
    const char16_t* name = nullptr;
    CLuaFunctionRef function;
};

// The slots of one sink, by event index and by name (ASCII case ignored).
template <class Slot>
class CScriptHandlerRegistry {
public:
    explicit CScriptHandlerRegistry(const EventNameEntry* names);
    CScriptHandlerRegistry(const CScriptHandlerRegistry&) = delete;
    CScriptHandlerRegistry& operator=(const CScriptHandlerRegistry&) = delete;

    // The slot of the event, or null.
    Slot* ByIndex(uint64_t index) const {
        return index < m_byIndex.size() ? m_byIndex[index].get() : nullptr;
    }
    Slot* ByName(std::u16string_view name) const;
    // Every slot in index order.
    template <class Visit>
    void ForEach(Visit&& visit) const {
        for (const auto& slot : m_byIndex)
            if (slot) visit(*slot);
    }

private:
    std::vector<std::unique_ptr<Slot>> m_byIndex;
};

// The base of every callback sink, in two variants by the slot its events
// have: a call sink (CScriptCallSlot) or an event sink (CScriptListenerSlot).
template <class Slot>
class CLuaHostCallbackBase;

// A call sink: it calls the one function bound to each of its events.
template <>
class CLuaHostCallbackBase<CScriptCallSlot> {
public:
    explicit CLuaHostCallbackBase(const EventNameEntry* names) : m_registry(names) {}
    CLuaHostCallbackBase(const CLuaHostCallbackBase&) = delete;
    CLuaHostCallbackBase& operator=(const CLuaHostCallbackBase&) = delete;

    // Binds the value at k: a function to event 0; a table's function for each
    // event, its element at index + 1 first, else its field of the event's exact
    // name. False (nothing bound) for any other value.
    bool BindScriptHandler(lua_State* L, int k);

protected:
    ~CLuaHostCallbackBase() = default;
    // Calls the event's function: S_OK when it ran without error; E_FAIL when
    // it failed, or the event has no slot or no function.
    template <class Push>
    HRESULT RaiseCall(uint32_t index, Push&& push) {
        ZK_ASSERT_THREAD(m_thread);
        CScriptCallSlot* slot = m_registry.ByIndex(index);
        if (!slot || !slot->function.State()) return E_FAIL;
        return CallInOutT(slot->function, std::forward<Push>(push)) ? S_OK : E_FAIL;
    }
    // The same, asking for one result, which read(L, index) takes on success.
    template <class Push, class Read>
    HRESULT RaiseCallRead(uint32_t index, Push&& push, Read&& read) {
        ZK_ASSERT_THREAD(m_thread);
        CScriptCallSlot* slot = m_registry.ByIndex(index);
        if (!slot || !slot->function.State()) return E_FAIL;
        return CallInOutReadT(slot->function, std::forward<Push>(push), std::forward<Read>(read))
                   ? S_OK
                   : E_FAIL;
    }

private:
    CScriptHandlerRegistry<CScriptCallSlot> m_registry;
    os::ThreadChecker m_thread;
};

// An event sink: each of its events has listeners, attached by script.
template <>
class CLuaHostCallbackBase<CScriptListenerSlot> {
public:
    explicit CLuaHostCallbackBase(const EventNameEntry* names) : m_registry(names) {}
    CLuaHostCallbackBase(const CLuaHostCallbackBase&) = delete;
    CLuaHostCallbackBase& operator=(const CLuaHostCallbackBase&) = delete;

    // The slot of the event at k (its index as a number, or its name) when the
    // value at k + 1 is a function; null when the event or the function is not
    // accepted. Raises the argument error for an event that is neither a number
    // nor UTF-8 text. Nothing changes.
    CScriptListenerSlot* FindListenerSlot(lua_State* L, int k) const;
    // Attaches the function at k to slot, one of this sink's (FindListenerSlot):
    // the cookie, or 0 when no cookie is left.
    uint32_t AddScriptListener(lua_State* L, CScriptListenerSlot* slot, int k);
    // Detaches the listener of the cookie at k: true; false (nothing changed)
    // for 0, a non-number or a cookie not in use.
    bool DetachScriptListener(lua_State* L, int k);
    uint32_t ListenerCount() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_listenerCount;
    }

protected:
    ~CLuaHostCallbackBase() = default;
    // Calls each listener of the event that is still attached at its turn, in
    // attachment order, all with the same argument values, pushed once; with
    // pAnswer, the answer of each call that succeeded in turn (after 0 first).
    // S_OK; E_FAIL when the event has no slot.
    template <class Push>
    HRESULT RaiseEvent(uint32_t index, Push&& push, int32_t* pAnswer = nullptr);
    // RaiseEvent with the value pushObject(L) pushes, then each of values as
    // an integer.
    template <class PushObject, class... Values>
    HRESULT RaiseWith(uint32_t index, PushObject&& pushObject, Values... values) {
        return RaiseEvent(index, [&](lua_State* L) {
            pushObject(L);
            (lua_pushinteger(L, static_cast<int32_t>(values)), ...);
            return 1 + static_cast<int>(sizeof...(values));
        });
    }

private:
    bool RemoveListener(uint32_t cookie);

    CScriptHandlerRegistry<CScriptListenerSlot> m_registry;
    CListenerHandleTable m_cookies;
    uint32_t m_listenerCount = 0;
    os::ThreadChecker m_thread;
};

// Drops one use of the listener, marking it removed first when remove is set;
// the last use destroys it.
void ReleaseListener(CScriptListener* listener, bool remove);

inline constexpr char16_t kCallOutDescription[] = u"ZkGlobal.CLuaHostCallbackBase.CallInOutT(...)";

// The call-out of the function below the argCount arguments on top of the
// stack, under the message handler at stack index handler: 0, or the call's
// status with the error reported.
int CallOutWithHandler(lua_State* L, int argCount, int resultCount, int handler);

namespace detail {
// The call-out of CallInOutT and CallInOutReadT, with resultCount results
// handed to read on success.
template <class Push, class Read>
bool CallInOut(const CLuaFunctionRef& function, Push&& push, int resultCount, Read&& read) {
    lua_State* L = function.State();
    if (!L) return false;
    const int top = lua_gettop(L);
    // The handler first, so that the call needs nothing moved.
    if (!ZKLRT_PushMessageHandler(L)) return false;
    function.Push();
    const int argCount = push(L);
    const bool succeeded = CallOutWithHandler(L, argCount, resultCount, top + 1) == 0;
    if (succeeded && resultCount > 0) read(L, lua_gettop(L));
    lua_settop(L, top);
    return succeeded;
}
}  // namespace detail

template <class Push>
bool CallInOutT(const CLuaFunctionRef& function, Push&& push, int32_t* pAnswer) {
    return detail::CallInOut(function, std::forward<Push>(push), pAnswer ? 1 : 0,
                             [pAnswer](lua_State* L, int index) {
                                 *pAnswer = static_cast<int32_t>(ToScriptInt32(L, index));
                             });
}

template <class Push, class Read>
bool CallInOutReadT(const CLuaFunctionRef& function, Push&& push, Read&& read) {
    return detail::CallInOut(function, std::forward<Push>(push), 1, std::forward<Read>(read));
}

template <class Push>
HRESULT CLuaHostCallbackBase<CScriptListenerSlot>::RaiseEvent(uint32_t index, Push&& push,
                                                              int32_t* pAnswer) {
    ZK_ASSERT_THREAD(m_thread);
    CScriptListenerSlot* slot = m_registry.ByIndex(index);
    if (!slot) return E_FAIL;
    std::vector<CScriptListener*> snapshot = slot->listeners;
    for (CScriptListener* listener : snapshot) ++listener->uses;
    if (pAnswer) *pAnswer = 0;
    // The message handler and the arguments are pushed once on the listeners'
    // state and each listener gets copies of the arguments, so one event makes
    // its object values once and looks its handler up once. A call leaves the
    // stack as it found it, but for the answer it is asked for.
    lua_State* argumentState = nullptr;
    int argumentTop = 0;
    int handler = 0;
    int argCount = 0;
    bool roomy = false;
    const int resultCount = pAnswer ? 1 : 0;
    for (CScriptListener* listener : snapshot) {
        lua_State* L = listener->function.State();
        if (listener->removed || !L) continue;
        if (L != argumentState) {
            if (argumentState) lua_settop(argumentState, argumentTop);
            argumentState = L;
            argumentTop = lua_gettop(L);
            roomy = ZKLRT_PushMessageHandler(L) != 0;
            handler = argumentTop + 1;
            argCount = roomy ? push(L) : 0;
            // Room for each listener's function, its copied arguments and its
            // answer; the collector never shrinks a stack below what was checked.
            roomy = roomy && lua_checkstack(L, argCount + 2);
        }
        if (!roomy) continue;
        listener->function.Push();
        for (int i = 1; i <= argCount; ++i) lua_pushvalue(L, handler + i);
        if (CallOutWithHandler(L, argCount, resultCount, handler) != 0 || !pAnswer) continue;
        *pAnswer = static_cast<int32_t>(ToScriptInt32(L, -1));
        lua_pop(L, 1);
    }
    if (argumentState) lua_settop(argumentState, argumentTop);
    for (CScriptListener* listener : snapshot) ReleaseListener(listener, false);
    return S_OK;
}

}  // namespace ZkTorvane
