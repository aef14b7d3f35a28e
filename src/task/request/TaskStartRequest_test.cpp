/*
 * Drives starts and loads through CTaskBasic and checks what the callback hears, which status
 * remains and what the engine was called for. A start is prepared at once and queued on the
 * storage executor; its load builds a fake task and extra through CLoadsDouble, and the follow-up
 * then polls until an onRefresh hook settles the status. Tests that need a task object from the
 * outset use MakeLinkedTask in place of the stored task. The doubles write to one shared log, so
 * its entries show the order of events across them.
 */
#include "task/request/TaskStartRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/DownloadInterface.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "storage/task/TaskStorageTestSupport.h"
#include "task/request/BtTaskStartRequest.h"
#include "task/request/BtTaskStartTarget.h"
#include "task/request/TaskLoadOperation.h"
#include "task/request/TaskRequestTestSupport.h"
#include "task/request/TaskStartFollowUpRequest.h"
#include "task/services/StartedTaskLimits.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

using ZkTorvane::testing::kTask;
using CStartCallback = CRecordingCallback<ITaskStartCallback>;
using CLoadCallback = CRecordingCallback<ITaskLoadCallback>;

// A BitTorrent-like task object: what the BitTorrent start asks of it.
class CBtTaskDouble : public CFakeTask, public IBtTaskStartTarget {
public:
    explicit CBtTaskDouble(std::vector<std::string>* log) : CFakeTask(log) {}
    void SetTemporaryFileState(uint32_t state) override { tempFileState = state; }
    uint32_t GetSeedFileCopyState() override { return seedCopyState; }
    bool AreSelectedFilesComplete() override { return filesComplete; }

    uint32_t tempFileState = 99;
    uint32_t seedCopyState = 2;
    bool filesComplete = false;
};

// The task manager's side of loading: fake task objects (BitTorrent ones for
// type 2) and extras; logs what it hears.
class CLoadsDouble final : public ITaskLoadFamily, public ITaskLoadReport {
public:
    explicit CLoadsDouble(std::vector<std::string>* log) : m_log(log) {}
    HRESULT CreateTaskForBasic(CTaskBasic* basic, CTaskT** ppTask) override {
        os::ComPtr<CFakeTask> task;
        if (basic->GetTypeValue() == kTaskTypeBt) {
            auto bt = os::ComObject<CBtTaskDouble>::Create(m_log);
            // Kept as a plain pointer for the tests to reach the BitTorrent side of the task. It
            // owns nothing and is good only while the task object lives.
            btTask = bt.Get();
            // Copied once, at creation. A test that reuses the loaded task must change the flag on
            // btTask, since a later change to the one in CLoadsDouble has no effect on it.
            bt->filesComplete = filesComplete;
            task = os::ComPtr<CFakeTask>(bt.Get());
        } else {
            task = os::ComObject<CFakeTask>::Create(m_log);
        }
        task->SetTaskMgr(basic->GetTaskMgr());
        task->SetTaskBasic(basic);
        // Links the task to its basic before returning. The local ComPtr gives up its reference at
        // the end and the out pointer carries none of its own, so the caller relies on the object
        // being held elsewhere.
        basic->SetTaskObject(task.Get());
        *ppTask = task.Get();
        return S_OK;
    }
    HRESULT CreateExtraForTask(CTaskT* task, ILoadedExtra** ppExtra) override {
        // This E_FAIL becomes the load's result, which is how a test makes a load fail after the
        // task object was already created.
        if (!makesExtras) return E_FAIL;
        // The map owns the extra and the caller gets a plain pointer. Creating an extra again for
        // the same task replaces the earlier one, which ends any pointer handed out for it.
        auto& extra = extras[task];
        extra = std::make_unique<Extra>();
        extra->core = os::ComObject<CFakeExtra>::Create(m_log);
        task->SetExtra(extra->core.Get());
        *ppExtra = extra.get();
        return S_OK;
    }
    ILoadedExtra* FindExtra(CTaskT* task) override {
        // Looks with count first, because indexing the map with an unknown task would insert an
        // empty entry.
        return extras.count(task) ? extras[task].get() : nullptr;
    }
    // This hook and the four after it discard what the load passes them, so no column handed to
    // the family reaches the fake task through here.
    void ReadBaseColumns(CTaskT*, CTaskRowReader&) override {}
    void ReadDetailColumns(CTaskT*, ILoadedExtra*, CTaskRowReader&, CSecretSealer&) override {}
    void ReadFileDownload(CTaskT*, uint32_t, bool, bool) override {}
    void ReadFileDetails(ILoadedExtra*, uint32_t, CTaskRowReader&) override {}
    void FinishFileDetails(CTaskT*, ILoadedExtra*) override {}

    // One object serves as the family for whichever type is asked; the difference between the
    // types is made in CreateTaskForBasic.
    ITaskLoadFamily* GetLoadFamily(uint32_t) override { return this; }
    void RegisterTask(CTaskBasic*) override { m_log->push_back("register"); }
    void OnTaskLoaded(CTaskBasic*) override { m_log->push_back("loaded"); }
    void OnTaskLoadFailed(CTaskBasic*, HRESULT) override { m_log->push_back("load failed"); }
    void OnNothingToLoad(HRESULT) override {}
    void OnLoadCompleted(HRESULT) override {}

    struct Extra final : ILoadedExtra {
        ITaskExtraCore* GetCore() override { return core.Get(); }
        void LoadChannelSizes(const std::array<uint64_t, kDownloadChannelCount>&) override {}
        void SetBlocks(std::vector<CLoadedBlock>) override {}
        bool SetProxyRecord(uint32_t, std::span<const uint8_t>) override { return true; }
        void MarkProxyColumnUnopened() override {}
        void LoadUserData(std::span<const uint8_t>) override {}
        os::ComPtr<CFakeExtra> core;
    };
    std::map<CTaskT*, std::unique_ptr<Extra>> extras;
    bool makesExtras = true;
    bool filesComplete = false;
    CBtTaskDouble* btTask = nullptr;

private:
    std::vector<std::string>* m_log;
};

// With the defaults a start goes ahead, since a limit of 5 is not less than or equal to 0 active
// tasks. Setting both to 2 holds it back, because reaching the limit is enough.
class CLimitsDouble final : public IStartedTaskLimits {
public:
    uint32_t GetStartedTaskLimit(uint32_t) override { return limit; }
    bool GetQueueActiveTaskCount(uint32_t queue, CTaskBasic*, uint32_t* pCount) override {
        // Records each question, so a test can tell both which queue was asked about and that a
        // forced start did not ask.
        queues.push_back(queue);
        *pCount = active;
        // True marks the count as usable. On false the start would skip the limit and go ahead.
        return true;
    }
    uint32_t limit = 5;
    uint32_t active = 0;
    std::vector<uint32_t> queues;
};

// A stored task 7 of the database, not loaded; every start goes through the
// real start commands.
class TaskStartRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        ASSERT_TRUE(m_storage.Init());
        // Points the stored task's save path into the temporary directory, with the closing slash
        // included.
        ASSERT_TRUE(ZkTorvane::testing::Exec(
            m_storage.db.db(),
            "UPDATE TaskBase SET SavePath='" + os::ToUtf8(m_dir.path()) + "/' WHERE TaskId=7"));
        ASSERT_EQ(CTaskBasic::Create(&m_manager, &m_basic), S_OK);
        m_basic->SetTaskId(kTask);
        m_basic->SetType(kTaskTypeP2sp);
        // Stopped is none of the statuses that Prepare answers or refuses, so by default a start
        // goes on to the limit check and the load.
        m_basic->SetStatusBits(TS_Stopped);
    }
    void TearDown() override {
        // The executor is shut down first, so that no queued command or follow-up works on the
        // task while its engine task is destroyed and the basic lets go of it. The count at the
        // end then fails a test that left an engine handle open.
        m_storage.host.executor().Shutdown();
        if (CTaskT* task = m_basic->GetTaskObject()) task->DestroyEngineTask();
        m_basic->SetTaskObject(nullptr);
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
    }
    // The return value is that of the preparation: S_OK when the start was queued, S_FALSE when it
    // ended at once, otherwise the refusal. The final outcome comes through m_callback with cookie
    // 5.
    HRESULT Start(bool force = false, int32_t engineTask = NoEngineTask) {
        return m_basic->QueueStart(force, static_cast<ITaskStartCallback*>(m_callback.Get()), 5,
                                   engineTask);
    }
    // Pumps until the callback heard something, ticking the follow-up.
    bool WaitCompleted() {
        // The fake clock moves one poll interval on each pass, since the follow-up would otherwise
        // not come due. The wait ends on the first recorded result, so a test that starts twice
        // must clear the results in between.
        return zk::testing::PumpUntil([&] {
            m_clock.Advance(CEngineRequest::kDefaultInterval);
            return !m_callback->results.empty();
        });
    }
    uint32_t Status() { return m_basic->GetStatusValue(); }

    zk::testing::FakeClock m_clock{1000};
    zk::testing::EngineControl m_control;
    zk::testing::TempDir m_dir;
    ZkTorvane::testing::TaskStorageFixture m_storage;
    // Declared ahead of the doubles that keep its address. In the same way m_manager follows the
    // storage, loads and limits it points to, and m_basic follows m_manager, so each is destroyed
    // before what it uses.
    std::vector<std::string> m_log;
    CLoadsDouble m_loads{&m_log};
    CLimitsDouble m_limits;
    CCommandTaskManager m_manager{TaskCommandServices{&m_storage.host.executor(), nullptr, &m_loads,
                                                      &m_storage.db.set.GetSealer(), &m_limits}};
    os::ComPtr<CTaskBasic> m_basic;
    os::ComPtr<CStartCallback> m_callback = os::ComObject<CStartCallback>::Create();
};

TEST_F(TaskStartRequestTest, LoadsTheStoredTaskStartsItAndTheFollowUpTellsTheEnd) {
    ASSERT_EQ(Start(), S_OK);
    EXPECT_EQ(Status(), TS_StartPending);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return m_basic->GetTaskObject() != nullptr; }));
    CFakeTask* task = static_cast<CFakeTask*>(m_basic->GetTaskObject());
    // The hook can be set only now, because the load is what creates the fake task. Until a later
    // poll refreshes the task, its status stays StartPending.
    task->onRefresh = [&] { m_basic->SetStatus(TS_Started); };
    ASSERT_TRUE(WaitCompleted());
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_callback->cookies, std::vector<uint32_t>{5});
    EXPECT_EQ(m_basic->GetLoadLevel(), 2u);
    EXPECT_NE(task->GetEngineTask(), NoEngineTask);
    EXPECT_EQ(m_control.te_ctl_call_count("start_task"), 1u);
    // The limit was asked once, and for the shared queue, because this basic has no category user
    // name.
    EXPECT_EQ(m_limits.queues, std::vector<uint32_t>{kStartQueueShared});
}

TEST_F(TaskStartRequestTest, ACancelledCallbackHearsNothingAndTheTaskStillStarts) {
    ASSERT_EQ(Start(), S_OK);
    // A queued storage command keeps running; only its callback is dropped.
    (void)m_storage.host.executor().CancelCommands(
        static_cast<ITaskStartCallback*>(m_callback.Get()));
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return m_basic->GetTaskObject() != nullptr; }));
    static_cast<CFakeTask*>(m_basic->GetTaskObject())->onRefresh = [&] {
        m_basic->SetStatus(TS_Started);
    };
    // WaitCompleted cannot be used, as the cancelled callback hears nothing. Waiting for an idle
    // executor as well lets the follow-up finish, so the empty result list below is not merely
    // read too early.
    ASSERT_TRUE(zk::testing::PumpUntil([&] {
        m_clock.Advance(CEngineRequest::kDefaultInterval);
        return Status() == TS_Started && !m_storage.host.executor().IsBusy();
    }));
    EXPECT_TRUE(m_callback->results.empty());
}

TEST_F(TaskStartRequestTest, StatusesThatNeedNoStartAnswerAtOnce) {
    struct Case {
        uint32_t status;
        HRESULT answer;
        // What the callback must hear. It is empty for StopPending because a refusal is only
        // returned to the caller, while the two S_FALSE rows answer through the callback.
        std::vector<HRESULT> told;
    } cases[] = {
        {TS_Succeeded, S_FALSE, {kTaskAlreadyComplete}},
        {TS_Started, S_FALSE, {S_OK}},
        {TS_StopPending, kTaskStoppingOrWaiting, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        m_callback->results.clear();
        m_basic->SetStatusBits(c.status);
        EXPECT_EQ(Start(), c.answer);
        EXPECT_EQ(m_callback->results, c.told);
        EXPECT_EQ(Status(), c.status) << "nothing changes";
    }
    EXPECT_EQ(m_basic->GetTaskObject(), nullptr) << "nothing was loaded";
}

TEST_F(TaskStartRequestTest, TheStartedTaskLimitHoldsBackOnlyAForegroundUnforcedStart) {
    m_limits.limit = 2;
    m_limits.active = 2;
    EXPECT_EQ(Start(), S_FALSE);
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kAlreadyStartWaiting});
    EXPECT_EQ(Status(), TS_StartWaiting);

    m_callback->results.clear();
    // The first start left the task in StartWaiting without an engine task, a status that may be
    // started again. Forcing skips the limit, although 2 of 2 are still active.
    ASSERT_EQ(Start(true), S_OK) << "forced";
    EXPECT_EQ(Status(), TS_StartPending);
    EXPECT_EQ(m_limits.queues.size(), 1u) << "a forced start does not ask";
}

TEST_F(TaskStartRequestTest, ATaskWhoseExtraCannotBeLoadedWaitsAndTheGivenEngineTaskGoes) {
    m_loads.makesExtras = false;
    const int32_t given = zk::testing::EngineControl::NewP2spTask(u"http://h/f", u"/d/", u"f", 936);
    // The start owns the given engine task until it passes it to StartTask. Here the load fails
    // first, so the command's destructor still holds the id and deletes it.
    ASSERT_EQ(Start(false, given), S_OK);
    ASSERT_TRUE(WaitCompleted());
    // The family's answer is the load's failure, which the manager hears too.
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_FAIL});
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "load failed"), m_log.end());
    EXPECT_EQ(Status(), TS_StartWaiting);
    // The callback is told before the command is destroyed, and the engine task is deleted only in
    // the destructor, so the check has to wait until the executor is idle.
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return !m_storage.host.executor().IsBusy(); }));
    EXPECT_EQ(m_control.te_ctl_task_exists(given), 0) << "never handed to the task";
}

TEST_F(TaskStartRequestTest, AStoredNameThatIsNotOneFileNameFailsTheStartAndTheRowTooSays) {
    ASSERT_TRUE(ZkTorvane::testing::Exec(m_storage.db.db(),
                                         "UPDATE TaskBase SET Name='../x' WHERE TaskId=7"));
    ASSERT_EQ(Start(), S_OK);
    // The row shows StartPending before the load has run. The load itself then succeeds and
    // StartTask refuses the name, so the task ends as Failed and not as StartWaiting, the status a
    // failed load leaves.
    EXPECT_EQ(m_manager.rows[kTask].status, int32_t(TS_StartPending)) << "written at once";
    ASSERT_TRUE(WaitCompleted());
    EXPECT_EQ(Status(), TS_Failed);
    EXPECT_EQ(m_manager.rows[kTask].status, int32_t(TS_Failed)) << "not left StartPending";
    EXPECT_EQ(m_control.te_ctl_call_count("create_new_task_u"), 0u);
}

TEST_F(TaskStartRequestTest, AFailedLoadReachesTheCallbackAndLeavesTheTaskWaiting) {
    // Without the table the load of the P2SP part fails. The exact code belongs to the storage
    // layer, so the test asks only for a single failing result.
    ASSERT_TRUE(ZkTorvane::testing::Exec(m_storage.db.db(), "DROP TABLE P2spTask"));
    ASSERT_EQ(Start(), S_OK);
    ASSERT_TRUE(WaitCompleted());
    ASSERT_EQ(m_callback->results.size(), 1u);
    EXPECT_TRUE(FAILED(m_callback->results[0]));
    EXPECT_EQ(Status(), TS_StartWaiting) << "not left StartPending";
}

TEST_F(TaskStartRequestTest, AnEngineTaskThatCannotBeMadeFailsTheStart) {
    LinkedTask linked = MakeLinkedTask(&m_manager, &m_log);
    linked.basic->SetStatusBits(TS_Stopped);
    linked.task->createResult = E_FAIL;
    // Together with createResult this makes the fake fail without leaving an engine task behind.
    // StartTask returns while the status is still StartPending, and OnLoadFinished then turns it
    // into Failed.
    linked.task->createsEngineTask = false;
    ASSERT_EQ(linked.basic->QueueStart(false, static_cast<ITaskStartCallback*>(m_callback.Get()), 1,
                                       NoEngineTask),
              S_OK);
    ASSERT_TRUE(WaitCompleted());
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_FAIL});
    EXPECT_EQ(linked.basic->GetStatusValue(), TS_Failed) << "not left StartPending";
}

// A data file gone since the last run: the engine task is made anew and
// starts, so the task goes on to Started (never Failed under a running engine
// task) and the start tells that it began afresh.
TEST_F(TaskStartRequestTest, AnEngineTaskMadeAnewStartsAndTheStartSaysSo) {
    LinkedTask linked = MakeLinkedTask(&m_manager, &m_log);
    linked.basic->SetStatusBits(TS_Stopped);
    // This code counts as a failure, yet OnLoadFinished lets it through to HandOver. The follow-up
    // stores it, waits while the task is StartPending, and answers it in place of S_OK once the
    // refresh sets Started.
    linked.task->createResult = kEngineTaskCreatedAnew;
    linked.task->onRefresh = [&] { linked.basic->SetStatus(TS_Started); };
    ASSERT_EQ(linked.basic->QueueStart(false, static_cast<ITaskStartCallback*>(m_callback.Get()), 1,
                                       NoEngineTask),
              S_OK);
    ASSERT_TRUE(WaitCompleted());
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kEngineTaskCreatedAnew});
    EXPECT_EQ(linked.basic->GetStatusValue(), TS_Started);
    EXPECT_NE(linked.task->GetEngineTask(), NoEngineTask);
    // TearDown destroys only the engine task of m_basic, so a linked task must clean up its own or
    // the live handle check fails.
    linked.task->DestroyEngineTask();
}

TEST_F(TaskStartRequestTest, ARefusedStartDeletesTheGivenEngineTask) {
    struct Case {
        const char* what;
        const char16_t* name;
        uint32_t flagWord;
        HRESULT told;
    } cases[] = {
        {"a name that is not one file name", u"../x", 0, E_INVALIDARG},
        {"a forbidden task", u"f.bin", kExtraRecordForbidden, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_callback->results.clear();
        LinkedTask linked = MakeLinkedTask(&m_manager, &m_log);
        linked.basic->SetStatusBits(TS_Stopped);
        linked.task->GetTaskRecord()->name = c.name;
        linked.task->GetTaskRecord()->savePath = m_dir.path() + u"/";
        // Each row breaks one condition only: the first has a bad name and adds no flag, the
        // second a good name with the forbidden flag.
        linked.extra->record.flagWord |= c.flagWord;
        const int32_t given =
            zk::testing::EngineControl::NewP2spTask(u"http://h/f", u"/d/", u"f", 936);
        ASSERT_EQ(linked.basic->QueueStart(
                      false, static_cast<ITaskStartCallback*>(m_callback.Get()), 1, given),
                  S_OK);
        ASSERT_TRUE(WaitCompleted());
        EXPECT_EQ(m_callback->results, std::vector<HRESULT>{c.told});
        EXPECT_EQ(linked.basic->GetStatusValue(), TS_Failed);
        // Unlike after a failed load, the command no longer holds the id here: StartWithEngineTask
        // gives it up before calling StartTask. The deletion therefore has to come from the task's
        // side.
        EXPECT_EQ(m_control.te_ctl_task_exists(given), 0);
        EXPECT_EQ(linked.task->GetEngineTask(), NoEngineTask);
    }
}

TEST_F(TaskStartRequestTest, ALoadedTaskIsStartedAfterSubmissionAndThePreDownloadOneRefused) {
    LinkedTask linked = MakeLinkedTask(&m_manager, &m_log);
    linked.basic->SetStatusBits(TS_Stopped);
    linked.extra->preDownload = 1;
    EXPECT_EQ(linked.basic->QueueStart(false, nullptr, 0, NoEngineTask), kPreDownloadTask);
    linked.extra->preDownload = 0;
    int32_t engineTask = NoEngineTask;
    // StartWaiting alone may be started; with an engine task present it is refused. The engine
    // task is made here for that case and destroyed again before the start that should succeed.
    ASSERT_EQ(linked.task->CreateEngineTask(&engineTask), S_OK);
    linked.basic->SetStatusBits(TS_StartWaiting);
    EXPECT_EQ(linked.basic->QueueStart(false, nullptr, 0, NoEngineTask), kTaskStoppingOrWaiting)
        << "waiting with an engine task";
    linked.task->DestroyEngineTask();
    linked.basic->SetStatusBits(TS_Stopped);
    linked.task->onRefresh = [&] { linked.basic->SetStatus(TS_Started); };
    ASSERT_EQ(linked.basic->QueueStart(false, static_cast<ITaskStartCallback*>(m_callback.Get()), 1,
                                       NoEngineTask),
              S_OK);
    // QueueStart only prepares and submits, even for a task that is already loaded. The engine
    // task is made when OnLoadFinished runs, which needs the pumping below.
    EXPECT_EQ(linked.task->GetEngineTask(), NoEngineTask) << "not during the preparation";
    ASSERT_TRUE(WaitCompleted());
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    linked.task->DestroyEngineTask();
}

class BtTaskStartRequestTest : public TaskStartRequestTest {
protected:
    void SetUp() override {
        TaskStartRequestTest::SetUp();
        m_basic->SetType(kTaskTypeBt);
        // A minimal bencoded torrent: a dictionary whose info dictionary holds just the name "a".
        // The stored row must point to a file that exists, or the start fails as in the missing
        // seed file test.
        ASSERT_TRUE(os::WriteFile(m_dir.File(u"seed.torrent"), "d4:infod4:name1:aee"));
        ASSERT_TRUE(ZkTorvane::testing::Exec(
            m_storage.db.db(), "UPDATE BtTask SET SeedFile='" +
                                   os::ToUtf8(m_dir.File(u"seed.torrent")) + "' WHERE TaskId=7"));
    }
};

TEST_F(BtTaskStartRequestTest, AMissingSeedFileFailsTheTaskWithCode15) {
    ASSERT_TRUE(ZkTorvane::testing::Exec(m_storage.db.db(),
                                         "UPDATE BtTask SET SeedFile='/no/such.torrent'"));
    ASSERT_EQ(Start(), S_OK);
    ASSERT_TRUE(WaitCompleted());
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kSeedFileNotCopied});
    EXPECT_EQ(Status(), TS_Failed);
    // The extra record keeps the failure code beside the status, so the cause can still be read
    // after the callback was told.
    EXPECT_EQ(m_basic->GetTaskObject()->GetExtraCore()->GetExtraRecord()->failureErrorCode, 15u);
    EXPECT_EQ(m_control.te_ctl_call_count("start_task"), 0u);
}

TEST_F(BtTaskStartRequestTest, CompleteFilesSucceedAndOthersStartWithTheTempFileState) {
    m_loads.filesComplete = true;
    ASSERT_EQ(Start(), S_OK);
    ASSERT_TRUE(WaitCompleted());
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kTaskAlreadyComplete});
    EXPECT_EQ(Status(), TS_Succeeded);
    EXPECT_EQ(m_loads.btTask->tempFileState, kBtTempFileMissing) << "the engine answered 0";

    m_callback->results.clear();
    // The task object from the first start is reused, so the flag is changed on it directly.
    // Setting it on m_loads would leave this start finding complete files again.
    m_loads.btTask->filesComplete = false;
    m_basic->SetStatusBits(TS_Stopped);
    const uint64_t held = 1;
    // Makes the engine answer 1 to the temporary file question, which the start passes on as
    // kBtTempFilePresent. In the first half the answer was 0 and gave kBtTempFileMissing.
    m_control.te_ctl_set_answer_values("is_bt_tempfile_exist_u", &held, 1);
    static_cast<CFakeTask*>(m_basic->GetTaskObject())->onRefresh = [&] {
        m_basic->SetStatus(TS_Started);
    };
    ASSERT_EQ(Start(), S_OK);
    ASSERT_TRUE(WaitCompleted());
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_loads.btTask->tempFileState, kBtTempFilePresent);
    // One call over both starts: complete files end the first start without reaching the engine's
    // start_task.
    EXPECT_EQ(m_control.te_ctl_call_count("start_task"), 1u);
}

TEST_F(TaskStartRequestTest, TheLoadOperationLoadsOnceAndTellsItsCallback) {
    os::ComPtr<CLoadCallback> loaded = os::ComObject<CLoadCallback>::Create();
    ASSERT_EQ(m_basic->LoadAsync(1, static_cast<ITaskLoadCallback*>(loaded.Get()), 9), S_OK);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return !loaded->results.empty(); }));
    EXPECT_EQ(loaded->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_basic->GetLoadLevel(), 2u);
    EXPECT_EQ(m_log, (std::vector<std::string>{"register", "loaded"}));
    EXPECT_EQ(m_basic->LoadAsync(1, static_cast<ITaskLoadCallback*>(loaded.Get()), 9), S_FALSE)
        << "loaded already";
    // The second S_OK is there without any pumping, so a load that finds nothing left to do tells
    // its callback inside LoadAsync.
    EXPECT_EQ(loaded->results, (std::vector<HRESULT>{S_OK, S_OK}));
}

// A load the executor drops at a stop before it ran still tells its callback:
// E_ABORT, and no load of the task is left planned.
TEST_F(TaskStartRequestTest, TheLoadOperationDroppedAtAStopTellsItsCallbackAborted) {
    os::ComPtr<CLoadCallback> loaded = os::ComObject<CLoadCallback>::Create();
    ASSERT_EQ(m_basic->LoadAsync(1, static_cast<ITaskLoadCallback*>(loaded.Get()), 9), S_OK);
    m_storage.host.executor().SignalStop();
    m_storage.host.executor().Shutdown();
    EXPECT_EQ(loaded->results, std::vector<HRESULT>{E_ABORT});
    EXPECT_FALSE(m_basic->HasPlannedLoads());
}

// A start the executor drops at a stop before its load ran tells its callback
// E_ABORT, and leaves the task waiting to start rather than StartPending.
TEST_F(TaskStartRequestTest, AStartDroppedAtAStopTellsItsCallbackAbortedAndTheTaskWaitsToStart) {
    for (uint32_t type : {kTaskTypeP2sp, kTaskTypeBt}) {
        SCOPED_TRACE(type);
        m_callback->results.clear();
        m_basic->SetType(type);
        m_basic->SetStatusBits(TS_Stopped);
        // Held queued behind the gate until the stop.
        ASSERT_TRUE(m_storage.CloseGate());
        ASSERT_EQ(Start(), S_OK);
        ASSERT_EQ(Status(), TS_StartPending);
        // The stop is signalled while the gate is still closed, so the executor already knows of
        // it when the queued start is released and drops it. Opening the gate first could let the
        // load run.
        m_storage.host.executor().SignalStop();
        m_storage.OpenGate();
        m_storage.host.executor().Shutdown();
        EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_ABORT});
        // The dropped command ends through its destructor as a load failed with E_ABORT, and
        // OnLoadFinished moves StartPending to StartWaiting. Both types are tried because they use
        // different final classes over the same base.
        EXPECT_EQ(Status(), TS_StartWaiting);
        EXPECT_FALSE(m_basic->HasPlannedLoads());
        // Brings the executor back up, so the next type has one to queue its start on.
        ASSERT_TRUE(m_storage.host.executor().Init());
    }
}

}  // namespace
}  // namespace ZkTorvane
