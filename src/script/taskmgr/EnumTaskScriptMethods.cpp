#include "script/taskmgr/EnumTaskScriptMethods.h"

#include <algorithm>
#include <vector>

#include "kernel/TaskMgrInterfaces.h"
#include "platform/com/Com.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "script/runtime/ScriptObject.h"
#include "script/runtime/ScriptValues.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

namespace {

// Next asks the enumerator for at most this many elements at a time, so that
// a script's count never sizes an allocation.
constexpr uint32_t kNextBatch = 256;

// The enumerator of argument 1 (the argument error for a value of another
// class); null once the value was collected.
IEnumTask* CheckEnum(lua_State* L) {
    void* value = CheckScriptUserdata(L, 1, kEnumTaskScriptClassName);
    return static_cast<IEnumTask*>(HolderObjectOf(*static_cast<void**>(value)));
}

// Next(count): the code, then a table of the elements handed out or nil.
// A count below 0 is refused as the enumerator refuses 0.
int Next(lua_State* L) {
    IEnumTask* enumerator = CheckEnum(L);
    const auto count = static_cast<int32_t>(CheckScriptInt32(L, 2));
    if (!enumerator) return 0;
    if (count < 0) {
        PushResultCode(L, E_INVALIDARG);
        lua_pushnil(L);
        return 2;
    }
    HRESULT hr = S_OK;
    int fetchedTotal = 0;
    int table = 0;
    uint32_t left = static_cast<uint32_t>(count);
    std::vector<ITaskBasic*> batch;
    do {
        const uint32_t asked = std::min(left, kNextBatch);
        batch.assign(std::max(asked, 1u), nullptr);
        uint32_t fetched = 0;
        hr = enumerator->Next(asked, batch.data(), &fetched);
        fetched = std::min(fetched, asked);
        for (uint32_t i = 0; i < fetched; ++i) {
            const auto basic = os::ComPtr<ITaskBasic>::Adopt(batch[i]);
            ++fetchedTotal;
            if (!basic) continue;
            if (table == 0) {
                lua_createtable(L, 0, 0);
                table = lua_gettop(L);
            }
            PushInterfaceAsScriptObject(L, kTaskBasicScriptClassName, basic.Get());
            lua_rawseti(L, table, fetchedTotal);
        }
        left -= asked;
        if (hr != S_OK || fetched < asked) break;
    } while (left > 0);
    PushResultCode(L, hr);
    if (table == 0)
        lua_pushnil(L);
    else
        lua_insert(L, table);
    return 2;
}

// Skip(count): the code.
int Skip(lua_State* L) {
    IEnumTask* enumerator = CheckEnum(L);
    const uint32_t count = CheckScriptInt32(L, 2);
    if (!enumerator) return 0;
    PushResultCode(L, enumerator->Skip(count));
    return 1;
}

// Reset(): the code.
int Reset(lua_State* L) {
    IEnumTask* enumerator = CheckEnum(L);
    if (!enumerator) return 0;
    PushResultCode(L, enumerator->Reset());
    return 1;
}

// Clone(): the code, then the clone under this class when one was made.
int Clone(lua_State* L) {
    IEnumTask* enumerator = CheckEnum(L);
    if (!enumerator) return 0;
    os::ComPtr<IEnumTask> clone;
    const HRESULT hr = enumerator->Clone(clone.Put());
    PushResultCode(L, hr);
    return 1 + PushObjectIfAny<ScriptForm::Holder>(L, clone.Get(), kEnumTaskScriptClassName);
}

int Collect(lua_State* L) {
    CheckScriptUserdata(L, 1, kEnumTaskScriptClassName);
    return CollectHolderScriptObject(L);
}

}  // namespace

const ZKLRT_Method kEnumTaskScriptMethods[] = {
    {"Next", Next, 0},   {"Skip", Skip, 0},    {"Reset", Reset, 0},
    {"Clone", Clone, 0}, {"__gc", Collect, 0}, {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
