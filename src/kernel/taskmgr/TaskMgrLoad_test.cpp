// The task manager's loads as a client meets them at the kernel's end: a
// start-up list, a task load or a start still queued when the kernel stops. A whole
// kernel in the test's folder with our engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "family/p2sp/P2spTestSupport.h"
#include "foundation/KernelResults.h"
#include "foundation/command/CommandProcessor.h"
#include "kernel/taskmgr/TaskMgrTestSupport.h"
#include "kernel/tasks/TaskKeeper.h"
#include "kernel/torvane/WholeKernelTestSupport.h"
#include "storage/StorageTestSupport.h"
#include "task/basic/TaskBasic.h"
#include "task/load/LoadTaskCallback.h"
#include "task/load/TaskSearchLoader.h"
#include "task/request/TaskLoadOperation.h"
#include "task/request/TaskRequestTestSupport.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

using testing::CLoadCallbackLog;

// A manager listener that runs hook when the manager announces that it goes.
class CUninitializingHook : public testing::CTaskEventLog {
public:
    HRESULT Uninitializing(ITaskMgr*) override {
        if (hook) hook();
        return S_OK;
    }
    std::function<void()> hook;

protected:
    ~CUninitializingHook() = default;
};

class TaskMgrLoadTest : public testing::WholeKernelTest {
protected:
    // Stores two P2SP tasks, starts the kernel again on the folder and takes
    // the start-up list: basics whose task objects are not loaded.
    void StoredBasics() {
        for (const char16_t* name : {u"a.bin", u"b.bin"}) {
            os::ComPtr<ITask> task = NewP2sp(name);
            ASSERT_EQ(task->Commit(), S_OK);
            m_stale.emplace_back();
            ASSERT_EQ(task->GetBasic(m_stale.back().Put()), S_OK);
        }
        WaitIdle();
        m_taskMgr = nullptr;
        ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
        m_kernel = nullptr;
        WholeKernelTest::SetUp();
        auto list = os::ComObject<CLoadCallbackLog>::Create();
        ASSERT_EQ(
            m_taskMgr->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(list.Get()), 0),
            S_OK);
        ASSERT_TRUE(zk::testing::PumpUntil([&] { return !list->log.empty() && Ends(list->log); }));
        ASSERT_EQ(list->basics.size(), 2u);
        for (const auto& basic : list->basics) {
            m_held.push_back(basic);
            m_basics.push_back(basic.Get());
        }
    }
    static bool Ends(const std::vector<std::string>& log) {
        return log.back().rfind("Complete", 0) == 0;
    }
    HRESULT Load(uint32_t level = 0) {
        return m_taskMgr->LoadTaskAsync(m_basics.data(), static_cast<uint32_t>(m_basics.size()),
                                        level, static_cast<ILoadTaskCallback*>(m_callback.Get()),
                                        7);
    }
    // The planned loads and loading marks of every basic have come back to none.
    void ExpectNoLoadLeft() {
        for (ITaskBasic* face : m_basics) {
            CTaskBasic* basic = os::ImplementationOf<CTaskBasic>(face);
            EXPECT_FALSE(basic->HasPlannedLoads());
            EXPECT_EQ(basic->GetFlags() & CTaskBasic::kLoadingMarks, 0);
        }
    }
    // Pumps until the callback heard Complete.
    void WaitLoaded() {
        ASSERT_TRUE(zk::testing::PumpUntil(
            [&] { return !m_callback->log.empty() && Ends(m_callback->log); }));
    }
    void TearDown() override {
        m_basics.clear();
        m_held.clear();
        m_stale.clear();
        WholeKernelTest::TearDown();
    }

    std::vector<os::ComPtr<ITaskBasic>> m_held;
    std::vector<ITaskBasic*> m_basics;
    // The basics of the same tasks in the kernel before the restart.
    std::vector<os::ComPtr<ITaskBasic>> m_stale;
    os::ComPtr<CLoadCallbackLog> m_callback = os::ComObject<CLoadCallbackLog>::Create();
};

const std::string kAborted = "Complete " + std::to_string(E_ABORT) + " #7";

// A task load the executor drops at a stop before it ran still tells its
// caller: Complete with E_ABORT, no task loaded, no load left planned.
// A name search of every task, logging what it appends and hears.
class CNameSearch : public ITaskSearchRequest, public ICategoryViewSubsetFilter2Callback {
public:
    using Interfaces = os::InterfaceMap<ITaskSearchRequest, ICategoryViewSubsetFilter2Callback>;
    int32_t GetSearchKind() override { return kSearchByName; }
    std::u16string GetKeyword() override { return u".bin"; }
    uint32_t GetCategoryId() override { return kAllCategories; }
    void GetTaskFilter(CTaskFilterSql*) override {}
    void SetResultTaskIds(std::vector<uint64_t>) override {}
    void AppendFoundTask(os::IUnknown*) override { log.push_back("append"); }
    void ItemFound(os::IUnknown*, uint32_t, os::IUnknown* task) override {
        log.push_back("found");
        found.push_back(os::ImplementationOf<CTaskBasic>(task));
    }
    void Complete(os::IUnknown*, HRESULT hr, uint32_t) override {
        log.push_back("complete " + std::to_string(hr));
    }
    std::vector<std::string> log;
    std::vector<CTaskBasic*> found;

protected:
    ~CNameSearch() = default;
};

// The manager hands a search with loading its three services: the stored
// tasks whose objects are not loaded come back loaded, each reported once.
TEST_F(TaskMgrLoadTest, ASearchWithLoadingOverTheManagersServicesLoadsEachMatchOnce) {
    StoredBasics();
    CTaskMgr* manager = m_kernel->GetTaskMgrObject();
    auto search = os::ComObject<CNameSearch>::Create();
    auto command =
        std::make_unique<CTaskSearchLoadingCommand>(-10, manager->GetSearchLoadServices());
    ASSERT_EQ(command->Start(search.Get()), S_OK);
    ASSERT_EQ(command->SetCallback(static_cast<ICategoryViewSubsetFilter2Callback*>(search.Get()),
                                   nullptr, 1),
              S_OK);
    ASSERT_EQ(manager->GetCommandExecutor()->Submit(std::move(command)), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil(
        [&] { return !search->log.empty() && search->log.back().rfind("complete", 0) == 0; }));
    EXPECT_EQ(search->log,
              (std::vector<std::string>{"append", "found", "append", "found", "complete 0"}));
    for (ITaskBasic* face : m_basics) {
        CTaskBasic* basic = os::ImplementationOf<CTaskBasic>(face);
        EXPECT_EQ(std::count(search->found.begin(), search->found.end(), basic), 1);
        EXPECT_NE(basic->GetTaskObject(), nullptr);
    }
}

TEST_F(TaskMgrLoadTest, ATaskLoadDroppedAtAStopCompletesAborted) {
    StoredBasics();
    ASSERT_EQ(Load(1), S_OK);
    CCommandProcessor* executor = m_kernel->GetCommandExecutor();
    executor->SignalStop();
    executor->Shutdown();
    EXPECT_EQ(m_callback->log, std::vector<std::string>{kAborted});
    ExpectNoLoadLeft();
}

// The kernel's shut-down with a task load queued: like a deletion, the load
// ends while the task manager is whole, its caller hearing every task and
// Complete before the manager announces that it goes.
TEST_F(TaskMgrLoadTest, AQueuedTaskLoadEndsBeforeTheTaskManagerGoes) {
    StoredBasics();
    auto events = os::ComObject<testing::CTaskEventLog>::Create();
    events->sharedLog = &m_callback->log;
    ASSERT_EQ(m_taskMgr->AttachEvent(static_cast<ITaskMgrEvents*>(events.Get())), S_OK);
    ASSERT_EQ(Load(1), S_OK);
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    EXPECT_EQ(m_callback->log,
              (std::vector<std::string>{"ItemLoaded #7", "ItemLoaded #7", "Complete 0 #7",
                                        "Uninitializing", "Uninitialized"}));
    ExpectNoLoadLeft();
}

// A task's own load queued at the shut-down ends like the manager's loads:
// its callback has heard the load's end when the manager announces it goes.
TEST_F(TaskMgrLoadTest, ATasksOwnLoadQueuedAtTheShutDownEndsBeforeTheTaskManagerGoes) {
    StoredBasics();
    auto loaded = os::ComObject<CRecordingCallback<ITaskLoadCallback>>::Create();
    std::vector<HRESULT> heard{E_UNEXPECTED};
    auto events = os::ComObject<CUninitializingHook>::Create();
    events->hook = [&] { heard = loaded->results; };
    ASSERT_EQ(m_taskMgr->AttachEvent(static_cast<ITaskMgrEvents*>(events.Get())), S_OK);
    ASSERT_EQ(m_basics[0]->LoadAsync(1, static_cast<ITaskLoadCallback*>(loaded.Get()), 3), S_OK);
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    EXPECT_EQ(heard, std::vector<HRESULT>{S_OK});
    ExpectNoLoadLeft();
}

// The start-up list dropped at a stop before it ran: Complete with E_ABORT.
TEST_F(TaskMgrLoadTest, AStartUpListDroppedAtAStopCompletesAborted) {
    ASSERT_EQ(
        m_taskMgr->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(m_callback.Get()), 7),
        S_OK);
    CCommandProcessor* executor = m_kernel->GetCommandExecutor();
    executor->SignalStop();
    executor->Shutdown();
    EXPECT_EQ(m_callback->log, std::vector<std::string>{kAborted});
}

// A start-up list whose read failed is not marked loaded: the next call reads
// the stored tasks instead of answering S_FALSE with none of them.
TEST_F(TaskMgrLoadTest, AFailedStartUpListIsReadAgainByTheNextCall) {
    for (const char16_t* name : {u"a.bin", u"b.bin"}) ASSERT_EQ(NewP2sp(name)->Commit(), S_OK);
    WaitIdle();
    m_taskMgr = nullptr;
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    m_kernel = nullptr;
    WholeKernelTest::SetUp();
    // Another program has the table away while the list is read.
    const auto alter = [&](const char* sql) {
        sqlite3* other = testing::OpenRaw(Folder() + u"TaskDb.dat");
        EXPECT_TRUE(testing::Exec(other, sql));
        sqlite3_close(other);
    };
    alter("ALTER TABLE TaskBase RENAME TO Away");
    const auto list = [&](uint32_t cookie) {
        return m_taskMgr->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(m_callback.Get()),
                                             cookie);
    };
    ASSERT_EQ(list(1), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return !m_callback->log.empty(); }));
    EXPECT_EQ(m_callback->log,
              std::vector<std::string>{"Complete " + std::to_string(E_FAIL) + " #1"});
    alter("ALTER TABLE Away RENAME TO TaskBase");
    m_callback->log.clear();
    ASSERT_EQ(list(2), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return m_callback->log.size() == 3; }));
    EXPECT_EQ(m_callback->log,
              (std::vector<std::string>{"ItemLoaded #2", "ItemLoaded #2", "Complete 0 #2"}));
    m_callback->log.clear();
    EXPECT_EQ(list(3), S_FALSE) << "loaded now";
}

// A start queued at the shut-down runs while the task manager is whole: the
// task is loaded and started, and its caller told, when the manager announces
// that it goes.
TEST_F(TaskMgrLoadTest, AStartQueuedAtTheShutDownRunsBeforeTheTaskManagerGoes) {
    StoredBasics();
    CTaskBasic* basic = os::ImplementationOf<CTaskBasic>(m_basics[0]);
    auto started = os::ComObject<CRecordingCallback<ITaskStartCallback>>::Create();
    bool loaded = false;
    uint32_t status = 0;
    std::vector<HRESULT> heard{E_UNEXPECTED};
    auto events = os::ComObject<CUninitializingHook>::Create();
    events->hook = [&] {
        loaded = basic->GetTaskObject() != nullptr;
        status = basic->GetStatusValue();
        heard = started->results;
    };
    ASSERT_EQ(m_taskMgr->AttachEvent(static_cast<ITaskMgrEvents*>(events.Get())), S_OK);
    ASSERT_EQ(m_basics[0]->StartAsync(static_cast<ITaskStartCallback*>(started.Get()), 3), S_OK);
    ASSERT_EQ(basic->GetStatusValue(), TS_StartPending);
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(status, TS_Started);
    EXPECT_EQ(heard, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(started->results, std::vector<HRESULT>{S_OK});
    ExpectNoLoadLeft();
}

// A task load takes only the very basics the keeper holds: anything else
// refuses the whole call before anything is planned or reported, and a basic
// kept from before the restart leaves the live one under its id.
TEST_F(TaskMgrLoadTest, ATaskLoadTakesOnlyTheBasicsTheKeeperHolds) {
    StoredBasics();
    ASSERT_EQ(Load(0), S_OK);
    WaitLoaded();
    ASSERT_FALSE(m_callback->tasks.empty());
    os::ComPtr<ITask> task = m_callback->tasks[0];
    m_callback->tasks.clear();
    CFakeTaskManager otherManager;
    os::ComPtr<CTaskBasic> foreign;
    ASSERT_EQ(CTaskBasic::Create(&otherManager, &foreign), S_OK);
    foreign->SetTaskId(os::ImplementationOf<CTaskBasic>(m_basics[0])->GetTaskId());
    struct Case {
        const char* what;
        ITaskBasic* element;
    } cases[] = {
        {"a basic from before the restart", m_stale[0].Get()},
        {"another manager's basic under a live id", foreign.Get()},
        {"a task object", reinterpret_cast<ITaskBasic*>(static_cast<os::IUnknown*>(task.Get()))},
        {"null", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_callback->log.clear();
        ITaskBasic* basics[] = {m_basics[1], c.element};
        EXPECT_EQ(m_taskMgr->LoadTaskAsync(basics, 2, 1,
                                           static_cast<ILoadTaskCallback*>(m_callback.Get()), 7),
                  E_INVALIDARG);
        WaitIdle();
        EXPECT_TRUE(m_callback->log.empty());
    }
    int64_t id = -1;
    ASSERT_EQ(m_stale[0]->GetId(&id), S_OK);
    os::ComPtr<ITaskBasic> found;
    ASSERT_EQ(m_taskMgr->GetTaskFromId(static_cast<uint64_t>(id), found.Put()), S_OK);
    EXPECT_NE(found.Get(), m_stale[0].Get()) << "the stale basic took the live one's place";
    ExpectNoLoadLeft();
}

// A duplication takes only the loaded task object of a basic the keeper
// holds; another manager's task is refused and nothing is made.
TEST_F(TaskMgrLoadTest, ADuplicationTakesOnlyATaskOfTheKeeper) {
    StoredBasics();
    ASSERT_EQ(Load(1), S_OK);
    WaitLoaded();
    ASSERT_FALSE(m_callback->tasks.empty());
    os::ComPtr<ITask> live = m_callback->tasks[0];
    m_callback->tasks.clear();
    CFakeP2spTaskManager otherManager;
    os::ComPtr<CP2spTask> foreign =
        MakeP2spTask(&otherManager, u"http://host.example/other.bin", Folder());
    ASSERT_TRUE(foreign);
    const size_t known = m_kernel->GetTaskMgrObject()->GetKeeper().GetCount();
    os::ComPtr<ITask> copy;
    EXPECT_EQ(m_taskMgr->CreateDuplicatedTask(static_cast<ITask*>(foreign.Get()), copy.Put()),
              E_INVALIDARG);
    EXPECT_FALSE(copy);
    EXPECT_EQ(m_kernel->GetTaskMgrObject()->GetKeeper().GetCount(), known);
    EXPECT_EQ(m_taskMgr->CreateDuplicatedTask(live.Get(), copy.Put()), S_OK);
    EXPECT_TRUE(copy);
    UnloadP2spTask(foreign.Get());
}

// Loaded and created tasks that nobody holds any more, nor their extras,
// stand on neither in-use list: the keeper may unload them.
TEST_F(TaskMgrLoadTest, TasksNobodyHoldsLeaveTheInUseLists) {
    StoredBasics();
    ASSERT_EQ(Load(1), S_OK);
    WaitLoaded();
    ASSERT_EQ(m_callback->tasks.size(), 2u);
    m_callback->tasks.clear();
    os::ComPtr<ITask> created = NewP2sp(u"c.bin");
    ASSERT_EQ(created->Commit(), S_OK);
    WaitIdle();
    created = nullptr;
    for (int32_t kind : {1, 2}) {
        SCOPED_TRACE(kind);
        os::ComPtr<IEnumTask> inUse;
        ASSERT_EQ(m_taskMgr->EnumTask(kind, inUse.Put()), S_OK);
        ITaskBasic* basic = nullptr;
        uint32_t fetched = 0;
        EXPECT_EQ(inUse->Next(1, &basic, &fetched), kFewerElementsThanAsked);
        os::ComPtr<ITaskBasic>::Adopt(basic) = nullptr;
    }
    EXPECT_EQ(m_kernel->GetTaskMgrObject()->GetKeeper().GetReleasableCount(), 3u);
}

}  // namespace
}  // namespace ZkTorvane
