/*
 * Exercises CTaskMgr as a contained object over a fake owner, whose fields stand for the kernel's
 * state: whether it is ready, whether the engine is up, which window, executor and categories it
 * offers. The tests call the manager directly and read the outcome from its return codes, its
 * keeper, the owner's counters and the string logs of attached sinks. TaskMgrRefreshTest adds a
 * settable clock and one linked task entered in the keeper, so that refresh timing can be checked
 * by numbers. A test that lends the owner a local window, executor or category manager takes it
 * back at its end.
 */
#include "kernel/taskmgr/TaskMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "family/p2sp/P2spTaskInterfaces.h"
#include "family/p2sp/P2spTaskStatusDetail.h"
#include "foundation/KernelResults.h"
#include "foundation/command/CommandProcessor.h"
#include "foundation/command/MessageWindow.h"
#include "kernel/events/KernelTestSupport.h"
#include "kernel/taskmgr/TaskMgrTestSupport.h"
#include "kernel/tasks/TaskGroupStatistics.h"
#include "task/TaskCoreTestSupport.h"
#include "task/model/TaskBasicInterfaces.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"

namespace ZkTorvane {
namespace {

using testing::CFakeTaskMgrOwner;
using testing::CTaskEventLog;
using testing::CTaskStatusEventLog;

// The kernel's identity, whose counts the manager shares.
class COuter : public os::IUnknown {
public:
    using Interfaces = os::InterfaceMap<os::IUnknown>;

protected:
    // Protected, so a plain delete from outside does not compile and the object's life is left to
    // its reference count.
    ~COuter() = default;
};

// Answers only the three Task lists' interfaces.
class CTaskListsSink : public ITaskEvents, public ITaskEvents2, public ITaskEvents3 {
public:
    using Interfaces = os::InterfaceMap<ITaskEvents, ITaskEvents2, ITaskEvents3>;
    // No handler looks at its task, which is why the test can fire these events with a null one.
    HRESULT SavePathChanged(ITask*) override { return Log("SavePathChanged"); }
    HRESULT NameChanged(ITask*) override { return Log("NameChanged"); }
    HRESULT DescriptionChanged(ITask*) override { return Log("DescriptionChanged"); }
    HRESULT ExtraPropertyChanged(ITask*, uint32_t) override { return Log("ExtraPropertyChanged"); }
    HRESULT CacheLockLevelChanged(ITask*) override { return Log("CacheLockLevelChanged"); }
    HRESULT FileSafetyFlagChanged(ITask*) override { return Log("FileSafetyFlagChanged"); }
    HRESULT PreStarted(ITask*) override { return Log("PreStarted"); }
    HRESULT PreStopped(ITask*) override { return Log("PreStopped"); }
    HRESULT P2pUploadAllowed(ITask*) override { return Log("P2pUploadAllowed"); }
    // One log for all three interfaces, so a single comparison shows which events came and in what
    // order.
    std::vector<std::string> log;

protected:
    ~CTaskListsSink() = default;
    HRESULT Log(const char* event) {
        log.push_back(event);
        return S_OK;
    }
};

// Answers IUnknown alone, so no event list finds its own interface on it.
class CStranger : public os::IUnknown {
public:
    using Interfaces = os::InterfaceMap<os::IUnknown>;

protected:
    ~CStranger() = default;
};

class TaskMgrTest : public ::testing::Test {
protected:
    // The families make their tasks only with the engine loaded.
    void SetUp() override {
        ASSERT_TRUE(m_engine.Load());
        ASSERT_TRUE(m_engine.ResetInitialised());
    }

    zk::testing::EngineControl m_engine;
    os::ComPtr<COuter> m_outer = os::ComObject<COuter>::Create();
    CFakeTaskMgrOwner m_owner;
    // Built last and destroyed first: it is given the outer's and the owner's addresses, so both
    // must outlive it.
    os::ContainedObject<CTaskMgr> m_manager{m_outer.Get(), &m_owner};
};

TEST_F(TaskMgrTest, OneAttachEventJoinsEveryListTheSinkAnswers) {
    auto sink = os::ComObject<CTaskListsSink>::Create();
    // Reached through ITaskEvents only to get an IUnknown; the manager has to ask the sink for the
    // other two interfaces itself, which the counts below confirm.
    os::IUnknown* unknown = static_cast<ITaskEvents*>(sink.Get());
    EXPECT_EQ(m_manager.AttachEvent(unknown), S_OK);
    EXPECT_EQ(m_manager.AttachEvent(unknown), S_OK) << "a second attach adds nothing";
    CTaskMgrEventFirer& events = m_manager.GetEvents();
    EXPECT_EQ(events.List<ITaskEvents>().GetCount(), 1u);
    EXPECT_EQ(events.List<ITaskEvents2>().GetCount(), 1u);
    EXPECT_EQ(events.List<ITaskEvents3>().GetCount(), 1u);
    EXPECT_EQ(events.List<ITaskMgrEvents>().GetCount(), 0u);

    m_manager.FireTaskSavePathChanged(nullptr);
    m_manager.FireTaskPreStarted(nullptr);
    m_manager.FireP2pUploadAllowed(nullptr);
    EXPECT_EQ(sink->log,
              (std::vector<std::string>{"SavePathChanged", "PreStarted", "P2pUploadAllowed"}));

    // Detached through another of its interfaces, from all three lists.
    EXPECT_EQ(m_manager.DetachEvent(static_cast<ITaskEvents3*>(sink.Get())), S_OK);
    EXPECT_EQ(events.List<ITaskEvents2>().GetCount(), 0u);
    // The sink is on no list by now, yet the answer is S_OK. The result tells whether the sink
    // answers some list's interface, not whether an entry was removed; CStranger in the next test
    // gets kNoEventListTookListener instead.
    EXPECT_EQ(m_manager.DetachEvent(unknown), S_OK) << "answering an interface is enough";
}

TEST_F(TaskMgrTest, AttachAndDetachRefuseNullAndSinksNoListTakes) {
    auto stranger = os::ComObject<CStranger>::Create();
    EXPECT_EQ(m_manager.AttachEvent(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_manager.DetachEvent(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_manager.AttachEvent(stranger.Get()), kNoEventListTookListener);
    EXPECT_EQ(m_manager.DetachEvent(stranger.Get()), kNoEventListTookListener);
}

// Both sinks join through ITaskMgrEvents, but only one logs the number. The fired 3 arrives
// unchanged as "StatusChanged 3", and the single entry in each log shows that neither sink hears
// the change twice.
TEST_F(TaskMgrTest, StatusListenerHearsThePreviousStatus) {
    auto plain = os::ComObject<CTaskEventLog>::Create();
    auto status = os::ComObject<CTaskStatusEventLog>::Create();
    ASSERT_EQ(m_manager.AttachEvent(static_cast<ITaskMgrEvents*>(plain.Get())), S_OK);
    ASSERT_EQ(m_manager.AttachEvent(static_cast<ITaskMgrEvents*>(status.Get())), S_OK);
    m_manager.FireTaskBasicStatusChanged(nullptr, 3);
    EXPECT_EQ(plain->log, (std::vector<std::string>{"StatusChanged"}));
    EXPECT_EQ(status->log, (std::vector<std::string>{"StatusChanged 3"}));
}

// Each case spoils one argument and must get E_INVALIDARG. The checks after the loop add that a
// refusal has no side effect: no event, no task in the keeper, no out pointer written.
TEST_F(TaskMgrTest, CreationRefusesBadArguments) {
    IP2spTask* p2sp = nullptr;
    IBtTask* bt = nullptr;
    IEmuleTask* emule = nullptr;
    // Stands in for an out pointer that does not point to null.
    int placeholder = 0;
    auto* usedP2sp = reinterpret_cast<IP2spTask*>(&placeholder);
    // Only their being non-null matters. The calls must be refused before anything is read through
    // these pointers, since an int lies behind them and not an interface.
    auto* info = reinterpret_cast<IBtSeedFileInfo*>(&placeholder);
    auto* btResult = reinterpret_cast<IBtTaskImporterResult*>(&placeholder);
    const uint32_t indexes[] = {0};
    struct Case {
        const char* what;
        // Called in the loop below, after the log is attached, so whatever a call fires is seen.
        std::function<HRESULT()> create;
    } cases[] = {
        {"P2SP without URL",
         [&] { return m_manager.CreateP2spTask(nullptr, nullptr, u"/d/", u"n", u"", &p2sp); }},
        {"P2SP with an empty URL",
         [&] { return m_manager.CreateP2spTask(u"", nullptr, u"/d/", u"n", u"", &p2sp); }},
        {"P2SP without folder",
         [&] {
             return m_manager.CreateP2spTask(u"http://a/b", nullptr, nullptr, u"n", u"", &p2sp);
         }},
        {"P2SP without description",
         [&] {
             return m_manager.CreateP2spTaskEx(u"http://a/b", nullptr, u"/d/", u"n", nullptr, 936,
                                               936, &p2sp);
         }},
        {"P2SP out pointer not null",
         [&] {
             return m_manager.CreateP2spTask(u"http://a/b", nullptr, u"/d/", u"n", u"", &usedP2sp);
         }},
        {"P2SP null out pointer",
         [&] {
             return m_manager.CreateP2spTask(u"http://a/b", nullptr, u"/d/", u"n", u"", nullptr);
         }},
        {"pre-download with an empty URL",
         [&] { return m_manager.CreatePreDownloadP2spTask(u"", nullptr, &p2sp); }},
        {"imported P2SP without result",
         [&] { return m_manager.CreateImportedP2spTask(nullptr, &p2sp); }},
        {"BitTorrent without seed file",
         [&] {
             return m_manager.CreateBtTask(nullptr, info, u"/d/", nullptr, indexes, 1, nullptr, 0,
                                           &bt);
         }},
        {"BitTorrent without information",
         [&] {
             return m_manager.CreateBtTask(u"/t.torrent", nullptr, u"/d/", nullptr, indexes, 1,
                                           nullptr, 0, &bt);
         }},
        {"BitTorrent without index array",
         [&] {
             return m_manager.CreateBtTask(u"/t.torrent", info, u"/d/", nullptr, nullptr, 0,
                                           nullptr, 0, &bt);
         }},
        {"imported BitTorrent with no index",
         [&] {
             return m_manager.CreateImportedBtTask(btResult, info, indexes, 0, nullptr, 0, &bt);
         }},
        {"eD2k without link",
         [&] { return m_manager.CreateEmuleTask(nullptr, nullptr, u"/d/", u"n", u"", &emule); }},
        {"eD2k without name",
         [&] {
             return m_manager.CreateEmuleTask(
                 u"ed2k://|file|a|1|0123456789ABCDEF0123456789ABCDEF|/", nullptr, u"/d/", nullptr,
                 u"", &emule);
         }},
        {"imported eD2k without result",
         [&] { return m_manager.CreateImportedEmuleTask(nullptr, &emule); }},
        {"duplicate of no task",
         [&] {
             ITask* copy = nullptr;
             return m_manager.CreateDuplicatedTask(nullptr, &copy);
         }},
    };
    auto log = os::ComObject<CTaskEventLog>::Create();
    ASSERT_EQ(m_manager.AttachEvent(static_cast<ITaskMgrEvents*>(log.Get())), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.create(), E_INVALIDARG);
    }
    EXPECT_TRUE(log->log.empty());
    EXPECT_EQ(m_manager.GetKeeper().GetCount(), 0u);
    // The cases share these out pointers. One left non-null would make the later cases of its
    // family fail for that reason and hide the fault they are meant to show.
    EXPECT_FALSE(p2sp || bt || emule);
}

TEST_F(TaskMgrTest, CreationBeforeTheKernelIsReadyAnswersNotReadyAndFiresNothing) {
    auto log = os::ComObject<CTaskEventLog>::Create();
    ASSERT_EQ(m_manager.AttachEvent(static_cast<ITaskMgrEvents*>(log.Get())), S_OK);
    // The arguments below are valid, so the owner's state is the sole ground for refusal, and the
    // answer must differ from E_INVALIDARG.
    m_owner.ready = false;
    IP2spTask* task = nullptr;
    EXPECT_EQ(
        m_manager.CreateP2spTask(u"http://a.example/f.zip", nullptr, u"/d/", u"f.zip", u"", &task),
        kKernelNotReady);
    EXPECT_EQ(task, nullptr);
    EXPECT_TRUE(log->log.empty());
    EXPECT_EQ(m_manager.GetKeeper().GetCount(), 0u);
}

TEST_F(TaskMgrTest, CreatedTaskIsRegisteredAnnouncedAndFoundById) {
    auto log = os::ComObject<CTaskEventLog>::Create();
    ASSERT_EQ(m_manager.AttachEvent(static_cast<ITaskMgrEvents*>(log.Get())), S_OK);
    os::ComPtr<IP2spTask> task;
    ASSERT_EQ(m_manager.CreateP2spTask(u"http://a.example/f.zip", nullptr, u"/d/", u"f.zip", u"",
                                       task.Put()),
              S_OK);
    // The order matters: the basic is announced as initialised before the task is announced as
    // created.
    EXPECT_EQ(log->log, (std::vector<std::string>{"BasicInitialized", "TaskCreated"}));

    ASSERT_EQ(m_manager.GetKeeper().GetCount(), 1u);
    const int64_t id = m_manager.GetKeeper().CopyAll()[0]->GetTaskId();
    // Dropping the low 26 bits must leave 1, so the first id lies from 67108864 to 134217727. The
    // test does not fix the low bits.
    EXPECT_EQ(static_cast<uint64_t>(id) >> 26, 1u) << "the first id of a fresh manager";
    os::ComPtr<ITaskBasic> found;
    EXPECT_EQ(m_manager.GetTaskFromId(static_cast<uint64_t>(id), found.Put()), S_OK);
    EXPECT_TRUE(found);

    struct Case {
        const char* what;
        uint64_t id;
    } unknown[] = {{"an id nobody has", static_cast<uint64_t>(id) + 1}, {"-1", ~uint64_t{0}}};
    for (const Case& c : unknown) {
        SCOPED_TRACE(c.what);
        os::ComPtr<ITaskBasic> none;
        EXPECT_EQ(m_manager.GetTaskFromId(c.id, none.Put()), E_FAIL);
        EXPECT_FALSE(none);
    }
    EXPECT_EQ(m_manager.GetTaskFromId(static_cast<uint64_t>(id), nullptr), E_INVALIDARG);
}

TEST_F(TaskMgrTest, EnumTaskKinds) {
    for (int32_t kind : {3, -1}) {
        SCOPED_TRACE(kind);
        os::ComPtr<IEnumTask> none;
        EXPECT_EQ(m_manager.EnumTask(kind, none.Put()), E_INVALIDARG);
    }
    os::ComPtr<IEnumTask> empty;
    ASSERT_EQ(m_manager.EnumTask(0, empty.Put()), S_OK);
    ITaskBasic* basics[1] = {};
    // Starts at 7 so that the 0 expected below proves Next writes the count even when it has
    // nothing to hand out.
    uint32_t fetched = 7;
    EXPECT_EQ(empty->Next(1, basics, &fetched), kFewerElementsThanAsked);
    EXPECT_EQ(fetched, 0u);

    os::ComPtr<IP2spTask> task;
    ASSERT_EQ(m_manager.CreateP2spTask(u"http://a.example/f.zip", nullptr, u"/d/", u"f.zip", u"",
                                       task.Put()),
              S_OK);
    os::ComPtr<IEnumTask> all;
    ASSERT_EQ(m_manager.EnumTask(0, all.Put()), S_OK);
    EXPECT_EQ(all->Next(1, basics, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    // Next handed out a counted reference in a raw array. Adopt takes it over without adding one,
    // and the assignment releases it.
    os::ComPtr<ITaskBasic>::Adopt(basics[0]) = nullptr;
}

class TaskMgrRefreshTest : public TaskMgrTest {
protected:
    void SetUp() override {
        TaskMgrTest::SetUp();
        m_task = MakeLinkedTask(&m_tasksManager, &m_log);
        // Uncommitted, so in use: the pass refreshes it.
        m_manager.GetKeeper().Enter(m_task.basic.Get());
    }
    // The manager sits in the base fixture and so outlives this class's members. The keeper must
    // let go of the task here, while the fake manager and the log that the task was made with
    // still exist.
    void TearDown() override { m_manager.GetKeeper().Clear(); }
    int Refreshes() const {
        return static_cast<int>(
            std::count(m_log.begin(), m_log.end(), "RefreshTaskDetailStatus 0") +
            std::count(m_log.begin(), m_log.end(), "RefreshTaskDetailStatus 1"));
    }

    // Far enough from 0 for a manager whose last-pass ticks start at 0: the first pass is past its
    // period at once, and a full pass, due after 30000 ms, is due with the first tick.
    zk::testing::FakeClock m_clock{1000000};
    CFakeTaskManager m_tasksManager;
    std::vector<std::string> m_log;
    LinkedTask m_task;
};

// The period moves one step per pass. Data 20000 ms old is stale even against the longest period,
// 10 * 1000 ms, so 8 of the 12 passes raise it from 2 to 10 and 4 leave it there. Data stamped now
// brings it back down in 8 passes, and again 4 change nothing.
TEST_F(TaskMgrRefreshTest, PeriodFollowsTheFreshnessOfTheEngineDataWithinItsBounds) {
    EXPECT_EQ(m_manager.GetRefreshPeriod(), 2u);
    for (int pass = 0; pass < 12; ++pass) {
        m_task.task->refreshTick = m_clock.Now() - 20000;
        m_manager.RefreshTasks(1);
    }
    EXPECT_EQ(m_manager.GetRefreshPeriod(), 10u) << "stale data: up to 10 and no further";
    for (int pass = 0; pass < 12; ++pass) {
        m_task.task->refreshTick = m_clock.Now();
        m_manager.RefreshTasks(1);
    }
    EXPECT_EQ(m_manager.GetRefreshPeriod(), 2u) << "fresh data: down to 2 and no further";
    // Both loops ran in full, 12 + 12 passes, and each pass refreshes the statistics once.
    EXPECT_EQ(m_owner.statisticsRefreshes, 24);
}

TEST_F(TaskMgrRefreshTest, PassCloserThanThePeriodDoesNothingUnlessFull) {
    m_manager.RefreshTasks(0);
    EXPECT_EQ(Refreshes(), 1);
    // 400 / 500 is 0 whole units, below the period of 2, so the next pass returns before it
    // touches a task or the statistics.
    m_clock.Advance(400);
    m_manager.RefreshTasks(0);
    EXPECT_EQ(Refreshes(), 1);
    EXPECT_EQ(m_owner.statisticsRefreshes, 1);
    m_manager.RefreshTasks(1);
    EXPECT_EQ(Refreshes(), 2);
    // The full pass at 1000400 became the last pass. At 1001400 the difference is 1000 ms, or 2
    // units, which is no longer below the period.
    m_clock.Advance(1000);
    m_manager.RefreshTasks(0);
    EXPECT_EQ(Refreshes(), 3) << "two periods of 500 ms have passed";
}

// The tick with the engine down returns before it records a full pass, so the full pass stays due.
// At the second tick only 500 ms have gone by, but since the last recorded full pass more than
// 30000 ms have, and the task is refreshed with 1 and not 0.
TEST_F(TaskMgrRefreshTest, AFullPassDueWhileTheEngineIsDownRunsWithTheFirstTickAfter) {
    m_owner.engineUp = false;
    m_manager.OnTimer();
    EXPECT_EQ(Refreshes(), 0);
    m_owner.engineUp = true;
    m_clock.Advance(500);
    m_manager.OnTimer();
    EXPECT_EQ(m_log.back(), "RefreshTaskDetailStatus 1");
    EXPECT_EQ(Refreshes(), 1);
}

TEST_F(TaskMgrRefreshTest, EngineRecoveryRecoversEachTaskInUse) {
    // A real engine task is made first, so that NoEngineTask after the recovery shows it was let
    // go rather than never there.
    int32_t engineTask = NoEngineTask;
    ASSERT_EQ(m_task.task->CreateEngineTask(&engineTask), S_OK);
    (void)m_task.basic->SetStatusBits(TS_Started);
    m_manager.OnEngineRecovered();
    EXPECT_EQ(m_task.task->GetEngineTask(), NoEngineTask) << "the lost engine task is let go";
    EXPECT_EQ(m_task.basic->GetStatusValue(), uint32_t{TS_StartWaiting})
        << "a started task lost with the engine waits to start again";
}

// A foreground task's start starts the engine's process thread a start-up
// held back; a background task's start leaves it as it is.
TEST_F(TaskMgrTest, AForegroundStartStartsTheEngineProcessThread) {
    os::ComPtr<IP2spTask> p2sp;
    ASSERT_EQ(m_manager.CreateP2spTask(u"http://a.example/f.zip", nullptr, u"/d/", u"f.zip", u"",
                                       p2sp.Put()),
              S_OK);
    os::ComPtr<ITask> task;
    ASSERT_EQ(p2sp.As(&task), S_OK);
    // The copied list dies with this statement. The raw pointer stays good only because the basic
    // is still held elsewhere.
    CTaskBasic* basic = m_manager.GetKeeper().CopyAll()[0].Get();
    for (bool background : {true, false}) {
        SCOPED_TRACE(background);
        // The second argument is the background flag, the one value that changes between the two
        // rounds; the counter is compared as a difference because it runs on from round to round.
        basic->SetLoadedFlags(false, background, false, false);
        const int before = m_owner.processThreadStarts;
        m_manager.FireTaskPreStarted(task.Get());
        EXPECT_EQ(m_owner.processThreadStarts - before, background ? 0 : 1);
    }
}

TEST_F(TaskMgrTest, DuplicateIsANewTaskAnnouncedAsACreation) {
    os::ComPtr<IP2spTask> p2sp;
    ASSERT_EQ(m_manager.CreateP2spTask(u"http://a.example/f.zip", nullptr, u"/d/", u"f.zip", u"",
                                       p2sp.Put()),
              S_OK);
    os::ComPtr<ITask> task;
    ASSERT_EQ(p2sp.As(&task), S_OK);
    auto log = os::ComObject<CTaskEventLog>::Create();
    ASSERT_EQ(m_manager.AttachEvent(static_cast<ITaskMgrEvents*>(log.Get())), S_OK);
    m_owner.ready = false;  // a duplicate does not wait for the kernel
    os::ComPtr<ITask> copy;
    ASSERT_EQ(m_manager.CreateDuplicatedTask(task.Get(), copy.Put()), S_OK);
    EXPECT_EQ(log->log, (std::vector<std::string>{"BasicInitialized", "TaskCreated"}));
    EXPECT_EQ(m_manager.GetKeeper().GetCount(), 2u);
    EXPECT_FALSE(os::IsSameObject(copy.Get(), task.Get()));
}

// The group figures read a task's extra without a counted reference: one would
// register the task with the keeper and, let go, put it on the releasable list
// on every pass.
TEST_F(TaskMgrTest, SummingATasksGroupsLeavesTheKeeperAsItWas) {
    os::ComPtr<IP2spTask> p2sp;
    ASSERT_EQ(m_manager.CreateP2spTask(u"http://a.example/f.zip", nullptr, u"/d/", u"f.zip", u"",
                                       p2sp.Put()),
              S_OK);
    CTaskBasic* basic = m_manager.GetKeeper().CopyAll()[0].Get();
    CTaskT* task = basic->GetTaskObject();
    os::ComPtr<ITaskStatusDetail> detail;
    ASSERT_EQ(task->GetStatusDetail(detail.Put()), S_OK);
    (void)static_cast<CP2spTaskStatusDetail*>(detail.Get())->SetDownloadSpeed(100);
    (void)basic->SetStatusBits(TS_Started);
    // Read after the set-up has taken its own references, so a change from here on can come only
    // from AddTaskToGroups.
    const uint32_t releasable = m_manager.GetKeeper().GetReleasableCount();

    TaskGroupSums sums{};
    AddTaskToGroups(basic, &sums);
    EXPECT_EQ(sums[6].download, 100u) << "the extra's flag was read";
    EXPECT_EQ(m_manager.GetKeeper().GetReleasableCount(), releasable);
    (void)basic->SetStatusBits(TS_StandBy);
}

// With the tick 1 ms ahead, now - tick is 0xFFFFFFFF, which is -1 when read as signed and so not
// over the limit. Read as unsigned it would be stale on each pass, and 12 passes would take the
// period to 10.
TEST_F(TaskMgrRefreshTest, DataStampedAfterThePassReadNowIsFresh) {
    for (int pass = 0; pass < 12; ++pass) {
        m_task.task->refreshTick = m_clock.Now() + 1;
        m_manager.RefreshTasks(1);
    }
    EXPECT_EQ(m_manager.GetRefreshPeriod(), 2u);
}

// Uninitialize must drop the timer's reference as well as stop it. The count is 0 after the stop
// and exactly 1 after the second start, so nothing is left over from the first.
TEST_F(TaskMgrTest, UninitializeStopsTheRefreshTimerForALaterStart) {
    CMessageWindow window(nullptr);
    ASSERT_TRUE(window.Create());
    m_owner.window = &window;
    m_manager.StartSchedulerTimer();
    ASSERT_TRUE(m_manager.GetTimer().IsRunning());
    m_manager.Uninitialize();
    EXPECT_FALSE(m_manager.GetTimer().IsRunning());
    EXPECT_EQ(m_manager.GetTimer().GetReferences(), 0u);
    m_manager.StartSchedulerTimer();
    EXPECT_EQ(m_manager.GetTimer().GetReferences(), 1u);
    m_manager.Uninitialize();
    m_owner.window = nullptr;
}

// The last unpin is what sends the pending file deletion to the executor, and this one refuses it.
// UnpinTask answers 0 even so, while the count read back is 1: a caller cannot take the 0 as proof
// that the pin is gone.
TEST_F(TaskMgrTest, LastUnpinWhoseDeletionIsRefusedKeepsThePin) {
    CCommandProcessor stopped(nullptr);  // never started: it refuses every command
    m_owner.executor = &stopped;
    CFakeTaskManager tasks;
    os::ComPtr<CTaskBasic> basic;
    ASSERT_EQ(CTaskBasic::Create(&tasks, &basic), S_OK);
    EXPECT_EQ(m_manager.PinTask(basic.Get()), 1);
    ASSERT_TRUE(m_manager.SetPendingFileDeletion(basic.Get(), {}, 1));
    EXPECT_EQ(m_manager.UnpinTask(basic.Get()), 0);
    EXPECT_EQ(m_manager.GetPinCount(basic.Get()), 1);
    EXPECT_TRUE(m_manager.SetPendingFileDeletion(basic.Get(), {}, 1)) << "the entry stays";
    m_manager.Uninitialize();
    m_owner.executor = nullptr;
}

// A start-up row's basic is placed in its category before it is registered
// and announced; the end of the list tells the categories.
TEST_F(TaskMgrTest, AStartUpRowBecomesAPlacedRegisteredBasic) {
    std::vector<std::string> log;
    testing::CFakeCategoryMgr categories(m_outer.Get(), &log, S_OK);
    m_owner.categories = &categories;
    auto events = os::ComObject<CTaskEventLog>::Create();
    ASSERT_EQ(m_manager.AttachEvent(static_cast<ITaskMgrEvents*>(events.Get())), S_OK);
    events->log.clear();

    CLoadedTaskBasicRow row;
    row.taskId = 42;
    row.categoryId = 3;
    row.type = 2;
    row.status = 8;
    row.flags = CLoadedTaskBasicRow::kUserRead;
    // Asked before the load, so that the later EXPECT_TRUE shows the row itself made the id known.
    EXPECT_FALSE(m_manager.IsTaskKnown(42));
    os::ComPtr<os::IUnknown> made;
    ASSERT_EQ(m_manager.AddLoadedTaskBasic(row, made.Put()), S_OK);
    CTaskBasic* basic = os::ImplementationOf<CTaskBasic>(made.Get());
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(basic->GetStatusValue(), 8u);
    EXPECT_EQ(basic->IsUserRead(), S_OK);
    EXPECT_TRUE(m_manager.IsTaskKnown(42));
    EXPECT_EQ(m_manager.FindTask(42), basic);
    EXPECT_EQ(log, (std::vector<std::string>{"placed in 3"}));
    EXPECT_EQ(events->log, (std::vector<std::string>{"BasicInitialized"}));

    EXPECT_FALSE(m_manager.IsLoadedInitially());
    // A failed end of list must leave the flag unset and tell the categories nothing: their log
    // still ends with the placement. Only S_OK sets the flag and adds "tasks loaded".
    m_manager.OnLoadedInitially(E_FAIL);
    EXPECT_FALSE(m_manager.IsLoadedInitially()) << "a failed list is read again";
    EXPECT_EQ(log.back(), "placed in 3");
    m_manager.OnLoadedInitially(S_OK);
    EXPECT_TRUE(m_manager.IsLoadedInitially());
    EXPECT_EQ(log.back(), "tasks loaded");
    // The counter has to stand above an id taken from a row, here 42, or a new task could be given
    // an id already in use.
    EXPECT_GT(m_manager.GetTaskIdCounter(), 42u);
    m_owner.categories = nullptr;
}

}  // namespace
}  // namespace ZkTorvane
