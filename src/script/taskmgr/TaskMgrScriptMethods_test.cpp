/*
 * Drives the TaskMgr and EnumTask script classes from Lua and checks both directions of the
 * bridge: how script arguments reach the task manager, and how results and callbacks return to the
 * script. Run executes a chunk and gives its results as comma-joined text, or "error" when the
 * chunk raised one, with the message in errors. The manager behind the script object is a
 * recording fake: it notes the calls that reach it in taskMgr->log and keeps the callback it was
 * handed, which a test then fires by hand. Handlers written in Lua report into lines. The records
 * grow across calls, so loops over cases clear the log before each run.
 */
#include "script/taskmgr/TaskMgrScriptMethods.h"
#include "script/taskmgr/TaskMgrScriptHolder.h"

#include <gtest/gtest.h>

#include "family/bt/torrent/BtSeedFileInterfaces.h"
#include "kernel/TaskMgrCallbackInterfaces.h"
#include "script/ScriptTestSupport.h"
#include "script/TaskScriptTestSupport.h"
#include "script/taskmgr/TaskMgrCallSinks.h"
#include "storage/task/TaskListLoadTarget.h"
#include "task/basic/TaskBasic.h"
#include "task/load/LoadTaskCallback.h"
#include "task/model/EnumTask.h"

namespace ZkTorvane {
namespace {

// A seed file's information that answers nothing; only its identity matters.
class CSilentSeedFileInfo : public IBtSeedFileInfo {
public:
    using Interfaces = os::InterfaceMap<IBtSeedFileInfo>;
    HRESULT GetInfoId(uint8_t*) override { return E_NOTIMPL; }
    HRESULT GetTitle(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT GetFileList(IFileInfoList**) override { return E_NOTIMPL; }
    HRESULT GetTrackerCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTrackerUrl(uint32_t, os::BSTR*) override { return E_NOTIMPL; }

protected:
    // Protected, so code that merely holds a pointer cannot delete the object past its reference
    // count.
    ~CSilentSeedFileInfo() = default;
};

class TaskMgrScriptMethodsTest : public testing::TaskMgrScriptFixture {
protected:
    // The base must be set up first because say is itself defined through Run. It counts with
    // select('#') and stores strings, so a nil argument is logged as "nil"; a plain table of the
    // arguments could end early at the hole.
    void SetUp() override {
        TaskMgrScriptFixture::SetUp();
        // say(...) logs its arguments as tostring shows them.
        ASSERT_EQ(Run("function say(...) local t = {} for i = 1, select('#', ...) do"
                      "  t[i] = tostring((select(i, ...))) end log(unpack(t)) end"),
                  "");
    }
    // Pushes object under className in the plain form as the global name.
    void SetGlobalObject(const char* name, const char* className, os::IUnknown* object) {
        // The push leaves the object on top of the stack and lua_setglobal takes it off again. A
        // failed assertion leaves only this helper, not the calling test, which would then run
        // with the global unset.
        ASSERT_TRUE(PushInterfaceAsScriptObject(L, className, object));
        lua_setglobal(L, name);
    }
    // A TaskBasic value of a basic whose task is task (none when null).
    void SetGlobalBasic(const char* name, ITask* task = nullptr) {
        auto basic = os::ComObject<testing::CScriptTaskBasic>::Create();
        basic->task = os::ComPtr<ITask>(task);
        // The cast selects the IUnknown that belongs to ITaskBasic, the interface this script
        // class is pushed with.
        SetGlobalObject(name, kTaskBasicScriptClassName, static_cast<ITaskBasic*>(basic.Get()));
    }
    // Asks the callback kept by the fake manager for interface I. It uses EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value; on failure the result is
    // null, so callers assert on it before calling through it.
    template <class I>
    os::ComPtr<I> KeptCallback() {
        os::ComPtr<I> callback;
        EXPECT_TRUE(taskMgr->callback);
        if (taskMgr->callback) {
            EXPECT_EQ(taskMgr->callback.As(&callback), S_OK);
        }
        return callback;
    }
};

TEST_F(TaskMgrScriptMethodsTest, BinaryKeysThatNameNoWholeIdSearchNothing) {
    // Kind 1 takes ids of 20 bytes, written as 40 hex digits. The four digits of '0A1B' are filled
    // up on the right with these 36 zeros. Kind 2 takes 16 bytes, so there '0a1b' gets 28 zeros
    // and 'FF' gets 30, and lower case comes out as upper case. Kind 0 keys pass through as text.
    const std::string zeros20(36, '0');
    struct Case {
        std::string keys;
        const char* results;
        std::string search;  // "" when nothing may be searched
    } cases[] = {
        {"1, '0A1B'", "0", "FindTaskAsync 1 0A1B" + zeros20 + " scope 2 null #0"},
        {"2, {'0a1b', 'FF'}", "0",
         "FindTaskAsync 2 0A1B" + std::string(28, '0') + " FF" + std::string(30, '0') +
             " scope 2 null #0"},
        {"1, ''", "-2147024809", ""},
        {"0, {'http://a/', 'B'}", "0", "FindTaskAsync 0 http://a/ B scope 2 null #0"},
        {"1, '0A1'", "-2147024809", ""},
        {"1, '0A1G'", "-2147024809", ""},
        {"1, '" + std::string(42, 'A') + "'", "-2147024809", ""},
        {"2, '" + std::string(34, 'A') + "'", "-2147024809", ""},
        {"2, {'0A', 'xyz0'}", "-2147024809", ""},
        {"1, {}", "", ""},
    };
    // Refused keys give E_INVALIDARG, which is -2147024809 as a signed number: an odd digit count,
    // a digit that is not hex, 42 digits (21 bytes) for kind 1 or 34 (17 bytes) for kind 2. One
    // bad key in a table refuses the whole search. An empty table differs: it returns no value at
    // all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        taskMgr->log.clear();
        EXPECT_EQ(Run("return taskMgr:FindTaskAsync(" + c.keys + ", 2)"), c.results);
        if (c.search.empty())
            EXPECT_TRUE(taskMgr->log.empty());
        else
            EXPECT_EQ(taskMgr->log, std::vector<std::string>{c.search});
    }
}

TEST_F(TaskMgrScriptMethodsTest, FoundKeysComeBackInTheFormTheyWereGiven) {
    EXPECT_EQ(Run("return taskMgr:FindTaskAsync(1, 'ab', 0, {ItemFound = function(m, c, t, k, i)"
                  "  say(m, c, t, k, i) end, Complete = function(...) say(...) end}, 9)"),
              "0");
    auto find = KeptCallback<IFindTaskCallback>();
    ASSERT_TRUE(find);
    // A binary key travels as raw bytes behind the text pointer type, so the sink has to know the
    // kind of the search to read it. The elements not listed are zero, hence "AB01" and 36 zeros
    // in the script.
    uint8_t key[20] = {0xAB, 0x01};
    EXPECT_EQ(find->ItemFound(nullptr, 9, nullptr, reinterpret_cast<const char16_t*>(key), 3),
              S_OK);
    // The source passed here is null, yet the handler still receives the manager object, so that
    // object does not come from the source argument. S_FALSE arrives as 1.
    EXPECT_EQ(find->Complete(nullptr, S_FALSE, 9), S_OK);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Mabrin.Torvane.TaskMgr.Class 9 nil AB01" + std::string(36, '0') + " 3",
                         "Mabrin.Torvane.TaskMgr.Class 1 9"}));

    // A handler table may also key an event by number: entry 2 receives ItemFound. This search is
    // of kind 0, so the key comes back as text and not as hex digits.
    lines.clear();
    EXPECT_EQ(Run("return taskMgr:FindTaskAsync(0, 'http://a/', 0, {[2] = function(m, c, t, k, i)"
                  "  log(c, k, i) end}, 4)"),
              "0");
    // Fetched again because find still refers to the sink of the first search, whose handlers are
    // other functions.
    find = KeptCallback<IFindTaskCallback>();
    ASSERT_TRUE(find);
    EXPECT_EQ(find->ItemFound(nullptr, 4, nullptr, u"http://a/", 0), S_OK);
    EXPECT_EQ(find->Complete(nullptr, S_OK, 4), E_FAIL) << "no Complete handler was bound";
    EXPECT_EQ(lines, std::vector<std::string>{"4 http://a/ 0"});
}

TEST_F(TaskMgrScriptMethodsTest, LoadCallbacksHearTheManagerTheCookieAndTheItem) {
    SetGlobalBasic("basic");
    EXPECT_EQ(Run("return taskMgr:LoadInitiallyAsync({ItemLoaded = function(m, c, b)"
                  "  say('item', m, c, b) end, Complete = function(m, r, c)"
                  "  say('done', m, r, c) end}, 5)"),
              "0");
    EXPECT_EQ(taskMgr->log, std::vector<std::string>{"LoadInitiallyAsync sink #5"});
    auto initial = KeptCallback<ILoadInitiallyCallback>();
    ASSERT_TRUE(initial);
    os::ComPtr<CTaskBasic> basic;
    ASSERT_EQ(CTaskBasic::Create(nullptr, &basic), S_OK);
    // ItemLoaded puts the cookie before the item, while Complete puts the result before the
    // cookie; the handlers' parameters follow these orders. A null item reaches the script as nil,
    // so the handler still gets three arguments.
    EXPECT_EQ(initial->ItemLoaded(nullptr, 5, static_cast<ITaskBasic*>(basic.Get())), S_OK);
    EXPECT_EQ(initial->ItemLoaded(nullptr, 5, nullptr), S_OK);
    // E_FAIL is 0x80004005, which the script sees as the signed number -2147467259.
    EXPECT_EQ(initial->Complete(nullptr, E_FAIL, 5), S_OK);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "item Mabrin.Torvane.TaskMgr.Class 5 Mabrin.Torvane.TaskBasic.Class",
                         "item Mabrin.Torvane.TaskMgr.Class 5 nil",
                         "done Mabrin.Torvane.TaskMgr.Class -2147467259 5"}));

    // A handler that is no function or table starts nothing; no handler, no cookie.
    taskMgr->log.clear();
    EXPECT_EQ(Run("return taskMgr:LoadInitiallyAsync(42, 1)"), "");
    EXPECT_EQ(Run("return taskMgr:LoadInitiallyAsync()"), "0");
    EXPECT_EQ(taskMgr->log, std::vector<std::string>{"LoadInitiallyAsync null #0"});
}

TEST_F(TaskMgrScriptMethodsTest, LoadTaskBindsItsHandlerFirstAndAlwaysNeedsItsCookie) {
    SetGlobalBasic("basic");
    // The handler is refused before the list is looked at.
    EXPECT_EQ(Run("return taskMgr:LoadTaskAsync(5, true, 42, 1)"), "");
    // The error names argument 4: the cookie is required even though no handler was given.
    // DestroyTaskAsync differs, as it asks for a cookie only together with a handler.
    EXPECT_EQ(Run("return taskMgr:LoadTaskAsync({basic}, true)"), "error");
    EXPECT_NE(errors.back().find("#4"), std::string::npos) << errors.back();
    // A bare basic is refused here; this method takes its basics in a table even when there is
    // only one.
    EXPECT_EQ(Run("return taskMgr:LoadTaskAsync(basic, true, nil, 1)"), "error");
    EXPECT_EQ(Run("return taskMgr:LoadTaskAsync({basic, 3}, true, nil, 1)"), "error");
    EXPECT_TRUE(taskMgr->log.empty());

    // With a nil handler the cookie is demanded but not passed on: 8 is given and #0 is logged.
    // The second argument may be a number or a boolean, 1 giving level 1 and false giving level 0.
    EXPECT_EQ(Run("return taskMgr:LoadTaskAsync({basic, basic}, 1, nil, 8)"), "0");
    EXPECT_EQ(Run("return taskMgr:LoadTaskAsync({basic}, false, {ItemLoaded = function(m, c, t)"
                  "  say(m, c, t) end}, 8)"),
              "0");
    EXPECT_EQ(taskMgr->log, (std::vector<std::string>{"LoadTaskAsync 2 level 1 null #0",
                                                      "LoadTaskAsync 1 level 0 sink #8"}));
    // This is the sink of the second call, since the first one handed over a null callback.
    auto load = KeptCallback<ILoadTaskCallback>();
    ASSERT_TRUE(load);
    auto task = os::ComObject<testing::CScriptPlainTask>::Create();
    EXPECT_EQ(load->ItemLoaded(nullptr, 8, static_cast<ITask*>(task.Get())), S_OK);
    EXPECT_EQ(load->ItemLoaded(nullptr, 8, nullptr), S_OK);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Mabrin.Torvane.TaskMgr.Class 8 Mabrin.Torvane.Task.Class",
                                        "Mabrin.Torvane.TaskMgr.Class 8 nil"}));
}

TEST_F(TaskMgrScriptMethodsTest, DestroyTakesOneBasicOrATableOfThem) {
    SetGlobalBasic("basic");
    // An empty table ends the call quietly with no result, whereas a table holding an object of
    // another class, or a missing mode, raises an error.
    EXPECT_EQ(Run("return taskMgr:DestroyTaskAsync({}, 1, function() end, 1)"), "");
    EXPECT_EQ(Run("return taskMgr:DestroyTaskAsync({basic, taskMgr}, 1)"), "error");
    EXPECT_EQ(Run("return taskMgr:DestroyTaskAsync(basic)"), "error");
    EXPECT_TRUE(taskMgr->log.empty());
    // A basic whose task object is not loaded is handed over as it is.
    EXPECT_EQ(Run("return taskMgr:DestroyTaskAsync(basic, 1)"), "0");
    EXPECT_EQ(taskMgr->log, (std::vector<std::string>{"DestroyTaskAsync 1 mode 1 null #0"}));
}

TEST_F(TaskMgrScriptMethodsTest, DestroyHandsTheTasksModeHandlerAndCookieOver) {
    auto task = os::ComObject<testing::CScriptPlainTask>::Create();
    SetGlobalBasic("basic", static_cast<ITask*>(task.Get()));
    EXPECT_EQ(Run("return taskMgr:DestroyTaskAsync(basic, 3)"), "0");
    EXPECT_EQ(Run("return taskMgr:DestroyTaskAsync({basic, basic}, 1, function() end, 12)"), "0");
    // A handler of the wrong type returns nothing, but a proper handler without its cookie raises
    // an error. Neither call reaches the manager, so the log holds just the first two.
    EXPECT_EQ(Run("return taskMgr:DestroyTaskAsync(basic, 1, 'no handler', 12)"), "");
    EXPECT_EQ(Run("return taskMgr:DestroyTaskAsync(basic, 1, function() end)"), "error");
    EXPECT_EQ(taskMgr->log, (std::vector<std::string>{"DestroyTaskAsync 1 mode 3 null #0",
                                                      "DestroyTaskAsync 2 mode 1 sink #12"}));
    EXPECT_TRUE(KeptCallback<IDestroyTaskCallback>());
}

TEST_F(TaskMgrScriptMethodsTest, DestroyCallbacksPutTheCookieLast) {
    EXPECT_EQ(Run("sink = {ItemDestroyed = function(...) say('item', ...) end,"
                  "        Complete = function(...) say('done', ...) end}"),
              "");
    // The sink is created and bound directly, without a DestroyTaskAsync call, so this test covers
    // only how events are turned into script arguments.
    auto sink = os::ComObject<CDestroyTaskCallSink>::Create(taskMgrHolder.get());
    lua_getglobal(L, "sink");
    ASSERT_TRUE(sink->BindScriptHandler(L, -1));
    // BindScriptHandler leaves the handler table on the stack, so it is popped here. The check for
    // an empty stack at the end relies on this and shows that the callbacks leave nothing behind
    // either.
    lua_pop(L, 1);
    os::ComPtr<CTaskBasic> basic;
    ASSERT_EQ(CTaskBasic::Create(nullptr, &basic), S_OK);
    // The result sits between the item and the cookie. E_ACCESSDENIED, 0x80070005, appears as
    // -2147024891.
    EXPECT_EQ(sink->ItemDestroyed(nullptr, basic.Get(), E_ACCESSDENIED, 4), S_OK);
    EXPECT_EQ(sink->Complete(nullptr, S_FALSE, 4), S_OK);
    EXPECT_EQ(lines, (std::vector<std::string>{"item Mabrin.Torvane.TaskMgr.Class "
                                               "Mabrin.Torvane.TaskBasic.Class -2147024891 4",
                                               "done Mabrin.Torvane.TaskMgr.Class 1 4"}));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(TaskMgrScriptMethodsTest, BtListsTakeOneValueOrATable) {
    // The temporary pointer ends with this statement; from then on the information lives through
    // the reference of the script object.
    SetGlobalObject("info", kBtSeedFileInfoScriptClassName,
                    os::ComObject<CSilentSeedFileInfo>::Create().Get());
    struct Case {
        const char* lists;
        const char* logged;  // nullptr: an argument error, nothing created
    } cases[] = {
        {"0, 'udp://t/'", "CreateBtTask s info indexes 0 trackers udp://t/"},
        {"{}, {}", "CreateBtTask s info indexes trackers"},
        {"{3, 1}, {'a', 'b'}", "CreateBtTask s info indexes 3 1 trackers a b"},
        {"{1, 'x'}, {}", nullptr},
        {"{1}, {'a', 2, {}}", nullptr},
        {"2 ^ 32, {}", nullptr},
    };
    // A single value counts as a list of one, and a table keeps its order, so {3, 1} is logged as
    // "3 1". One unusable entry refuses the whole call. 2 ^ 32 is 4294967296, one more than an
    // unsigned 32-bit index can hold.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lists);
        taskMgr->log.clear();
        const std::string results =
            Run(std::string("return taskMgr:CreateBtTask('s', info, '/d/', 'n', ") + c.lists + ")");
        if (!c.logged) {
            EXPECT_EQ(results, "error");
            EXPECT_TRUE(taskMgr->log.empty());
            continue;
        }
        EXPECT_EQ(results, "0") << "no task object follows when none was made";
        EXPECT_EQ(taskMgr->log, std::vector<std::string>{c.logged});
    }
    // The information is checked by class.
    EXPECT_EQ(Run("return taskMgr:CreateBtTask('s', taskMgr, '/d/', 'n', 0, {})"), "error");
    EXPECT_EQ(errors.back().find("Mabrin.Torvane.TaskMgr"), std::string::npos)
        << "the error names what was expected, not the value: " << errors.back();
}

TEST_F(TaskMgrScriptMethodsTest, ObjectArgumentsAreCheckedByClass) {
    SetGlobalBasic("basic");
    // Each call passes a TaskBasic value or nil where an object of another class is expected, and
    // the empty log afterwards shows that the check comes before the manager is called.
    for (const char* call :
         {"CreateImportedP2spTask(basic)", "CreateImportedBtTask(basic, basic, 0, {})",
          "CreateImportedEmuleTask(nil)", "CreateDuplicatedTask(basic)"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Run(std::string("return taskMgr:") + call), "error");
    }
    EXPECT_TRUE(taskMgr->log.empty());
    auto task = os::ComObject<testing::CScriptPlainTask>::Create();
    // A Task value is pushed in the holder form, unlike the plain form that SetGlobalObject uses
    // for TaskBasic.
    ASSERT_TRUE(PushHolderAsScriptObject(L, kTaskScriptClassName, static_cast<ITask*>(task.Get())));
    lua_setglobal(L, "task");
    EXPECT_EQ(Run("return taskMgr:CreateDuplicatedTask(task)"), "0");
    EXPECT_EQ(taskMgr->log, std::vector<std::string>{"CreateDuplicatedTask"});
}

TEST_F(TaskMgrScriptMethodsTest, PreDownloadCodePagesDefaultToNone) {
    struct Case {
        const char* arguments;
        const char* logged;
    } cases[] = {
        {"'u', ''", "CreatePreDownloadP2spTaskEx u -1 -1"},
        {"'u', '', 936", "CreatePreDownloadP2spTaskEx u 936 -1"},
        {"'u', '', 936, 65001", "CreatePreDownloadP2spTaskEx u 936 65001"},
        {"'u', '', nil, 936", "CreatePreDownloadP2spTaskEx u -1 -1"},
    };
    // An omitted code page becomes -1. In the last case a nil first code page makes both -1,
    // although 936 was given as the second: the second counts only when the first is present.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        taskMgr->log.clear();
        EXPECT_EQ(Run(std::string("return taskMgr:CreatePreDownloadP2spTask(") + c.arguments + ")"),
                  "0");
        EXPECT_EQ(taskMgr->log, std::vector<std::string>{c.logged});
    }
}

TEST_F(TaskMgrScriptMethodsTest, ATaskFoundByIdKeepsItsCodeWhenItCannotBePushed) {
    os::ComPtr<CTaskBasic> basic;
    ASSERT_EQ(CTaskBasic::Create(nullptr, &basic), S_OK);
    // The fake manager hands this basic out as the answer to GetTaskFromId.
    taskMgr->found = os::ComPtr<ITaskBasic>(static_cast<ITaskBasic*>(basic.Get()));
    EXPECT_EQ(Run("local hr, basic = taskMgr:GetTaskFromId(7) return hr, tostring(basic)"),
              "0,Mabrin.Torvane.TaskBasic.Class");
    // Without the TaskBasic class the runtime pushes no object.
    lua_pushnil(L);
    // Script classes are found in the Lua registry under their class name, so storing nil there
    // removes the class. lua_setfield also pops the nil.
    lua_setfield(L, LUA_REGISTRYINDEX, kTaskBasicScriptClassName);
    // The result is "0" and not "0,nil": the code of the lookup is kept and no second value
    // follows it.
    EXPECT_EQ(Run("return taskMgr:GetTaskFromId(7)"), "0");
}

class EnumTaskScriptMethodsTest : public testing::TaskMgrScriptFixture {
protected:
    // "tasks": an enumerator over count basics.
    void SetEnumerator(int count) {
        os::ComPtr<CEnumTask> enumerator;
        ASSERT_EQ(CEnumTask::CreateInstance(&enumerator), S_OK);
        for (int i = 0; i < count; ++i) {
            os::ComPtr<CTaskBasic> basic;
            ASSERT_EQ(CTaskBasic::Create(nullptr, &basic), S_OK);
            // The local pointer ends with each pass of the loop, so the enumerator's own reference
            // keeps the basic alive.
            enumerator->Add(basic.Get());
        }
        ASSERT_TRUE(PushHolderAsScriptObject(L, kEnumTaskScriptClassName,
                                             static_cast<IEnumTask*>(enumerator.Get())));
        lua_setglobal(L, "tasks");
    }
};

TEST_F(EnumTaskScriptMethodsTest, NextHandsOutBatchesOfTaskBasics) {
    SetEnumerator(300);
    // More than one internal batch, then the end.
    EXPECT_EQ(Run("local hr, t = tasks:Next(299) return hr, #t, tostring(t[299])"),
              "0,299,Mabrin.Torvane.TaskBasic.Class");
    // One of the 300 basics is left, so the table holds one entry although five were asked for,
    // and the negative code reports the end. A script must therefore look at the table even when
    // the code is a failure. The next call has nothing left and gives nil instead of a table.
    EXPECT_EQ(Run("local hr, t = tasks:Next(5) return hr, #t"), "-2080309247,1");
    EXPECT_EQ(Run("return tasks:Next(1)"), "-2080309247,nil");
    // Counts the enumerator refuses; a negative one sizes nothing.
    EXPECT_EQ(Run("return tasks:Next(0)"), "-2147024809,nil");
    // A negative count must be refused before it is used to size any storage.
    EXPECT_EQ(Run("return tasks:Next(-1)"), "-2147024809,nil");
    EXPECT_EQ(Run("return tasks:Next('x')"), "error");
    // Called with a dot, the method gets taskMgr as its self argument, and an object of another
    // class is refused.
    EXPECT_EQ(Run("return tasks.Next(taskMgr, 1)"), "error");
}

TEST_F(EnumTaskScriptMethodsTest, ACloneKeepsItsOwnPositionAndLife) {
    SetEnumerator(3);
    EXPECT_EQ(Run("return tasks:Skip(2)"), "0");
    // hr and clone are globals on purpose, because the following chunks use clone. It is made
    // after two of the three basics were skipped, so it starts with one left.
    EXPECT_EQ(Run("hr, clone = tasks:Clone() return hr, tostring(clone)"),
              "0,Mabrin.Torvane.EnumTask.Class");
    // The original is dropped and collected first, so the clone has to work without it. Two are
    // asked for and one comes, with the end code.
    EXPECT_EQ(Run("tasks = nil collectgarbage() local hr, t = clone:Next(2) return hr, #t"),
              "-2080309247,1");
    // Reset takes the clone back to the start, where three basics lie ahead; skipping four runs
    // past them and gives the end code.
    EXPECT_EQ(Run("return clone:Reset(), clone:Skip(4)"), "0,-2080309247");
}

}  // namespace
}  // namespace ZkTorvane
