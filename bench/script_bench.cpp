// The script binding's cost, in one run: TaskBasic:GetStatus through the
// binding (method look-up, class check, result push) against the same call on
// the same object through the leanest binding (a method found through the
// value's metatable, a class check against a metatable kept at hand); and
// "StatusChanged" delivered to 1,000 script listeners through the task basic
// event sink against 1,000 bare protected calls of the same Lua function with
// the same arguments; and "ItemLoaded" of a start-up load through its call
// sink, 1,000 times, against 1,000 bare protected calls of the same handler
// with the same values made the same way (the TaskMgr value, the cookie, a new
// TaskBasic value). "ratio" is the median over the iterations of binding time
// / bare time, each the thread's processor time (both sides run on this thread
// alone). Then the task parts over 10,000 tasks per tick: TaskExtra:GetUserData
// and TaskChannelInfo:GetBlockItem on one value per task against bare
// protected calls of a C function making the same kernel call with the same
// results, each also reporting the Lua memory (KiB) after a full collection;
// and GetDownloadFileList of 10,000 names against a bare table of the same
// strings. The global object's GetProductFlag (a shared-shape method: the face
// query, the inputs and outputs read off the operation's type) runs against a
// bare C function making the same kernel call on a kernel kept at hand, and
// TrackAsync over 10,000 called items (10,000 "ItemCalled" and the completion
// through the tracker's call sink) against 10,000 bare protected calls of the
// same handler with the same values made the same way (a new tracker value,
// the cookie, the item's cookie). Then the category parts: "TaskInserted" of 5,000 tasks to two
// category and two view listeners (a category's event and a view's, each list pushed once as a
// table of new TaskBasic values) runs against 20,000 bare userdata pushed into four tables and
// handed to the same listeners. A 20,000-task view grouped through a script's "TaskGroupKey" and
// "CompareGroup" (the view's own group order application, its key sink ranking the fifty keys) runs
// against bare protected calls of the same two functions and std::sort of the extracted keys.
// Then the family classes on doubles of 100,000 files: a BitTorrent task's
// GetFile over every index, GetDownloadFile and SetDownloadFile of all
// indices, against bare Lua loops making as many values and building and
// reading the same index tables; and a torrent's CreateSeedFileParser,
// ParseAsync, GetResult and FileInfoList:GetItem of every file, against the
// same calls on the same doubles from C++.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "category/CategoryView.h"
#include "category/CategoryViewSortCommand.h"
#include "engine/DownloadInterface.h"
#include "family/p2sp/P2spTaskLoadFamily.h"
#include "kernel/batch/BatchCallbackTracker.h"
#include "kernel/events/KernelTestSupport.h"
#include "kernel/torvane/Torvane.h"
#include "platform/com/Guid.h"
#include "platform/text/Text.h"
#include "script/CategoryScriptTestSupport.h"
#include "script/ScriptCallTestSupport.h"
#include "script/category/CategoryCallSinks.h"
#include "script/category/CategoryMgrScriptHolder.h"
#include "script/runtime/ScriptObject.h"
#include "script/taskmgr/TaskMgrCallSinks.h"
#include "script/torvane/TorvaneScriptHolder.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"
#include "task/record/TaskRecord.h"
#include "testing/QuietTaskManager.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kCalls = 100000;
constexpr int kTurns = 100;
constexpr int kListeners = 1000;
constexpr int kEvents = 100;
constexpr int kInsertedTasks = 5000;
constexpr int kInsertEvents = 10;
constexpr int kGroupedTasks = 20000;

// A state with the binding registered and, when basic is given, a TaskBasic
// value of it as global "basic".
struct ScriptState {
    explicit ScriptState(ITaskBasic* basic) : L(luaL_newstate()) {
        luaL_openlibs(L);
        (void)RegisterScriptEnvironment(L);
        if (!basic) return;
        if (!PushInterfaceAsScriptObject(L, kTaskBasicScriptClassName, basic)) std::abort();
        lua_setglobal(L, "basic");
    }
    ~ScriptState() { lua_close(L); }
    lua_State* L;
};

// The seconds of this thread's processor time both sides take over turns
// turns, each turn one run of each side, the first side alternating: time the
// shared machine gives other work, and a change of its load, fall on neither.
template <class Binding, class Bare>
void TakeTurns(int turns, Binding binding, Bare bare, double* pBinding, double* pBare) {
    *pBinding = *pBare = 0;
    for (int turn = 0; turn < turns; ++turn) {
        if (turn % 2 == 0) {
            *pBinding += ThreadSecondsOf(binding);
            *pBare += ThreadSecondsOf(bare);
        } else {
            *pBare += ThreadSecondsOf(bare);
            *pBinding += ThreadSecondsOf(binding);
        }
    }
}

// GetStatus as the leanest binding would make it: the class check compares
// argument 1's metatable with the class's, kept in the function's upvalue, and
// raises the argument error for another value; then the call and its results.
int BareGetStatus(lua_State* L) {
    void* value = lua_touserdata(L, 1);
    if (!value || !lua_getmetatable(L, 1) || !lua_rawequal(L, -1, lua_upvalueindex(1)))
        luaL_typerror(L, 1, "bare class");
    lua_pop(L, 1);
    auto* basic =
        static_cast<ITaskBasic*>(*static_cast<os::IUnknown**>(*static_cast<void**>(value)));
    uint32_t status = 0;
    lua_pushinteger(L, static_cast<int32_t>(basic->GetStatus(&status)));
    lua_pushinteger(L, static_cast<int32_t>(status));
    return 2;
}

// Pushes a value of a bare class carrying the first word of the value at
// object: a metatable whose "__index" is a table holding BareGetStatus, so
// the bare call finds its method as a script's call does. The bare class
// collects nothing; the binding's value keeps the reference.
void PushBareValue(lua_State* L, int object) {
    *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) =
        *static_cast<void**>(lua_touserdata(L, object));
    lua_newtable(L);
    lua_newtable(L);
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, BareGetStatus, 1);
    lua_setfield(L, -2, "GetStatus");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
}

void BM_GetStatus(benchmark::State& state) {
    os::ComPtr<ITaskBasic> basic;
    if (FAILED(testing::GiveNew<testing::CDoubleTaskBasic>(basic.Put()))) std::abort();
    ScriptState script(basic.Get());
    lua_State* L = script.L;
    lua_getglobal(L, "basic");
    const int object = lua_gettop(L);
    PushBareValue(L, object);
    const int bareObject = lua_gettop(L);
    MedianRatio ratio;
    for (auto _ : state) {
        double binding = 0;
        double bare = 0;
        TakeTurns(
            kTurns,
            [&] {
                for (int i = 0; i < kCalls / kTurns; ++i) {
                    lua_getfield(L, object, "GetStatus");
                    lua_pushvalue(L, object);
                    if (lua_pcall(L, 1, 2, 0) != 0) std::abort();
                    lua_pop(L, 2);
                }
            },
            [&] {
                for (int i = 0; i < kCalls / kTurns; ++i) {
                    lua_getfield(L, bareObject, "GetStatus");
                    lua_pushvalue(L, bareObject);
                    if (lua_pcall(L, 1, 2, 0) != 0) std::abort();
                    lua_pop(L, 2);
                }
            },
            &binding, &bare);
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
        double binding = 0;
        double bare = 0;
        TakeTurns(
            kEvents, [&] { (void)sink->StatusChanged(basic.Get(), 1); },
            [&] {
                for (int i = 0; i < kListeners; ++i) {
                    lua_pushvalue(L, listener);
                    lua_pushvalue(L, object);
                    lua_pushinteger(L, 1);
                    if (lua_pcall(L, 2, 0, 0) != 0) std::abort();
                }
            },
            &binding, &bare);
        ratio.Add(state, binding, bare);
    }
    ratio.Report(state, "event", kEvents);
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    holder.reset();
}

void BM_ItemLoaded(benchmark::State& state) {
    os::ComPtr<ITaskBasic> basic;
    if (FAILED(testing::GiveNew<testing::CDoubleTaskBasic>(basic.Put()))) std::abort();
    auto manager = os::ComObject<testing::CDoubleTaskMgr>::Create();
    ScriptState script(basic.Get());
    lua_State* L = script.L;
    auto holder = std::make_unique<CTaskMgrScriptHolder>(manager.Get());
    if (luaL_dostring(L,
                      "loaded = 0\n"
                      "handler = {ItemLoaded = function(mgr, cookie, item) "
                      "loaded = loaded + cookie end}") != 0)
        std::abort();
    lua_getglobal(L, "handler");
    auto sink = os::ComObject<CLoadInitiallyCallSink>::Create(holder.get());
    if (!sink->BindScriptHandler(L, lua_gettop(L))) std::abort();
    lua_getfield(L, -1, "ItemLoaded");
    const int function = lua_gettop(L);
    MedianRatio ratio;
    for (auto _ : state) {
        double binding = 0;
        double bare = 0;
        TakeTurns(
            kEvents,
            [&] {
                for (int i = 0; i < kListeners; ++i)
                    (void)sink->ItemLoaded(nullptr, 1, basic.Get());
            },
            [&] {
                for (int i = 0; i < kListeners; ++i) {
                    lua_pushvalue(L, function);
                    if (!ZKLRT_PushZKObject(L, kTaskMgrScriptClassName, holder.get())) std::abort();
                    lua_pushinteger(L, 1);
                    if (!PushQueriedInterfaceAsScriptObject<ITaskBasic>(
                            L, kTaskBasicScriptClassName, basic.Get()))
                        std::abort();
                    if (lua_pcall(L, 3, 0, 0) != 0) std::abort();
                }
            },
            &binding, &bare);
        ratio.Add(state, binding, bare);
    }
    ratio.Report(state, "item", kEvents * kListeners);
    sink = nullptr;
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    holder.reset();
}

constexpr int kTasks = 10000;
constexpr int kTicks = 10;
constexpr char kOwner[] = "{94F29F62-5BDC-41FD-B8BF-41B2269CD696}";

// The Lua memory, in KiB, after a full collection.
double CollectedKiB(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    return lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0;
}

// One value per task in the registry table at the top, made by push(L, i).
template <class Push>
int MakeValues(lua_State* L, Push&& push) {
    lua_createtable(L, kTasks, 0);
    for (int i = 1; i <= kTasks; ++i) {
        push(L, i);
        lua_rawseti(L, -2, i);
    }
    return lua_gettop(L);
}

// Each tick calls method on every value (with the arguments args pushes) as a
// script does, against a protected call of bare on every value's first word
// with the same arguments. Reports the ratio and both sides' memory.
template <class Args>
void CompareOverValues(benchmark::State& state, lua_State* L, int values, const char* method,
                       lua_CFunction bare, Args&& args) {
    const int argCount = args(L);
    const int first = lua_gettop(L) - argCount + 1;
    auto call = [&](bool binding) {
        for (int t = 0; t < kTicks; ++t)
            for (int i = 1; i <= kTasks; ++i) {
                lua_rawgeti(L, values, i);
                const int value = lua_gettop(L);
                if (binding)
                    lua_getfield(L, value, method);
                else
                    lua_pushcfunction(L, bare);
                lua_pushvalue(L, value);
                for (int a = 0; a < argCount; ++a) lua_pushvalue(L, first + a);
                if (lua_pcall(L, argCount + 1, LUA_MULTRET, 0) != 0) std::abort();
                lua_settop(L, value - 1);
            }
    };
    MedianRatio ratio;
    double bindingKiB = 0;
    double bareKiB = 0;
    for (auto _ : state) {
        double binding = 0;
        double bare = 0;
        TakeTurns(
            2, [&] { call(true); }, [&] { call(false); }, &binding, &bare);
        ratio.Add(state, binding, bare);
        call(true);
        bindingKiB = CollectedKiB(L);
        call(false);
        bareKiB = CollectedKiB(L);
    }
    ratio.Report(state, "call", 2 * kTicks * kTasks);
    state.counters["lua_kib_binding"] = bindingKiB;
    state.counters["lua_kib_bare"] = bareKiB;
}

// The first word of a holder value as the binding keeps it.
os::IUnknown* HeldAt(lua_State* L, int index) {
    return HolderObjectOf(*static_cast<void**>(lua_touserdata(L, index)));
}
os::IUnknown* PlainAt(lua_State* L, int index) {
    return PlainObjectOf(*static_cast<void**>(lua_touserdata(L, index)));
}

// GetUserData as a bare function: the same GUID read, the same call and
// results.
int BareGetUserData(lua_State* L) {
    os::ComPtr<ITaskUserData> data;
    (void)HeldAt(L, 1)->QueryInterface(ITaskUserData::kIid, data.PutVoid());
    os::GUID owner{};
    size_t length = 0;
    const char* text = lua_tolstring(L, 2, &length);
    if (!os::ParseGuid(std::string_view(text, length), &owner)) std::abort();
    const std::u16string name = os::FromUtf8(lua_tostring(L, 3));
    os::BSTR key = os::SysAllocString(name);
    os::ScopedVariant value;
    lua_pushinteger(L, data->GetUserData(&owner, key, value.get()));
    os::SysFreeString(key);
    PushScriptBstr(L, value.value().bstrVal);
    return 2;
}

int BareGetBlockItem(lua_State* L) {
    auto* info = static_cast<ITaskChannelInfo*>(PlainAt(L, 1));
    uint64_t begin = 0, end = 0;
    uint32_t channel = 0;
    lua_pushinteger(
        L, info->GetBlockItem(static_cast<uint32_t>(lua_tonumber(L, 2)), &begin, &end, &channel));
    PushScriptUInt64(L, begin);
    PushScriptUInt64(L, end);
    lua_pushinteger(L, channel);
    return 4;
}

void BM_GetUserDataOverTasks(benchmark::State& state) {
    ScriptState script(nullptr);
    lua_State* L = script.L;
    const int values = MakeValues(L, [](lua_State* s, int) {
        os::ComPtr<ITaskExtra> extra;
        if (FAILED((testing::GiveNew<testing::CDoubleTaskExtra, ITaskExtra>(extra.Put()))) ||
            !PushHolderAsScriptObject(s, kTaskExtraScriptClassName, extra.Get()))
            std::abort();
    });
    CompareOverValues(state, L, values, "GetUserData", BareGetUserData, [](lua_State* s) {
        lua_pushstring(s, kOwner);
        lua_pushliteral(s, "name");
        return 2;
    });
}

void BM_GetBlockItemOverTasks(benchmark::State& state) {
    ScriptState script(nullptr);
    lua_State* L = script.L;
    const int values = MakeValues(L, [](lua_State* s, int) {
        os::ComPtr<ITaskChannelInfo> info;
        if (FAILED((testing::GiveNew<testing::CDoubleChannelInfo, ITaskChannelInfo>(info.Put()))) ||
            !PushInterfaceAsScriptObject(s, kTaskChannelInfoScriptClassName, info.Get()))
            std::abort();
    });
    CompareOverValues(state, L, values, "GetBlockItem", BareGetBlockItem, [](lua_State* s) {
        lua_pushinteger(s, 0);
        return 1;
    });
}

// An extra whose download list holds kTasks names.
class CManyFilesExtra : public testing::CDoubleTaskExtra {
public:
    HRESULT GetDownloadFileList(os::BSTR** ppFiles, uint32_t* pCount) override {
        *ppFiles = new os::BSTR[kTasks];
        for (int i = 0; i < kTasks; ++i)
            (*ppFiles)[i] = os::SysAllocString(os::FromUtf8("file-" + std::to_string(i) + ".bin"));
        *pCount = kTasks;
        return S_OK;
    }

protected:
    ~CManyFilesExtra() = default;
};

void BM_GetDownloadFileList(benchmark::State& state) {
    ScriptState script(nullptr);
    lua_State* L = script.L;
    auto extra = os::ComObject<CManyFilesExtra>::Create();
    if (!PushHolderAsScriptObject(L, kTaskExtraScriptClassName,
                                  static_cast<ITaskExtra*>(extra.Get())))
        std::abort();
    const int value = lua_gettop(L);
    std::vector<std::string> names;
    for (int i = 0; i < kTasks; ++i) names.push_back("file-" + std::to_string(i) + ".bin");
    MedianRatio ratio;
    for (auto _ : state) {
        double binding = 0;
        double bare = 0;
        TakeTurns(
            kTicks,
            [&] {
                lua_getfield(L, value, "GetDownloadFileList");
                lua_pushvalue(L, value);
                if (lua_pcall(L, 1, 2, 0) != 0 || lua_objlen(L, -1) != size_t(kTasks)) std::abort();
                lua_pop(L, 2);
            },
            [&] {
                lua_createtable(L, kTasks, 0);
                for (int i = 0; i < kTasks; ++i) {
                    lua_pushlstring(L, names[i].data(), names[i].size());
                    lua_rawseti(L, -2, i + 1);
                }
                lua_pop(L, 1);
            },
            &binding, &bare);
        ratio.Add(state, binding, bare);
    }
    ratio.Report(state, "list", kTicks);
}

void BM_TaskInsertedToListeners(benchmark::State& state) {
    std::vector<os::ComPtr<ITaskBasic>> basics(kInsertedTasks);
    std::vector<ITaskBasic*> tasks;
    for (auto& basic : basics) {
        if (FAILED(testing::GiveNew<testing::CDoubleTaskBasic>(basic.Put()))) std::abort();
        tasks.push_back(basic.Get());
    }
    auto manager = os::ComObject<testing::CDoubleCategoryMgr>::Create();
    auto category = os::ComObject<testing::CDoubleCategory>::Create();
    auto view = os::ComObject<testing::CDoubleCategoryView>::Create();
    ScriptState script(tasks.front());
    lua_State* L = script.L;
    auto holder = std::make_unique<CCategoryMgrScriptHolder>(manager.Get());
    if (!ZKLRT_PushZKObject(L, kCategoryMgrScriptClassName, holder.get())) std::abort();
    lua_setglobal(L, "categoryMgr");
    const char* chunk =
        "heard = 0\n"
        "listener = function(source, tasks) heard = heard + #tasks end\n"
        "for i = 1, 2 do\n"
        "  assert(categoryMgr:AttachCategoryEvent('TaskInserted', listener) == 0)\n"
        "  assert(categoryMgr:AttachCategoryViewEvent('TaskInserted', listener) == 0)\n"
        "end\n";
    if (luaL_dostring(L, chunk) != 0) std::abort();
    lua_getglobal(L, "listener");
    const int listener = lua_gettop(L);
    lua_getglobal(L, "basic");
    const int object = lua_gettop(L);
    MedianRatio ratio;
    for (auto _ : state) {
        double binding = 0;
        double bare = 0;
        TakeTurns(
            kInsertEvents,
            [&] {
                (void)holder->categoryEvents.TaskInserted(category.Get(), tasks.data(),
                                                          kInsertedTasks);
                (void)holder->categoryViewEvents.TaskInserted(view.Get(), tasks.data(),
                                                              kInsertedTasks);
            },
            [&] {
                for (int i = 0; i < 4; ++i) {
                    lua_pushvalue(L, listener);
                    lua_pushvalue(L, object);
                    lua_createtable(L, kInsertedTasks, 0);
                    for (int k = 0; k < kInsertedTasks; ++k) {
                        *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = tasks[k];
                        lua_rawseti(L, -2, k + 1);
                    }
                    if (lua_pcall(L, 2, 0, 0) != 0) std::abort();
                }
            },
            &binding, &bare);
        ratio.Add(state, binding, bare);
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    ratio.Report(state, "event", 2 * kInsertEvents);
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    holder.reset();
}

// A script's group key handler: fifty text keys, taken in turn, and their
// order.
constexpr char kGroupHandler[] =
    "n = 0\n"
    "names = {} for i = 1, 50 do names[i] = string.format('k%02d', i) end\n"
    "handler = {TaskGroupKey = function(task, list) n = n % 50 + 1 return names[n] end,\n"
    "  CompareGroup = function(a, b) return a < b and -1 or (a > b and 1 or 0) end}";

void BM_GroupViewWithScriptKeys(benchmark::State& state) {
    // The task objects are made the loader's way, which the engine library backs.
    if (!CDownloadInterface::Load()) std::abort();
    CQuietTaskManager manager;
    CP2spTaskLoadFamily family(nullptr);
    os::ComPtr<CCategoryView> view;
    if (FAILED(CCategoryView::Create(0, nullptr, nullptr, &view))) std::abort();
    std::vector<os::ComPtr<CTaskBasic>> tasks;
    std::vector<int64_t> ids;
    for (int i = 0; i < kGroupedTasks; ++i) {
        os::ComPtr<CTaskBasic> basic;
        if (CTaskBasic::Create(&manager, &basic) != S_OK) std::abort();
        basic->SetTaskId(i + 1);
        basic->SetType(1);
        basic->SetStatusBits(TS_Stopped);
        CTaskT* task = nullptr;
        if (family.CreateTaskForBasic(basic.Get(), &task) != S_OK) std::abort();
        task->GetTaskRecord()->name = u"task" + os::FromUtf8(std::to_string(i));
        (void)view->InsertTask(basic.Get());
        ids.push_back(i + 1);
        tasks.push_back(std::move(basic));
    }
    ScriptState script(tasks.front().Get());
    lua_State* L = script.L;
    if (luaL_dostring(L, kGroupHandler) != 0) std::abort();
    lua_getglobal(L, "handler");
    const int handler = lua_gettop(L);
    lua_getfield(L, handler, "TaskGroupKey");
    const int keyFunction = lua_gettop(L);
    lua_getfield(L, handler, "CompareGroup");
    const int compareFunction = lua_gettop(L);
    const CTaskSortProperty noKeys;
    std::vector<std::string> bareKeys(kGroupedTasks);
    MedianRatio ratio;
    for (auto _ : state) {
        // A new key sink each time: its ranks start empty, as a new grouping's.
        CategoryViewGroupDescription group;
        group.propertyIds = {1};
        group.groupOrder = 2;
        auto sink = os::ComObject<CViewGroupKeyCallSink>::Create();
        if (!sink->BindScriptHandler(L, handler)) std::abort();
        group.keyCallback = std::move(sink);
        view->ApplyOrder(ids, 0, nullptr);
        double binding = 0;
        double bare = 0;
        TakeTurns(
            1,
            [&] { CCategoryViewSortCommand::ApplyOrderToLoadedTasks(view.Get(), noKeys, &group); },
            [&] {
                for (int i = 0; i < kGroupedTasks; ++i) {
                    lua_pushvalue(L, keyFunction);
                    *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = tasks[i].Get();
                    *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = nullptr;
                    if (lua_pcall(L, 2, 1, 0) != 0) std::abort();
                    bareKeys[i] = lua_tostring(L, -1);
                    lua_pop(L, 1);
                }
                std::sort(bareKeys.begin(), bareKeys.end(),
                          [&](const std::string& a, const std::string& b) {
                              lua_pushvalue(L, compareFunction);
                              lua_pushlstring(L, a.data(), a.size());
                              lua_pushlstring(L, b.data(), b.size());
                              if (lua_pcall(L, 2, 1, 0) != 0) std::abort();
                              const bool before = lua_tonumber(L, -1) < 0;
                              lua_pop(L, 1);
                              return before;
                          });
            },
            &binding, &bare);
        uint32_t groups = 0;
        if (FAILED(view->GetGroupCount(&groups)) || groups != 50) std::abort();
        ratio.Add(state, binding, bare);
        group.keyCallback = nullptr;
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    ratio.Report(state, "grouping", 1);
    for (const auto& task : tasks) task->SetTaskObject(nullptr);
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
}

// GetProductFlag as a bare binding: the kernel in the function's upvalue, the
// call and its two results.
int BareGetProductFlag(lua_State* L) {
    auto* kernel = static_cast<ITorvane*>(lua_touserdata(L, lua_upvalueindex(1)));
    uint32_t flag = 0;
    lua_pushinteger(L, static_cast<int32_t>(kernel->GetProductFlag(&flag)));
    lua_pushinteger(L, static_cast<int32_t>(flag));
    return 2;
}

// A kernel object that is never started: its settings answer from memory.
os::ComPtr<CTorvane> IdleKernel(std::vector<std::string>* pCategoryLog) {
    return os::ComObject<CTorvane>::Create(
        [pCategoryLog](os::IUnknown* outer, ITorvaneCategoryOwner*) {
            return std::make_unique<testing::CFakeCategoryMgr>(outer, pCategoryLog, S_OK);
        });
}

void BM_GlobalMethod(benchmark::State& state) {
    std::vector<std::string> categoryLog;
    os::ComPtr<CTorvane> kernel = IdleKernel(&categoryLog);
    if (!kernel || FAILED(kernel->SetProductFlag(5))) std::abort();
    CTorvaneScriptHolder holder;
    (void)static_cast<ITorvane*>(kernel.Get())->QueryInterface(ITorvane::kIid, holder.KernelOut());
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    (void)RegisterScriptEnvironment(L);
    if (!ZKLRT_PushZKObject(L, kTorvaneScriptClassName, &holder)) std::abort();
    const int object = lua_gettop(L);
    lua_pushlightuserdata(L, static_cast<ITorvane*>(kernel.Get()));
    lua_pushcclosure(L, BareGetProductFlag, 1);
    const int bare = lua_gettop(L);
    MedianRatio ratio;
    for (auto _ : state) {
        double bindingSeconds = 0;
        double bareSeconds = 0;
        TakeTurns(
            kTurns,
            [&] {
                for (int i = 0; i < kCalls / kTurns; ++i) {
                    lua_getfield(L, object, "GetProductFlag");
                    lua_pushvalue(L, object);
                    if (lua_pcall(L, 1, 2, 0) != 0) std::abort();
                    lua_pop(L, 2);
                }
            },
            [&] {
                for (int i = 0; i < kCalls / kTurns; ++i) {
                    lua_pushvalue(L, bare);
                    lua_pushvalue(L, object);
                    if (lua_pcall(L, 1, 2, 0) != 0) std::abort();
                    lua_pop(L, 2);
                }
            },
            &bindingSeconds, &bareSeconds);
        ratio.Add(state, bindingSeconds, bareSeconds);
    }
    ratio.Report(state, "call", kCalls);
    lua_close(L);
}

constexpr int kTrackedItems = 10000;

// A tracker with kTrackedItems items, each set called, in the plain form as
// global "tracker"; the items' cookies in *pCookies.
os::ComPtr<IBatchCallbackTracker> CalledTracker(lua_State* L, std::vector<uint32_t>* pCookies) {
    CBatchCallbackTracker* made = nullptr;
    if (FAILED(CBatchCallbackTracker::Create(nullptr, &made))) std::abort();
    auto tracker = os::ComPtr<IBatchCallbackTracker>::Adopt(made);
    pCookies->clear();
    for (int i = 0; i < kTrackedItems; ++i) {
        uint32_t cookie = 0;
        if (tracker->RegisterItem(nullptr, &cookie) != S_OK ||
            tracker->SetItemCalled(cookie, nullptr, 1, 2) != S_OK)
            std::abort();
        pCookies->push_back(cookie);
    }
    if (!PushInterfaceAsScriptObject(L, kBatchCallbackTrackerScriptClassName, tracker.Get()))
        std::abort();
    lua_setglobal(L, "tracker");
    return tracker;
}

void BM_TrackAsync(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    (void)RegisterScriptEnvironment(L);
    if (luaL_dostring(L,
                      "heard = 0\n"
                      "item = function(tracker, cookie, itemCookie) heard = heard + 1 end\n"
                      "track = function() return tracker:TrackAsync({ItemCalled = item}, 7) end") !=
        0)
        std::abort();
    lua_getglobal(L, "item");
    const int item = lua_gettop(L);
    lua_getglobal(L, "track");
    const int track = lua_gettop(L);
    std::vector<uint32_t> cookies;
    MedianRatio ratio;
    for (auto _ : state) {
        double bindingSeconds = 0;
        double bareSeconds = 0;
        for (int turn = 0; turn < 2; ++turn) {
            os::ComPtr<IBatchCallbackTracker> tracker = CalledTracker(L, &cookies);
            const auto binding = [&] {
                lua_pushvalue(L, track);
                if (lua_pcall(L, 0, 1, 0) != 0 || lua_tointeger(L, -1) != 0) std::abort();
                lua_pop(L, 1);
            };
            const auto bare = [&] {
                for (uint32_t cookie : cookies) {
                    lua_pushvalue(L, item);
                    if (!PushInterfaceAsScriptObject(L, kBatchCallbackTrackerScriptClassName,
                                                     tracker.Get()))
                        std::abort();
                    lua_pushinteger(L, 7);
                    lua_pushinteger(L, static_cast<int32_t>(cookie));
                    if (lua_pcall(L, 3, 0, 0) != 0) std::abort();
                }
            };
            if (turn == 0) {
                bindingSeconds += ThreadSecondsOf(binding);
                bareSeconds += ThreadSecondsOf(bare);
            } else {
                bareSeconds += ThreadSecondsOf(bare);
                bindingSeconds += ThreadSecondsOf(binding);
            }
            lua_pushnil(L);
            lua_setglobal(L, "tracker");
            lua_gc(L, LUA_GCCOLLECT, 0);
        }
        ratio.Add(state, bindingSeconds, bareSeconds);
    }
    ratio.Report(state, "item", 2 * kTrackedItems);
    lua_settop(L, 0);
    lua_close(L);
}

constexpr uint32_t kFiles = 100000;

// Runs the function global name with the integer argument n; aborts on an error.
void CallGlobal(lua_State* L, const char* name, int n) {
    lua_getglobal(L, name);
    lua_pushinteger(L, n);
    if (lua_pcall(L, 1, 0, 0) != 0) std::abort();
}

void BM_BtTaskFileLists(benchmark::State& state) {
    testing::g_doubleFileCount = kFiles;
    os::ComPtr<ITaskBasic> basic;
    if (FAILED(testing::GiveNew<testing::CDoubleTaskBasic>(basic.Put()))) std::abort();
    ScriptState script(basic.Get());
    lua_State* L = script.L;
    auto task = os::ComObject<testing::CDoubleBtTask>::Create();
    auto extra = os::ComObject<testing::CDoubleBtExtra>::Create();
    if (!PushHolderAsScriptObject(L, kBtTaskScriptClassName, static_cast<ITask*>(task.Get())))
        std::abort();
    lua_setglobal(L, "task");
    if (!PushHolderAsScriptObject(L, kBtTaskExtraScriptClassName,
                                  static_cast<ITaskExtra*>(extra.Get())))
        std::abort();
    lua_setglobal(L, "extra");
    if (luaL_dostring(L,
                      "function binding(n)\n"
                      "  for i = 0, n - 1 do local _, file = extra:GetFile(i) end\n"
                      "  local _, all = task:GetDownloadFile()\n"
                      "  assert(task:SetDownloadFile(all) == 0 and #all == n)\n"
                      "end\n"
                      "function bare(n)\n"
                      "  for i = 0, n - 1 do local file = newproxy(false) end\n"
                      "  local all = {}\n"
                      "  for i = 1, n do all[i] = i - 1 end\n"
                      "  local copy = {}\n"
                      "  for i = 1, #all do copy[i] = all[i] end\n"
                      "end\n") != 0)
        std::abort();
    MedianRatio ratio;
    for (auto _ : state) {
        double binding = 0;
        double bare = 0;
        TakeTurns(
            2, [&] { CallGlobal(L, "binding", kFiles); }, [&] { CallGlobal(L, "bare", kFiles); },
            &binding, &bare);
        ratio.Add(state, binding, bare);
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    ratio.Report(state, "file", 2 * kFiles);
    testing::g_doubleFileCount = 2;
}

void BM_SeedFileList(benchmark::State& state) {
    testing::g_doubleFileCount = kFiles;
    os::ComPtr<ITaskBasic> basic;
    if (FAILED(testing::GiveNew<testing::CDoubleTaskBasic>(basic.Put()))) std::abort();
    ScriptState script(basic.Get());
    lua_State* L = script.L;
    auto helper = os::ComObject<testing::CDoubleBtHelper>::Create();
    if (!PushInterfaceAsScriptObject(L, kBtDownloadHelperScriptClassName, helper.Get()))
        std::abort();
    lua_setglobal(L, "bt");
    if (luaL_dostring(L,
                      "function binding(n)\n"
                      "  local _, parser = bt:CreateSeedFileParser('many.torrent')\n"
                      "  assert(parser:ParseAsync(nil, 0) == 0)\n"
                      "  local _, info = parser:GetResult()\n"
                      "  local _, list = info:GetFileList()\n"
                      "  for i = 0, n - 1 do local _, item = list:GetItem(i) end\n"
                      "end\n") != 0)
        std::abort();
    auto direct = [&] {
        os::ComPtr<IBtSeedFileParser> parser;
        os::ComPtr<IBtSeedFileInfo> info;
        os::ComPtr<IFileInfoList> list;
        if (helper->CreateSeedFileParser(u"many.torrent", parser.Put()) != S_OK ||
            parser->ParseAsync(nullptr, 0) != S_OK || parser->GetResult(info.Put()) != S_OK ||
            info->GetFileList(list.Put()) != S_OK)
            std::abort();
        for (uint32_t i = 0; i < kFiles; ++i) {
            os::ComPtr<IFileInfo> item;
            if (list->GetItem(i, item.Put()) != S_OK) std::abort();
        }
    };
    MedianRatio ratio;
    for (auto _ : state) {
        double binding = 0;
        double bare = 0;
        TakeTurns(
            2, [&] { CallGlobal(L, "binding", kFiles); }, direct, &binding, &bare);
        ratio.Add(state, binding, bare);
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    ratio.Report(state, "file", 2 * kFiles);
    testing::g_doubleFileCount = 2;
}

}  // namespace

BENCHMARK(BM_GetStatus)->Iterations(15)->UseManualTime();
BENCHMARK(BM_StatusChangedToListeners)->Iterations(15)->UseManualTime();
BENCHMARK(BM_ItemLoaded)->Iterations(15)->UseManualTime();
BENCHMARK(BM_GlobalMethod)->Iterations(15)->UseManualTime();
BENCHMARK(BM_TrackAsync)->Iterations(15)->UseManualTime();
BENCHMARK(BM_GetUserDataOverTasks)->Iterations(5)->UseManualTime();
BENCHMARK(BM_GetBlockItemOverTasks)->Iterations(5)->UseManualTime();
BENCHMARK(BM_GetDownloadFileList)->Iterations(5)->UseManualTime();
BENCHMARK(BM_TaskInsertedToListeners)->Iterations(15)->UseManualTime();
BENCHMARK(BM_GroupViewWithScriptKeys)->Iterations(9)->UseManualTime();
BENCHMARK(BM_BtTaskFileLists)->Iterations(5)->UseManualTime();
BENCHMARK(BM_SeedFileList)->Iterations(5)->UseManualTime();

BENCHMARK_MAIN();
