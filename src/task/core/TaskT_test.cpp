/*
 * Exercises the shared task logic through a fake task that is linked to its basic, detail and
 * extra objects, with a recording manager and a controllable engine behind it. A test puts values
 * into the record or the fakes, calls one task method, then checks three places for the effect:
 * the record in memory, the engine's call counts and the logs of hooks, events, dispatches and
 * statements. Those logs are shared by the whole fixture, so exact comparisons depend on clearing
 * them after the setup steps. The later tests hold back the outcome of database writes and deliver
 * it by hand, to show how memory and the file on disk follow what storage really kept.
 */
#include "task/core/TaskT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "task/TaskCoreTestSupport.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

// Gives each test a fresh engine state, manager, log and linked task. The task starts out
// committed, named file.bin and saved under a temporary directory, so a test that needs an
// uncommitted or unnamed task has to undo that first.
class TaskTTest : public ::testing::Test {
protected:
    // The engine is loaded and reset before the task is made, and the logs are cleared last, so a
    // test sees only the entries it causes itself.
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        // The sink captures this fixture, so TearDown has to put the previous one back before
        // m_debug goes away.
        m_previousSink = os::SetDebugSink(
            [this](std::u16string_view text) { m_debug.emplace_back(text.begin(), text.end()); });
        m_task = MakeLinkedTask(&m_manager, &m_log);
        Record()->flags |= kTaskRecordCommitted;
        Record()->name = u"file.bin";
        Record()->savePath = m_dir.path() + u"/";
        m_manager.ClearLog();
        m_log.clear();
    }
    void TearDown() override {
        // An engine task holds its task; the keeper unloads only tasks without one.
        if (m_task.task) m_task.task->DestroyEngineTask();
        // The task is dropped while the debug sink is still installed, so text it writes on its
        // way out still lands in m_debug.
        m_task = LinkedTask();
        os::SetDebugSink(m_previousSink);
    }

    CTaskRecord* Record() { return m_task.task->GetTaskRecord(); }
    CFakeTask* Task() { return m_task.task; }
    // Creates and starts the engine task; the task is then Started.
    void Start() {
        // StartTask is called in StartPending, and the move to Started is made here by hand.
        // Clearing the three logs afterwards lets a test count from zero: a later stop_task count
        // of 1 means one stop since Start returned.
        m_task.basic->SetStatus(TS_StartPending);
        ASSERT_EQ(Task()->StartTask(nullptr), S_OK);
        ASSERT_NE(Task()->GetEngineTask(), NoEngineTask);
        m_task.basic->SetStatus(TS_Started);
        m_manager.ClearLog();
        m_log.clear();
        m_control.te_ctl_clear_log();
    }
    bool Logged(const std::string& entry) const {
        return std::find(m_log.begin(), m_log.end(), entry) != m_log.end();
    }

    // Members are destroyed in reverse order. m_task comes last because it was given pointers to
    // m_manager and m_log, which must outlive it.
    zk::testing::TempDir m_dir;
    zk::testing::EngineControl m_control;
    os::DebugSink m_previousSink;
    std::vector<std::u16string> m_debug;
    CFakeTaskManager m_manager;
    std::vector<std::string> m_log;
    LinkedTask m_task;
};

TEST_F(TaskTTest, StartTaskCreatesPreparesAndStartsTheEngineTask) {
    EXPECT_EQ(Task()->StartTask(nullptr), S_OK);
    const int32_t id = Task()->GetEngineTask();
    ASSERT_NE(id, NoEngineTask);
    EXPECT_TRUE(m_control.te_ctl_task_exists(id));
    EXPECT_EQ(m_control.te_ctl_call_count("start_task"), 1u);
    EXPECT_EQ(m_manager.events, std::vector<std::string>{"PreStarted"});
    // The whole list is compared, so the order is part of the contract: the option bits are set
    // before the engine task is created, sizes are reset and settings applied after that, and the
    // started hooks come last. A new hook call in StartTask has to be added here.
    EXPECT_EQ(m_log,
              (std::vector<std::string>{"extra SetOptionBit 0 0", "extra SetOptionBit 1 0",
                                        "extra SetOptionBit 2 0", "CreateEngineTask",
                                        "ResetTransferSizes", "extra ApplySettingsToEngine",
                                        "OnEngineTaskStarted", "extra OnEngineTaskStarted"}));

    // Started again while running: the engine answers -2 and the hooks still run.
    m_log.clear();
    // A nonzero value is planted so that the final check proves the repeated start puts it back to
    // 0.
    Task()->SetContinuability(2);
    EXPECT_EQ(Task()->StartTask(nullptr), S_OK);
    EXPECT_EQ(Task()->GetEngineTask(), id);
    EXPECT_FALSE(Logged("CreateEngineTask"));
    EXPECT_TRUE(Logged("OnEngineTaskStarted"));
    EXPECT_EQ(Task()->GetContinuability(), 0u);
}

TEST_F(TaskTTest, StatusDetailTakesTheRecordFiguresAndStartsEachRunAtZero) {
    // The detail gets figures left over from an earlier run, 700 and 70, which the start must
    // wipe. The record's totals, 600 and 1000, must come through instead.
    m_task.detail->SetReceiveSize(700, false);
    m_task.detail->SetSendSize(70);
    Record()->totalReceiveValidSize = 600;
    Record()->resourceSize = 1000;
    Record()->flags |= kTaskRecordFileCreated;
    Start();
    // Starts at 1 so that a getter that succeeds without writing its result cannot pass for one
    // that answers 0.
    uint64_t value = 1;
    ASSERT_EQ(m_task.detail->GetReceiveSize(&value), S_OK);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(m_task.detail->GetSendSize(&value), S_OK);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(m_task.detail->GetTotalReceiveValidSize(&value), S_OK);
    EXPECT_EQ(value, 600u);
    ASSERT_EQ(m_task.detail->GetResourceSize(&value), S_OK);
    EXPECT_EQ(value, 1000u);
    EXPECT_EQ(m_task.detail->IsFileCreated(), S_OK);

    // Clears the total that had just been taken from the record, and the detail must show the 0 as
    // well.
    Task()->ResetStatistics();
    ASSERT_EQ(m_task.detail->GetTotalReceiveValidSize(&value), S_OK);
    EXPECT_EQ(value, 0u);
}

TEST_F(TaskTTest, CurrentSpeedsAreTheStatusDetailsAndZeroWithoutOne) {
    // This speed does not fit a signed 32-bit integer, so it would come back changed if it passed
    // through one and were then widened.
    m_task.detail->SetDownloadSpeed(0xFFFFFFF0);
    m_task.detail->SetUploadSpeed(40);
    EXPECT_EQ(Task()->GetCurrentDownloadSpeed(), 0xFFFFFFF0u);
    EXPECT_EQ(Task()->GetCurrentUploadSpeed(), 40u);
    Task()->SetStatusDetail(static_cast<ITaskStatusDetail*>(nullptr), nullptr);
    EXPECT_EQ(Task()->GetCurrentDownloadSpeed(), 0u);
    EXPECT_EQ(Task()->GetCurrentUploadSpeed(), 0u);
    m_task.detail = nullptr;
}

TEST_F(TaskTTest, StatusDetailHeldByAScriptForgetsTheTaskThatWentAway) {
    // The extra reference keeps the detail alive after its task is unloaded, as an outside holder
    // would. GetTask must then answer an error and leave the out pointer null.
    os::ComPtr<ITaskStatusDetail> script(static_cast<ITaskStatusDetail*>(m_task.detail));
    m_task.Unload();
    // TearDown tests this pointer before it calls DestroyEngineTask, so it must not keep pointing
    // at the unloaded task.
    m_task.task = nullptr;
    ITask* owner = nullptr;
    EXPECT_EQ(script->GetTask(&owner), kTaskObjectNotLoaded);
    EXPECT_EQ(owner, nullptr);
}

TEST_F(TaskTTest, EngineTaskHoldsTheTaskAndItsExtraUntilDestroyed) {
    // Counts are taken as a baseline and compared by difference, since the links made in SetUp
    // already hold references of their own.
    const uint32_t taskCount = RefCount(static_cast<ITask*>(Task()));
    const uint32_t extraCount = RefCount(static_cast<ITaskExtra*>(m_task.extra));
    Start();
    EXPECT_EQ(RefCount(static_cast<ITask*>(Task())), taskCount + 1);
    EXPECT_EQ(RefCount(static_cast<ITaskExtra*>(m_task.extra)), extraCount + 1);

    const int32_t id = Task()->GetEngineTask();
    // A nonzero start tick means the downloading clock is running. Destroying the engine task must
    // stop it, which shows as a tick of 0, and the manager must receive one flow.
    Record()->downloadingStartTick = 1;
    Task()->DestroyEngineTask();
    EXPECT_EQ(Task()->GetEngineTask(), NoEngineTask);
    EXPECT_FALSE(m_control.te_ctl_task_exists(id));
    EXPECT_EQ(Record()->downloadingStartTick, 0u);
    EXPECT_EQ(m_manager.flowsAdded, 1);
    // Destroying the engine task of an ordinary task keeps its data files; the forbidden task in
    // the next test is the case that deletes them.
    EXPECT_FALSE(Logged("DeleteDataFiles"));
    EXPECT_EQ(RefCount(static_cast<ITask*>(Task())), taskCount);
    EXPECT_EQ(RefCount(static_cast<ITaskExtra*>(m_task.extra)), extraCount);
}

TEST_F(TaskTTest, ForbiddenTaskDeletesItsDataWithTheEngineTaskAndFailsToStart) {
    Start();
    const int32_t id = Task()->GetEngineTask();
    // The flag is set while the engine task is already running, so the second StartTask has to
    // take that task down as well as refuse to start.
    m_task.extra->record.flagWord |= kExtraRecordForbidden;
    EXPECT_EQ(Task()->StartTask(nullptr), E_FAIL);
    EXPECT_FALSE(m_control.te_ctl_task_exists(id));
    EXPECT_EQ(m_control.te_ctl_call_count("stop_task"), 1u);
    EXPECT_TRUE(Logged("DeleteDataFiles"));
    EXPECT_EQ(m_task.extra->record.failureErrorCode, kFailureForbidden);
    EXPECT_EQ(m_task.basic->GetStatusValue(), TS_Failed);
}

TEST_F(TaskTTest, StopEngineTaskKeepsTheIdAndAcceptsAnAlreadyStoppedTask) {
    // With no engine task yet, stopping succeeds without reaching the engine.
    EXPECT_EQ(Task()->StopEngineTask(), S_OK);
    EXPECT_EQ(m_control.te_ctl_call_count("stop_task"), 0u);

    Start();
    const int32_t id = Task()->GetEngineTask();
    EXPECT_EQ(Task()->StopEngineTask(), S_OK);
    EXPECT_EQ(Task()->StopEngineTask(), S_OK);  // the engine answers -3
    // Both calls reach the engine, because the id is kept after a stop. The second answer, -3, is
    // turned into success but still leaves a debug line.
    EXPECT_EQ(m_control.te_ctl_call_count("stop_task"), 2u);
    EXPECT_EQ(Task()->GetEngineTask(), id);
    const std::string digits = std::to_string(id);
    // The expected text is built from the live id. Its digits are plain ASCII, so copying them
    // char by char into UTF-16 is enough.
    const std::u16string line = u"PendingTrack : StopTask(" +
                                std::u16string(digits.begin(), digits.end()) + u"), lResult = -3";
    EXPECT_NE(std::find(m_debug.begin(), m_debug.end(), line), m_debug.end());
    EXPECT_TRUE(Logged("extra OnEngineTaskStopped"));
}

TEST_F(TaskTTest, ReturnToStartWaitingStopsTheEngineTask) {
    Start();
    EXPECT_EQ(m_task.basic->ReturnToStartWaiting(), 1);
    EXPECT_EQ(m_task.basic->GetStatusValue(), TS_StartWaiting);
    EXPECT_EQ(m_control.te_ctl_call_count("stop_task"), 1u);
    // Waiting again does not mean the engine task is gone: it is stopped and kept, and this state
    // can be asked for.
    EXPECT_TRUE(m_task.basic->IsStartWaitingWithEngineTask());
    // Already waiting: nothing more.
    EXPECT_EQ(m_task.basic->ReturnToStartWaiting(), 1);
    EXPECT_EQ(m_control.te_ctl_call_count("stop_task"), 1u);
}

// Each row gives the status at the time of the crash, whether the task is a background one, the
// status after recovery and the operations the manager must have seen. A pending start normally
// goes back to waiting, but for a background task it ends as Stopped and the operation is
// reported.
TEST_F(TaskTTest, RecoveryAfterAnEngineCrashWalksTheStatusChainAndRestarts) {
    struct Case {
        uint32_t status;
        bool background;
        uint32_t after;
        std::vector<std::string> operations;
    } cases[] = {
        {TS_StartPending, false, TS_StartWaiting, {}},
        {TS_StartPending, true, TS_Stopped, {"Start 0 -12"}},
        {TS_Started, false, TS_StartWaiting, {}},
        {TS_StopPending, false, TS_Stopped, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.background ? " background" : ""));
        Start();
        const int32_t id = Task()->GetEngineTask();
        // Start leaves the task in Started, so the status of the row is forced in afterwards. The
        // previous row's engine task was removed by recovery, which lets Start create a new one
        // each time round.
        m_task.basic->SetStatusBits(c.status);
        m_task.basic->SetLoadedFlags(false, c.background, false, false);
        m_task.basic->RecoverTask();
        EXPECT_EQ(m_task.basic->GetStatusValue(), c.after);
        EXPECT_EQ(Task()->GetEngineTask(), NoEngineTask);
        EXPECT_FALSE(m_control.te_ctl_task_exists(id));
        EXPECT_EQ(m_manager.operations, c.operations);
        // The deleted hook of the extra runs twice for tasks that were starting or started, but
        // once for a task that was already stopping.
        const bool hooksAgain = c.status != TS_StopPending;
        EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "extra OnEngineTaskDeleted"),
                  hooksAgain ? 2 : 1);
    }
}

TEST_F(TaskTTest, EngineTaskCreatedAnewForgetsTheStatistics) {
    // The fake reports that the engine task was created anew, so the 500 bytes counted before no
    // longer describe its data and have to be forgotten.
    Task()->createResult = kEngineTaskCreatedAnew;
    Record()->totalReceiveSize = 500;
    EXPECT_EQ(Task()->EnsureEngineTask(nullptr), kEngineTaskCreatedAnew);
    EXPECT_EQ(Record()->totalReceiveSize, 0u);
    EXPECT_TRUE(Logged("extra ResetForRedownload"));
    EXPECT_TRUE(Logged("ResetTransferSizes"));
}

TEST_F(TaskTTest, FailedEngineTaskCreationIsAnsweredWithoutStarting) {
    // The result of the failed creation is handed back unchanged, and neither the size reset nor
    // the engine start may follow.
    Task()->createsEngineTask = false;
    Task()->createResult = kEngineTaskNotCreated;
    EXPECT_EQ(Task()->StartTask(nullptr), kEngineTaskNotCreated);
    EXPECT_EQ(m_control.te_ctl_call_count("start_task"), 0u);
    EXPECT_FALSE(Logged("ResetTransferSizes"));
}

TEST_F(TaskTTest, ANameThatIsNotOneFileNameGetsNoEngineTask) {
    // The names are put straight into the record, past the checks in SetName, so StartTask must
    // refuse them by itself. It has to do so before CreateEngineTask, and it records the reason in
    // the extra.
    for (const char16_t* name : {u"../../outside/p.bin", u"..", u"sub/p.bin"}) {
        SCOPED_TRACE(os::ToUtf8(name));
        Record()->name = name;
        m_log.clear();
        EXPECT_EQ(Task()->StartTask(nullptr), E_INVALIDARG);
        EXPECT_EQ(Task()->GetEngineTask(), NoEngineTask);
        EXPECT_FALSE(Logged("CreateEngineTask"));
        EXPECT_EQ(m_task.extra->record.failureErrorCode, kFailureUnsafeName);
    }
    // Not named yet: the engine names the file.
    Record()->name.clear();
    EXPECT_EQ(Task()->StartTask(nullptr), S_OK);
}

TEST_F(TaskTTest, CommitWritesTheRowsOnce) {
    // SetUp marks the task as committed, so the flag is cleared to make the first Commit do real
    // work. The second finds it set and succeeds with no further save or dispatch.
    Record()->flags &= ~kTaskRecordCommitted;
    EXPECT_EQ(Task()->Commit(), S_OK);
    EXPECT_EQ(Task()->Commit(), S_OK);
    EXPECT_EQ(Task()->IsCommited(), S_OK);
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "CreateSaveCommand"), 1);
    EXPECT_EQ(m_manager.dispatches, std::vector<uint32_t>{kTaskChangeCommit});
}

TEST_F(TaskTTest, CommitThatCannotBeSavedLeavesTheTaskUncommitted) {
    Record()->flags &= ~kTaskRecordCommitted;
    // The commit is announced before the save fails, so undoing it needs a second announcement.
    // The later Commit shows that a failed one can be tried again.
    Task()->saveResult = E_OUTOFMEMORY;
    m_manager.ClearLog();
    EXPECT_EQ(Task()->Commit(), E_OUTOFMEMORY);
    EXPECT_EQ(Task()->IsCommited(), S_FALSE);
    // The views heard the commit, and hear it undone.
    EXPECT_EQ(m_manager.dispatches, (std::vector<uint32_t>{kTaskChangeCommit, kTaskChangeCommit}));
    Task()->saveResult = S_OK;
    EXPECT_EQ(Task()->Commit(), S_OK);
    EXPECT_EQ(Task()->IsCommited(), S_OK);

    // An insert that ran and kept no rows undoes the commit, and the views hear it.
    m_manager.ClearLog();
    // Here Commit had already succeeded; the loss is reported afterwards. The task must become
    // uncommitted again, so that another Commit saves it anew.
    Task()->OnInsertNotKept();
    EXPECT_EQ(Task()->IsCommited(), S_FALSE);
    EXPECT_EQ(m_manager.dispatches, std::vector<uint32_t>{kTaskChangeCommit});
    EXPECT_EQ(Task()->Commit(), S_OK);
    EXPECT_EQ(Task()->IsCommited(), S_OK);
}

TEST_F(TaskTTest, CommitOfATemporaryTaskSavesNothingAndWithoutManagerFails) {
    Record()->flags &= ~kTaskRecordCommitted;
    // A task that is not persistent still counts as committed for the caller, but no save command
    // is built for it.
    m_task.extra->persistent = 0;
    EXPECT_EQ(Task()->Commit(), S_OK);
    EXPECT_FALSE(Logged("CreateSaveCommand"));

    Record()->flags &= ~kTaskRecordCommitted;
    Task()->SetTaskMgr(nullptr);
    EXPECT_EQ(Task()->Commit(), E_FAIL);
    // The manager is linked again so that TearDown takes the task apart with the same links as in
    // the other tests.
    Task()->SetTaskMgr(&m_manager);
}

// A name storage refuses to write stays out of memory and is not announced.
TEST_F(TaskTTest, SetNameDispatchesTheExtensionChange) {
    // The rows build on each other, starting from file.bin. Going to other.bin keeps the
    // extension, so only the name bit is sent; other.zip adds the extension bit; the same name
    // again answers S_FALSE and sends nothing.
    struct Case {
        const char16_t* name;
        HRESULT storage;
        HRESULT expected;
        std::vector<uint32_t> dispatches;
        const char16_t* after;
    } cases[] = {
        {u"other.bin", S_OK, S_OK, {kTaskChangeName}, u"other.bin"},
        {u"other.zip", S_OK, S_OK, {kTaskChangeName | kTaskChangeNameExtension}, u"other.zip"},
        {u"other.zip", S_OK, S_FALSE, {}, u"other.zip"},
        {u"refused.txt", E_FAIL, E_FAIL, {}, u"other.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.name));
        m_manager.ClearLog();
        m_manager.updateResult = c.storage;
        EXPECT_EQ(Task()->SetName(c.name), c.expected);
        m_manager.updateResult = S_OK;
        EXPECT_EQ(Record()->name, c.after);
        EXPECT_EQ(m_manager.dispatches, c.dispatches);
        // A row expects either one dispatch or none, and the numbers of statements and events must
        // match it.
        EXPECT_EQ(m_manager.statements.size(), c.dispatches.size());
        EXPECT_EQ(m_manager.events.size(), c.dispatches.size());
    }
    EXPECT_EQ(Task()->SetName(nullptr), E_INVALIDARG);
}

TEST_F(TaskTTest, SetNameRefusesWhatIsNotOnePathComponent) {
    // Both slash directions are refused, whatever the platform. An empty name is refused here too,
    // although StartTask accepts a record that has no name yet.
    for (const char16_t* name : {u"../..", u"..", u".", u"", u"sub/x.bin", u"sub\\x.bin"}) {
        SCOPED_TRACE(os::ToUtf8(name));
        m_manager.ClearLog();
        EXPECT_EQ(Task()->SetName(name), E_INVALIDARG);
        EXPECT_EQ(Record()->name, u"file.bin");
        EXPECT_TRUE(m_manager.statements.empty());
        EXPECT_TRUE(m_manager.events.empty());
        EXPECT_TRUE(m_manager.dispatches.empty());
    }
}

TEST_F(TaskTTest, RecordSettersAnswerWhetherTheValueChanged) {
    // The flag decides whether the size may go down. From 100, a plain update to 50 is ignored and
    // answers 0; with the flag set, the same update is taken and answers 1.
    Record()->totalReceiveValidSize = 100;
    EXPECT_EQ(Task()->UpdateReceiveValidSize(50, false), 0);
    EXPECT_EQ(Record()->totalReceiveValidSize, 100u);
    EXPECT_EQ(Task()->UpdateReceiveValidSize(50, true), 1);
    EXPECT_EQ(Task()->UpdateReceiveSize(0, false), 0);
    EXPECT_EQ(Task()->UpdateReceiveSize(0, true), 0);  // already 0

    // The path is stored with exactly one trailing slash, and the comparison is made on that form,
    // so two slashes at the end count as no change. An empty path stays empty and does not turn
    // into the root directory.
    EXPECT_EQ(Task()->UpdateSavePath(u"/data/films"), 1);
    EXPECT_EQ(Record()->savePath, u"/data/films/");
    EXPECT_EQ(Task()->UpdateSavePath(u"/data/films//"), 0);
    EXPECT_EQ(Task()->UpdateSavePath(u""), 1);
    EXPECT_EQ(Record()->savePath, u"");
}

TEST_F(TaskTTest, DownloadingClockSurvivesATickWrap) {
    // The tick goes from 0xFFFFF000 to 0x1000 across the wrap. Unsigned subtraction still gives
    // 0x2000, which is 8192 ms or 8 whole seconds, and with the 10 seconds already in the record
    // the period is 18.
    zk::testing::FakeClock clock(0xFFFFF000u);
    Record()->downloadingPeriod = 10;
    EXPECT_EQ(Task()->SetDownloadingStartTick(clock.Now()), 1);
    EXPECT_EQ(Task()->SetDownloadingStartTick(clock.Now() + 5), 0);  // already running
    clock.Advance(0x2000);                                           // 8192 ms, past the wrap
    EXPECT_EQ(Task()->GetDownloadingPeriod(), 18u);
    // Setting the tick to 0 stops the clock and adds the elapsed seconds to the record. A second
    // stop finds nothing running and answers 0, so time is not added twice.
    EXPECT_EQ(Task()->SetDownloadingStartTick(0), 1);
    EXPECT_EQ(Record()->downloadingPeriod, 18u);
    EXPECT_EQ(Task()->SetDownloadingStartTick(0), 0);
}

TEST_F(TaskTTest, SucceededTaskTakesItsSizeCompletionTimeAndStatus) {
    // Both received totals are taken from the resource size on success, even though nothing was
    // counted before.
    Record()->resourceSize = 4096;
    m_task.basic->SetStatusBits(TS_Started);
    Task()->OnSucceeded();
    EXPECT_EQ(Record()->totalReceiveSize, 4096u);
    EXPECT_EQ(Record()->totalReceiveValidSize, 4096u);
    EXPECT_NE(Record()->completionTime.GetValue(), 0u);
    EXPECT_EQ(m_task.basic->GetStatusValue(), TS_Succeeded);
    // The statements are compared in order, so a reordered or additional column write in
    // OnSucceeded shows up here.
    EXPECT_EQ(m_manager.statements, (std::vector<int>{68, 62, 66}));
    EXPECT_TRUE(Logged("extra RefreshChannelData 11"));
}

TEST_F(TaskTTest, BothHashesReceivedAllowUploadOnce) {
    // The answer is 1 whenever both flags are present, including the repeated call. The event is
    // tied to the moment the second flag arrives, so it is sent once.
    EXPECT_EQ(Task()->AddHashReceivedFlags(kHashCidReceived), 0);
    EXPECT_EQ(Task()->AddHashReceivedFlags(kHashGcidReceived), 1);
    EXPECT_EQ(Task()->AddHashReceivedFlags(kHashCidReceived), 1);
    EXPECT_EQ(m_manager.events, std::vector<std::string>{"P2pUploadAllowed"});
}

TEST_F(TaskTTest, TimesAnswerTheirSecondsAndBackgroundIsAllOnes) {
    uint64_t seconds = 1;
    ASSERT_EQ(Task()->GetRemovingToRecycleTime(&seconds), S_OK);
    EXPECT_EQ(seconds, 0u);
    // The stamp has 64 bits but the getter answers only a 40-bit part of it, so all ones read back
    // as 2^40 - 1, or 1099511627775.
    Record()->removingToRecycleTime = CChangeStamp(~uint64_t{0});
    ASSERT_EQ(Task()->GetRemovingToRecycleTime(&seconds), S_OK);
    EXPECT_EQ(seconds, (uint64_t{1} << 40) - 1);
    EXPECT_EQ(Task()->Reserved2(1, 2), E_FAIL);
}

TEST_F(TaskTTest, SecondHolderEntersTheKeeperAndTakesABasicReference) {
    const int registered = m_manager.registered;
    const uint32_t basicCount = RefCount(static_cast<ITaskBasic*>(m_task.basic.Get()));
    {
        ITask* held = nullptr;
        ASSERT_EQ(m_task.basic->GetTask(&held), S_OK);
        // GetTask hands over a reference that the caller owns. Adopt takes it without adding
        // another, which keeps the counts below exact.
        os::ComPtr<ITask> script = os::ComPtr<ITask>::Adopt(held);
        EXPECT_EQ(m_manager.registered, registered + 1);
        EXPECT_EQ(RefCount(static_cast<ITaskBasic*>(m_task.basic.Get())), basicCount + 1);
        // A task with an outside holder cannot be unloaded. Leaving this block releases the
        // holder, and the basic reference taken for it goes back too.
        EXPECT_EQ(Task()->CanUnload(), 0);
    }
    EXPECT_EQ(m_manager.released, 2);  // once at creation, once now
    EXPECT_EQ(RefCount(static_cast<ITaskBasic*>(m_task.basic.Get())), basicCount);
    EXPECT_EQ(Task()->CanUnload(), 1);
    Task()->SetCacheLockLevel(1);
    EXPECT_EQ(Task()->CanUnload(), 0);
}

TEST_F(TaskTTest, ListenerReferenceDuringTheFinalReleaseNeitherEntersTheKeeperNorDeletesTwice) {
    CFakeTask* task = Task();
    // This runs while the last reference is being released. The two holders push the count up and
    // back down again, which must not start a second deletion or register the task anew.
    task->onRefresh = [task] {
        // A listener holds the task for a moment while it goes away.
        os::ComPtr<ITask> listener(static_cast<ITask*>(task));
        os::ComPtr<ITask> second = listener;
    };
    const int registered = m_manager.registered;
    const uint32_t basicCount = RefCount(static_cast<ITaskBasic*>(m_task.basic.Get()));
    m_task.basic->SetTaskObject(nullptr);
    // The line above ended the task, so the fixture's pointer is cleared before TearDown can
    // follow it.
    m_task.task = nullptr;
    EXPECT_EQ(m_manager.registered, registered);
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "~CFakeTask"), 1);
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "RefreshTaskDetailStatus 1"), 1);
    // The task gave back its one basic reference and took none.
    EXPECT_EQ(RefCount(static_cast<ITaskBasic*>(m_task.basic.Get())), basicCount - 1);
}

TEST_F(TaskTTest, DuplicateIsANewRegisteredTaskWithTheSourceTexts) {
    Record()->description = u"notes";
    Record()->resourceSize = 99;
    // All ones shows that the whole stamp is copied, not just the part its getter answers.
    Record()->removingToRecycleTime = CChangeStamp(~uint64_t{0});
    const int registered = m_manager.registered;
    os::ComPtr<ITask> copy;
    ASSERT_EQ(Task()->Duplicate(&copy), S_OK);
    // The cast goes down in two steps, from the interface to the shared class and then to the
    // fake. It relies on the manager of this fixture creating fake tasks.
    CFakeTask* task = static_cast<CFakeTask*>(static_cast<CTaskT*>(copy.Get()));
    CTaskRecord* record = task->GetTaskRecord();
    EXPECT_EQ(record->name, u"file.bin");
    EXPECT_EQ(record->description, u"notes");
    EXPECT_EQ(record->resourceSize, 99u);
    EXPECT_EQ(record->removingToRecycleTime.GetValue(), ~uint64_t{0});
    // The source is committed but its copy is not: it has a new id and no saved rows yet.
    EXPECT_FALSE(record->IsCommitted());
    ASSERT_NE(task->GetTaskBasic(), nullptr);
    EXPECT_NE(task->GetTaskBasic()->GetTaskId(), m_task.basic->GetTaskId());
    EXPECT_NE(task->GetExtraCore(), nullptr);
    EXPECT_GT(m_manager.registered, registered);
    // Unloaded as the keeper does: the extra's task link first, then the task.
    os::ComPtr<CTaskBasic> basic(task->GetTaskBasic());
    task->GetExtraCore()->SetTask(nullptr);
    copy = nullptr;
    basic->SetTaskObject(nullptr);
}

}  // namespace
}  // namespace ZkTorvane

namespace ZkTorvane {
namespace {

TEST_F(TaskTTest, FamilySettersWriteTheirColumnOnlyOnAChangeOfAPersistentTask) {
    EXPECT_EQ(Task()->SaveDescription(u"about"), S_OK);
    EXPECT_EQ(Task()->SaveDescription(u"about"), S_FALSE);
    EXPECT_EQ(Task()->SaveFileSafetyFlag(2), S_OK);
    EXPECT_EQ(Task()->SaveOwnerProductId(0x80000005, true), S_OK);
    EXPECT_EQ(m_manager.statements, (std::vector<int>{59, 71, 82}));
    // The id and the background flag share one word. 0x80000005 with the flag set reads back as id
    // 5, with the flag answered by its own method.
    uint32_t id = 0;
    ASSERT_EQ(Task()->GetOwnerProductId(&id), S_OK);
    EXPECT_EQ(id, 5u) << "bit 31 is the background flag, not part of the id";
    EXPECT_EQ(Task()->IsOwnerBackground(), S_OK);

    m_task.extra->persistent = 0;
    m_manager.ClearLog();
    EXPECT_EQ(Task()->SaveDescription(u"other"), S_OK);
    EXPECT_EQ(Record()->description, u"other");
    EXPECT_TRUE(m_manager.statements.empty()) << "memory only";
}

// A write the file did not keep brings memory back to what the file holds once
// no other write of the column is under way; a later write that was kept stays.
TEST_F(TaskTTest, FamilySettersFollowTheFileWhenAWriteIsNotKept) {
    struct Case {
        const char* name;
        std::vector<bool> kept;  // the outcomes of writes "w0", "w1", ... in order
        const char16_t* memory;  // afterwards
        int announced;           // DescriptionChanged events afterwards
    } cases[] = {
        {"kept", {true}, u"w0", 0},
        {"lost", {false}, u"stored", 1},
        {"lost, then a later one kept", {false, true}, u"w1", 0},
        {"kept, then a later one lost", {true, false}, u"w0", 1},
        {"both lost", {false, false}, u"stored", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the record, this stands for the value the file holds, without
        // starting a write of its own.
        Record()->description = u"stored";
        m_manager.writesUnderWay.clear();
        for (size_t i = 0; i < c.kept.size(); ++i) {
            const std::u16string text = u"w" + std::u16string(1, char16_t(u'0' + i));
            ASSERT_EQ(Task()->SaveDescription(text), S_OK);
        }
        ASSERT_EQ(m_manager.writesUnderWay.size(), c.kept.size());
        // The setters have announced their own changes by now. Clearing them leaves only what the
        // outcomes cause, and those are then delivered oldest first.
        m_manager.ClearLog();
        for (size_t i = 0; i < c.kept.size(); ++i) {
            // Nothing moves while a later write is still under way.
            EXPECT_EQ(m_manager.Count("DescriptionChanged"), 0);
            m_manager.writesUnderWay[i](c.kept[i]);
        }
        // In the row with one kept and one lost write, w0 becomes the file's value, so losing w1
        // brings memory back to w0 with one event. When w0 is lost and w1 kept, memory already
        // holds w1 and nothing is announced.
        EXPECT_EQ(Record()->description, c.memory);
        EXPECT_EQ(m_manager.Count("DescriptionChanged"), c.announced);
        EXPECT_EQ(m_manager.dispatches, std::vector<uint32_t>(c.announced, kTaskChangeDescription));
    }

    m_manager.writesUnderWay.clear();
    ASSERT_EQ(Task()->SaveFileSafetyFlag(4), S_OK);
    ASSERT_EQ(Task()->SaveOwnerProductId(9, false), S_OK);
    // Taken after the first owner write and before the second. The first is kept and the second
    // lost, so this whole word, id and background flag together, must return.
    const uint32_t ownerWord = Record()->ownerWord;
    ASSERT_EQ(Task()->SaveOwnerProductId(10, true), S_OK);
    ASSERT_EQ(m_manager.writesUnderWay.size(), 3u);
    m_manager.ClearLog();
    // Writes are tracked by column: the lost safety flag goes back to 0 at once, although owner
    // writes are still waiting for their outcomes.
    m_manager.writesUnderWay[0](false);
    m_manager.writesUnderWay[1](true);
    m_manager.writesUnderWay[2](false);
    EXPECT_EQ(Record()->fileSafetyFlag, 0u);
    EXPECT_EQ(m_manager.events, std::vector<std::string>{"FileSafetyFlagChanged"});
    EXPECT_EQ(Record()->ownerWord, ownerWord);

    // An outcome that arrives after the task went away touches nothing.
    m_manager.writesUnderWay.clear();
    ASSERT_EQ(Task()->SaveDescription(u"late"), S_OK);
    // The callback is moved out first, so that it can still be called once the task has been
    // dropped.
    TaskWriteDone late = std::move(m_manager.writesUnderWay.front());
    m_task = LinkedTask();
    late(false);
}

// A name the file does not keep takes the file back only when renames alone
// moved it since the file's value: after another change of the name the file
// stays where it is. A name lost inside the submit takes the file back at once.
TEST_F(TaskTTest, ANameNotKeptTakesBackOnlyTheFileThatRenamesMoved) {
    struct Step {
        const char16_t* name;
        bool rename;  // else SetName, which moves no file
    };
    // In the third row the rename moves the file to b.bin and the name then changes to c.bin
    // without touching the disk. Both writes are lost, so the name returns to file.bin while the
    // file stays at b.bin.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<bool> kept;  // the outcomes, in order; none: heard inside the submit
        const char16_t* after;   // the task's name afterwards
        const char16_t* file;    // the file's name afterwards
    } cases[] = {
        {"renames, the last lost",
         {{u"b.bin", true}, {u"c.bin", true}},
         {true, false},
         u"b.bin",
         u"b.bin"},
        {"renames, both lost",
         {{u"b.bin", true}, {u"c.bin", true}},
         {false, false},
         u"file.bin",
         u"file.bin"},
        {"a rename, then another change, both lost",
         {{u"b.bin", true}, {u"c.bin", false}},
         {false, false},
         u"file.bin",
         u"b.bin"},
        {"a rename lost inside the submit", {{u"b.bin", true}}, {}, u"file.bin", u"file.bin"},
    };
    zk::testing::TempDir dir;
    Record()->savePath = dir.path() + u"/";
    m_task.basic->SetStatus(TS_Succeeded);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record()->name = u"file.bin";
        ASSERT_TRUE(os::WriteFile(dir.File(u"file.bin"), "data"));
        m_manager.writesUnderWay.clear();
        // The fake then reports the loss during the call itself, so no outcome is left waiting and
        // the expected list is empty. The rename still answers S_OK in that row.
        if (c.kept.empty()) m_manager.outcomeAtOnce = false;
        for (const Step& step : c.steps) {
            EXPECT_EQ(step.rename ? Task()->RenameFile(step.name) : Task()->SetName(step.name),
                      S_OK);
        }
        m_manager.outcomeAtOnce.reset();
        ASSERT_EQ(m_manager.writesUnderWay.size(), c.kept.size());
        for (size_t i = 0; i < c.kept.size(); ++i) m_manager.writesUnderWay[i](c.kept[i]);
        EXPECT_EQ(Record()->name, c.after);
        for (const char16_t* name : {u"file.bin", u"b.bin", u"c.bin"}) {
            SCOPED_TRACE(os::ToUtf8(name));
            // Checking all three names proves that exactly one file is left, so a copy left behind
            // under an old name fails too.
            EXPECT_EQ(os::FileExists(dir.File(name)), std::u16string(name) == c.file);
        }
        // Removes the file under its final name, so that the next row starts with file.bin alone.
        ASSERT_TRUE(os::DeleteFile(dir.File(c.file)));
    }
    m_manager.writesUnderWay.clear();
}

// An outcome heard inside the submit, or a write that could not be submitted
// (memory keeps what it held), leaves nothing under way: the next write that
// is not kept still brings memory back to the file.
TEST_F(TaskTTest, FamilySettersKeepFollowingTheFileAfterAnOutcomeInsideTheSubmit) {
    struct Case {
        const char* name;
        // No value means the outcome is held back for the test to deliver; true or false is the
        // outcome given inside the submit.
        std::optional<bool> outcomeAtOnce;
        HRESULT updateResult;
        // After the first write, and again once the second is not kept.
        const char16_t* memory;
    } cases[] = {
        {"lost inside the submit", false, S_OK, u"stored"},
        {"kept inside the submit", true, S_OK, u"first"},
        {"not submitted", std::nullopt, E_FAIL, u"stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record()->description = u"stored";
        m_manager.writesUnderWay.clear();
        m_manager.outcomeAtOnce = c.outcomeAtOnce;
        m_manager.updateResult = c.updateResult;
        // Only success or failure is compared, so the setter may answer with another code of the
        // same kind.
        EXPECT_EQ(SUCCEEDED(Task()->SaveDescription(u"first")), SUCCEEDED(c.updateResult));
        EXPECT_EQ(Record()->description, c.memory);
        m_manager.outcomeAtOnce.reset();
        m_manager.updateResult = S_OK;
        ASSERT_EQ(Task()->SaveDescription(u"second"), S_OK);
        // Exactly one write may be waiting. If the first were still counted as under way, losing
        // the second would not bring memory back.
        ASSERT_EQ(m_manager.writesUnderWay.size(), 1u);
        m_manager.writesUnderWay[0](false);
        // In the row kept inside the submit, first became the file's value, so losing second
        // returns to it. In the other two rows the file still holds stored.
        EXPECT_EQ(Record()->description, c.memory);
    }
}

}  // namespace
}  // namespace ZkTorvane
