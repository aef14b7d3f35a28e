// The script binding's cost, in one run: TaskBasic:GetStatus through the
// binding (method look-up, class check, result push) against a bare protected
// call of a C function making the same call on the same object; and
// "StatusChanged" delivered to 1,000 script listeners through the task basic
// event sink against 1,000 bare protected calls of the same Lua function with
// the same arguments. "ratio" is the median over the iterations of binding time
// / bare time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "BenchFixtures.h"
#include "script/ScriptCallTestSupport.h"
#include "script/ScriptObject.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kCalls = 100000;
constexpr int kListeners = 1000;
constexpr int kEvents = 100;

// A state with the binding registered and a TaskBasic value of basic as global "basic".
struct ScriptState {
    explicit ScriptState(ITaskBasic* basic) : L(luaL_newstate()) {
        luaL_openlibs(L);
        (void)RegisterScriptEnvironment(L);
        if (!PushInterfaceAsScriptObject(L, kTaskBasicScriptClassName, basic)) std::abort();
        lua_setglobal(L, "basic");
    }
    ~ScriptState() { lua_close(L); }
    lua_State* L;
};

// GetStatus on the basic the value carries, with no class check: the call alone.
int BareGetStatus(lua_State* L) {
    auto* basic = static_cast<ITaskBasic*>(
        *static_cast<os::IUnknown**>(*static_cast<void**>(lua_touserdata(L, 1))));
    uint32_t status = 0;
    lua_pushinteger(L, static_cast<int32_t>(basic->GetStatus(&status)));
    lua_pushinteger(L, static_cast<int32_t>(status));
    return 2;
}

void BM_GetStatus(benchmark::State& state) {
    os::ComPtr<ITaskBasic> basic;
    if (FAILED(testing::GiveNew<testing::CDoubleTaskBasic>(basic.Put()))) std::abort();
    ScriptState script(basic.Get());
    lua_State* L = script.L;
    lua_getglobal(L, "basic");
    const int object = lua_gettop(L);
    MedianRatio ratio;
    for (auto _ : state) {
        const double binding = SecondsOf([&] {
            for (int i = 0; i < kCalls; ++i) {
                lua_getfield(L, object, "GetStatus");
                lua_pushvalue(L, object);
                if (lua_pcall(L, 1, 2, 0) != 0) std::abort();
                lua_pop(L, 2);
            }
        });
        const double bare = SecondsOf([&] {
            for (int i = 0; i < kCalls; ++i) {
                lua_pushcfunction(L, BareGetStatus);
                lua_pushvalue(L, object);
                if (lua_pcall(L, 1, 2, 0) != 0) std::abort();
                lua_pop(L, 2);
            }
        });
        ratio.Add(state, binding, bare);
    }
    ratio.Report(state, "call", kCalls);
}

void BM_StatusChangedToListeners(benchmark::State& state) {
    os::ComPtr<ITaskBasic> basic;
    if (FAILED(testing::GiveNew<testing::CDoubleTaskBasic>(basic.Put()))) std::abort();
    auto manager = os::ComObject<testing::CDoubleTaskMgr>::Create();
    ScriptState script(basic.Get());
    lua_State* L = script.L;
    auto holder = std::make_unique<CTaskMgrScriptHolder>(manager.Get());
    if (!ZKLRT_PushZKObject(L, kTaskMgrScriptClassName, holder.get())) std::abort();
    lua_setglobal(L, "taskMgr");
    const char* chunk =
        "heard = 0\n"
        "listener = function(basic, previous) heard = heard + previous end\n"
        "for i = 1, ... do\n"
        "  local hr = taskMgr:AttachTaskBasicEvent('StatusChanged', listener)\n"
        "  assert(hr == 0)\n"
        "end\n";
    if (luaL_loadstring(L, chunk) != 0) std::abort();
    lua_pushinteger(L, kListeners);
    if (lua_pcall(L, 1, 0, 0) != 0) std::abort();
    lua_getglobal(L, "listener");
    const int listener = lua_gettop(L);
    lua_getglobal(L, "basic");
    const int object = lua_gettop(L);
    ITaskBasicStatusEvents* sink = &holder->taskBasicEvents;
    MedianRatio ratio;
    for (auto _ : state) {
        const double binding = SecondsOf([&] {
            for (int e = 0; e < kEvents; ++e) (void)sink->StatusChanged(basic.Get(), 1);
        });
        const double bare = SecondsOf([&] {
            for (int e = 0; e < kEvents; ++e) {
                for (int i = 0; i < kListeners; ++i) {
                    lua_pushvalue(L, listener);
                    lua_pushvalue(L, object);
                    lua_pushinteger(L, 1);
                    if (lua_pcall(L, 2, 0, 0) != 0) std::abort();
                }
            }
        });
        ratio.Add(state, binding, bare);
    }
    ratio.Report(state, "event", kEvents);
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    holder.reset();
}

}  // namespace

BENCHMARK(BM_GetStatus)->Iterations(15)->UseManualTime();
BENCHMARK(BM_StatusChangedToListeners)->Iterations(15)->UseManualTime();

BENCHMARK_MAIN();
