/*
 * Builds a sink's event slots from its name table, binds or attaches script functions to them, and
 * controls how long a listener lives. A listener is attached in two steps: FindListenerSlot picks
 * the slot, then AddScriptListener puts the function in it and answers a cookie. That cookie leads
 * back to slot and listener on detaching. Use counts let a detach from inside an event leave the
 * listener alive until the event has finished with it.
 */
#include "script/runtime/LuaHostCallbackBase.h"

#include <algorithm>

#include "platform/text/Text.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane {

namespace {

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// The sizes are compared first because std::equal reads b for the whole length of a.
bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

}  // namespace

int CallOutWithHandler(lua_State* L, int argCount, int resultCount, int handler) {
    return ZKLRT_LuaCallWithHandler(L, argCount, resultCount, handler, kCallOutDescription);
}

CScriptListenerSlot::~CScriptListenerSlot() {
    for (CScriptListener* listener : listeners) ReleaseListener(listener, true);
}

void ReleaseListener(CScriptListener* listener, bool remove) {
    if (remove) listener->removed = true;
    // A listener in its slot's list and in one running event has uses 2: a detach leaves 1, and
    // the event's own release then destroys it.
    if (--listener->uses == 0) delete listener;
}

template <class Slot>
CScriptHandlerRegistry<Slot>::CScriptHandlerRegistry(const EventNameEntry* names) {
    for (const EventNameEntry* entry = names; entry->name; ++entry) {
        // Entries may come in any order: index 3 first makes four places, 0 to 2 null until
        // filled. A repeated index replaces the earlier slot.
        if (m_byIndex.size() <= entry->index) m_byIndex.resize(entry->index + 1);
        auto slot = std::make_unique<Slot>();
        slot->index = entry->index;
        slot->name = entry->name;
        m_byIndex[entry->index] = std::move(slot);
    }
}

template <class Slot>
Slot* CScriptHandlerRegistry<Slot>::ByName(std::u16string_view name) const {
    for (const auto& slot : m_byIndex)
        if (slot && EqualIgnoringCase(slot->name, name)) return slot.get();
    return nullptr;
}

// The member templates are defined in this source, so other sources link against these two
// instantiations.
template class CScriptHandlerRegistry<CScriptCallSlot>;
template class CScriptHandlerRegistry<CScriptListenerSlot>;

bool CLuaHostCallbackBase<CScriptCallSlot>::BindScriptHandler(lua_State* L, int k) {
    ZK_ASSERT_THREAD(m_thread);
    if (lua_isfunction(L, k)) {
        if (CScriptCallSlot* slot = m_registry.ByIndex(0)) {
            lua_pushvalue(L, k);
            slot->function.Take(L);
        }
        return true;
    }
    if (!lua_istable(L, k)) return false;
    const int top = lua_gettop(L);
    m_registry.ForEach([&](CScriptCallSlot& slot) {
        lua_rawgeti(L, k, int(slot.index) + 1);
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            const std::string name = os::ToUtf8(slot.name);
            lua_getfield(L, k, name.c_str());
        }
        // With no function in either place the slot keeps the one it had, and the answer is still
        // true.
        if (lua_isfunction(L, -1)) slot.function.Take(L);
        lua_settop(L, top);
    });
    return true;
}

CScriptListenerSlot* CLuaHostCallbackBase<CScriptListenerSlot>::FindListenerSlot(lua_State* L,
                                                                                 int k) const {
    ZK_ASSERT_THREAD(m_thread);
    if (!lua_isfunction(L, k + 1)) return nullptr;
    // lua_isnumber also accepts numeric text, so '0' is taken as an index, not a name.
    if (lua_isnumber(L, k)) {
        const double index = lua_tonumber(L, k);
        // NaN fails the comparisons. The range test precedes the cast, which is undefined for a
        // double out of range; 0.5 becomes 0.
        return index >= 0 && index < 4294967296.0 ? m_registry.ByIndex(uint64_t(index)) : nullptr;
    }
    return m_registry.ByName(CheckScriptString(L, k));
}

uint32_t CLuaHostCallbackBase<CScriptListenerSlot>::AddScriptListener(lua_State* L,
                                                                      CScriptListenerSlot* slot,
                                                                      int k) {
    ZK_ASSERT_THREAD(m_thread);
    auto listener = std::make_unique<CScriptListener>();
    lua_pushvalue(L, k);
    listener->function.Take(L);
    // The cookie first: a listener without one could never be detached.
    uint32_t cookie = 0;
    if (m_cookies.Allocate(&cookie, {slot, listener.get()}) != 0) return 0;
    // From here the slot owns the use the listener was created with.
    slot->listeners.push_back(listener.release());
    ++m_listenerCount;
    return cookie;
}

bool CLuaHostCallbackBase<CScriptListenerSlot>::DetachScriptListener(lua_State* L, int k) {
    ZK_ASSERT_THREAD(m_thread);
    const uint32_t cookie = ToScriptInt32(L, k);
    return cookie != 0 && RemoveListener(cookie);
}

bool CLuaHostCallbackBase<CScriptListenerSlot>::RemoveListener(uint32_t cookie) {
    ListenerHandle handle;
    if (m_cookies.Lookup(cookie, &handle) != 0 || !handle.slot || !handle.listener) return false;
    auto& listeners = handle.slot->listeners;
    const auto position = std::find(listeners.begin(), listeners.end(), handle.listener);
    if (position == listeners.end()) return false;
    // Out of the list first, since the release may destroy the listener.
    listeners.erase(position);
    ReleaseListener(handle.listener, true);
    if (m_cookies.Free(cookie) == 0) --m_listenerCount;
    return true;
}

}  // namespace ZkTorvane
