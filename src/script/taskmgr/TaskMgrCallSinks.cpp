/*
 * Carries the callbacks of the task manager's asynchronous calls into Lua. Every callback goes
 * through RaiseCall with an event index, 0 for completion and 1 for an item, and a function that
 * pushes the handler's arguments and returns their count. That count must change together with the
 * pushes.
 */
#include "script/taskmgr/TaskMgrCallSinks.h"

#include <string>

#include "script/runtime/HexKeyText.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptObject.h"
#include "script/runtime/ScriptValues.h"
#include "script/taskmgr/TaskMgrEventSinks.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

namespace {

// The positions are shared by the three tables: index 0 is raised by the common Complete, so it
// must stay the completion event in each.
constexpr EventNameEntry kDestroyNames[] = {{0, u"Complete"}, {1, u"ItemDestroyed"}, {0, nullptr}};
constexpr EventNameEntry kLoadNames[] = {{0, u"Complete"}, {1, u"ItemLoaded"}, {0, nullptr}};
constexpr EventNameEntry kFindNames[] = {{0, u"Complete"}, {1, u"ItemFound"}, {0, nullptr}};

// The key bytes of the binary key kinds.
constexpr size_t KeySize(uint32_t kind) { return kind == 1 ? 20 : kind == 2 ? 16 : 0; }

}  // namespace

template <class Callback>
HRESULT CTaskMgrCallSink<Callback>::Complete(os::IUnknown*, HRESULT result, uint32_t cookie) {
    return RaiseCall(0, [this, result, cookie](lua_State* L) {
        PushTaskMgrScriptObject(L, m_holder);
        PushResultCode(L, result);
        lua_pushinteger(L, static_cast<int32_t>(cookie));
        return 3;
    });
}

// The body of Complete is visible only in this source file, so a new callback type needs its own
// line here or its sink will not link.
template class CTaskMgrCallSink<IDestroyTaskCallback>;
template class CTaskMgrCallSink<ILoadInitiallyCallback>;
template class CTaskMgrCallSink<ILoadTaskCallback>;
template class CTaskMgrCallSink<IFindTaskCallback>;

CDestroyTaskCallSink::CDestroyTaskCallSink(CTaskMgrScriptHolder* holder)
    : CTaskMgrCallSink(kDestroyNames, holder) {}

HRESULT CDestroyTaskCallSink::ItemDestroyed(os::IUnknown*, ITaskBasic* basic, HRESULT result,
                                            uint32_t cookie) {
    // The result is this one task's and comes before the cookie, whereas the load and find items
    // pass the cookie second.
    return RaiseCall(1, [this, basic, result, cookie](lua_State* L) {
        PushTaskMgrScriptObject(L, m_holder);
        PushTaskBasicArgument(L, basic);
        PushResultCode(L, result);
        lua_pushinteger(L, static_cast<int32_t>(cookie));
        return 4;
    });
}

CLoadInitiallyCallSink::CLoadInitiallyCallSink(CTaskMgrScriptHolder* holder)
    : CTaskMgrCallSink(kLoadNames, holder) {}

HRESULT CLoadInitiallyCallSink::ItemLoaded(os::IUnknown*, uint32_t cookie, os::IUnknown* basic) {
    return RaiseCall(1, [this, cookie, basic](lua_State* L) {
        PushTaskMgrScriptObject(L, m_holder);
        lua_pushinteger(L, static_cast<int32_t>(cookie));
        PushQueriedInterfaceAsScriptObject<ITaskBasic>(L, kTaskBasicScriptClassName, basic);
        return 3;
    });
}

// Uses the same names as the initial load, but its items are full tasks rather than TaskBasic
// values.
CLoadTaskCallSink::CLoadTaskCallSink(CTaskMgrScriptHolder* holder)
    : CTaskMgrCallSink(kLoadNames, holder) {}

HRESULT CLoadTaskCallSink::ItemLoaded(os::IUnknown*, uint32_t cookie, ITask* task) {
    return RaiseCall(1, [this, cookie, task](lua_State* L) {
        PushTaskMgrScriptObject(L, m_holder);
        lua_pushinteger(L, static_cast<int32_t>(cookie));
        PushTaskArgument(L, task);
        return 3;
    });
}

CFindTaskCallSink::CFindTaskCallSink(CTaskMgrScriptHolder* holder)
    : CTaskMgrCallSink(kFindNames, holder) {}

HRESULT CFindTaskCallSink::ItemFound(os::IUnknown*, uint32_t cookie, ITask* task,
                                     const char16_t* key, uint32_t keyIndex) {
    return RaiseCall(1, [this, cookie, task, key, keyIndex](lua_State* L) {
        PushTaskMgrScriptObject(L, m_holder);
        lua_pushinteger(L, static_cast<int32_t>(cookie));
        PushTaskArgument(L, task);
        // A size above 0 means the key pointer really addresses raw bytes, not terminated text.
        // Kind 1 gives 20 bytes and so 40 hexadecimal digits, kind 2 gives 16 bytes and 32 digits.
        const size_t size = KeySize(m_keyKind);
        // Tested before the kind, so a missing key becomes an empty string and the key index stays
        // the fifth argument.
        if (!key) {
            lua_pushstring(L, "");
        } else if (size > 0) {
            const std::string text = EncodeHexKey(reinterpret_cast<const uint8_t*>(key), size);
            lua_pushlstring(L, text.data(), text.size());
        } else {
            PushScriptString(L, key);
        }
        lua_pushinteger(L, static_cast<int32_t>(keyIndex));
        return 5;
    });
}

}  // namespace ZkTorvane
