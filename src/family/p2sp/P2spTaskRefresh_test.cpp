#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/DownloadInterface.h"
#include "engine/EngineRequest.h"
#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskStatusDetail.h"
#include "family/p2sp/P2spTestSupport.h"
#include "platform/file/File.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/vip/VipServerInfo.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

class P2spTaskRefreshTest : public P2spTaskFixture {
protected:
    void SetUp() override {
        P2spTaskFixture::SetUp();
        ASSERT_TRUE(m_host.Init());
        m_manager.executor = &m_host.executor();
    }
    void TearDown() override {
        P2spTaskFixture::TearDown();
        m_host.executor().Shutdown();
        EXPECT_EQ(m_control.te_ctl_live_total(), 0u) << "engine records or handles left";
    }

    // A committed, started task (an engine task, status Started).
    CP2spTask* NewTask(const char16_t* url = u"http://host/file.bin",
                       const char16_t* name = u"file.bin") {
        CP2spTask* task = NewCommittedTask(url, name);
        if (!task) return nullptr;
        int32_t adopt = NoEngineTask;
        EXPECT_TRUE(SUCCEEDED(task->StartTask(&adopt)));
        task->GetTaskBasic()->SetStatus(TS_StartPending);
        task->GetTaskBasic()->SetStatus(TS_Started);
        m_manager.ClearLog();
        return task;
    }
    // A started task whose refresh reads no set record (a zvod URL).
    CP2spTask* NewTaskWithoutSetRecord() {
        CP2spTask* task =
            NewTask(u"http://dl.example.com/f.zv?type=zvod&name=movie&ext=.mkv", u"movie.mkv");
        EXPECT_EQ(task->SkipsBlockRefresh(), 0);
        return task;
    }
    // Pumps until the task's failure-code question ends or times out.
    void AwaitFailureCode(CP2spTask* task) {
        CP2spTaskExtra* extra = task->GetP2spExtra();
        for (uint32_t waited = 0;
             extra->IsFailureDetailPending() && waited <= CEngineRequest::kDefaultTimeout;
             waited += CEngineRequest::kDefaultInterval) {
            m_clock.Advance(CEngineRequest::kDefaultInterval);
            zk::testing::PumpReady();
        }
        EXPECT_FALSE(extra->IsFailureDetailPending());
    }
    uint32_t FailureCode(CP2spTask* task) {
        uint32_t code = 0;
        EXPECT_EQ(task->GetP2spExtra()->GetFailureErrorCode(&code), S_OK);
        return code;
    }
    int Refresh(CP2spTask* task, int full = 0) {
        uint32_t tick = 0;
        return task->RefreshTaskDetailStatus(full, &tick);
    }
    // The engine's tick and the fake clock move on together.
    void Advance(uint32_t ms) {
        m_clock.Advance(ms);
        m_control.te_ctl_set_engine_tick(m_clock.Now());
    }
    int Count(int statement) const {
        return int(std::count(m_manager.statements.begin(), m_manager.statements.end(), statement));
    }

    zk::testing::FakeClock m_clock{5000};
    zk::testing::CommandHost m_host;
};

TEST_F(P2spTaskRefreshTest, AnHttpTaskSucceedsThroughTheHashOfItsFile) {
    CP2spTask* task = NewTask();
    const int32_t engineTask = task->GetEngineTask();
    ASSERT_TRUE(os::WriteFile(m_dir.File(u"file.bin.vd"), "the downloaded bytes"));
    Advance(1000);
    m_control.te_ctl_set_task_progress(engineTask, 20, 5, 0);
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_DOWNLOADING);
    const uint8_t gcid[20] = {0x6};
    m_control.te_ctl_set_task_ids(engineTask, nullptr, gcid);
    ASSERT_EQ(Refresh(task), 1);
    Advance(1000);
    m_control.te_ctl_set_task_progress(engineTask, 20, 15, 0);
    ASSERT_EQ(Refresh(task), 1);
    uint32_t speed = 0;
    ASSERT_EQ(task->GetP2spStatusDetail()->GetDownloadSpeed(&speed), S_OK);
    EXPECT_GT(speed, 0u);
    // Uploads are allowed once the GCID came (bit 1) and bytes flow (bit 2).
    EXPECT_TRUE(Logged("P2pUploadAllowed"));
    EXPECT_EQ(Count(61), 1);

    // Complete without a CID from the engine: still Started, the file is hashed.
    Advance(1000);
    m_control.te_ctl_set_task_progress(engineTask, 20, 20, 0);
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_COMPLETE);
    EXPECT_TRUE(os::FileExists(m_dir.File(u"file.bin")));
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(Status(task), uint32_t(TS_Started));
    EXPECT_TRUE(zk::testing::PumpUntil([&] { return task->GetRequestFlags() == 0; }));
    uint8_t cid[20] = {};
    ASSERT_EQ(task->GetCid(cid), S_OK);
    EXPECT_EQ(Count(60), 1);

    m_manager.ClearLog();
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(Status(task), uint32_t(TS_Succeeded));
    EXPECT_EQ(task->GetEngineTask(), NoEngineTask);
    EXPECT_EQ(m_control.te_ctl_task_exists(engineTask), 0);
    EXPECT_EQ(Count(66), 1);
    EXPECT_EQ(task->GetP2spRecord().resourceSize, 20u);
}

TEST_F(P2spTaskRefreshTest, TenRefreshesOfAFinishedTaskStartOneHashJob) {
    CP2spTask* task = NewTask();
    ASSERT_TRUE(os::WriteFile(m_dir.File(u"file.bin.vd"), "bytes"));
    m_control.te_ctl_set_task_progress(task->GetEngineTask(), 5, 5, 0);
    m_control.te_ctl_set_task_state(task->GetEngineTask(), TE_TASK_STATE_COMPLETE);
    const int before = m_host.submitted();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(m_host.submitted() - before, 1);
    EXPECT_TRUE(zk::testing::PumpUntil([&] { return task->GetRequestFlags() == 0; }));
}

// The download's files were removed while it ran: the engine finishes with
// nothing on disk and no CID, and the task fails instead of waiting for good.
TEST_F(P2spTaskRefreshTest, AFinishedTaskWhoseFileVanishedFails) {
    CP2spTask* task = NewTask();
    const int32_t engineTask = task->GetEngineTask();
    ASSERT_TRUE(os::DeleteFile(m_dir.File(u"file.bin.vd")));
    ASSERT_TRUE(os::DeleteFile(m_dir.File(u"file.bin.vd.cfg")));
    m_control.te_ctl_set_task_progress(engineTask, 5, 5, 0);
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_COMPLETE);
    ASSERT_FALSE(os::FileExists(m_dir.File(u"file.bin")));
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_TRUE(zk::testing::PumpUntil([&] { return task->GetRequestFlags() == 0; }));
    EXPECT_EQ(Status(task), uint32_t(TS_Failed));
    EXPECT_EQ(FailureCode(task), kFailureFileMissing);
    EXPECT_EQ(task->GetEngineTask(), NoEngineTask);
    EXPECT_EQ(m_control.te_ctl_task_exists(engineTask), 0);
    EXPECT_EQ(Refresh(task), 0) << "nothing left to refresh";
    EXPECT_EQ(Status(task), uint32_t(TS_Failed));
}

// A download that ends on a full disk fails with the disk-full code, stored
// with the status, and keeps its temporary file.
TEST_F(P2spTaskRefreshTest, ADownloadThatEndsOnAFullDiskFailsWithTheDiskFullCode) {
    CP2spTask* task = NewTask();
    const int32_t engineTask = task->GetEngineTask();
    m_control.te_ctl_set_disk_full(1);
    m_control.te_ctl_set_task_progress(engineTask, 5, 5, 0);
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_COMPLETE);
    m_control.te_ctl_set_disk_full(0);
    (void)Refresh(task);
    EXPECT_EQ(Status(task), uint32_t(TS_Failed));
    EXPECT_EQ(FailureCode(task), kFailureDiskFull);
    EXPECT_EQ(Count(73), 1) << "the failure code is written";
    EXPECT_TRUE(os::FileExists(m_dir.File(u"file.bin.vd")));
    EXPECT_FALSE(os::FileExists(m_dir.File(u"file.bin")));
}

TEST_F(P2spTaskRefreshTest, AZvodTaskKeepsItsLinkCidAcrossAnEmptyIdAnswer) {
    CP2spTask* task = NewTask(
        u"http://dl.example.com/f.zv?type=zvod&tcid=0102030405060708090a0b0c0d0e0f1011121314"
        u"&name=movie&ext=.mkv&filesize=1000",
        u"movie.mkv");
    ASSERT_EQ(task->SkipsBlockRefresh(), 0);
    uint8_t cid[20] = {};
    ASSERT_EQ(task->GetCid(cid), S_OK);
    ASSERT_EQ(Refresh(task), 1);  // the second query: the ids are asked for
    EXPECT_TRUE(task->IsIdRequestPending());
    EXPECT_TRUE(zk::testing::PumpUntil([&] {
        m_clock.Advance(200);
        return !task->IsIdRequestPending();
    }));
    uint8_t after[20] = {};
    ASSERT_EQ(task->GetCid(after), S_OK);
    EXPECT_TRUE(std::equal(std::begin(cid), std::end(cid), std::begin(after)));
    EXPECT_EQ(Count(60), 0);
}

TEST_F(P2spTaskRefreshTest, TheCapabilityWordTellsWhetherPlayDispatchIsSupported) {
    CP2spTask* task = NewTask();
    CP2spTaskExtra* extra = task->GetP2spExtra();
    EXPECT_EQ(extra->IsPlayDispatchSupported(), E_FAIL);  // never asked
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(extra->IsPlayDispatchSupported(), S_OK);  // the engine sets bit value 2
}

TEST_F(P2spTaskRefreshTest, ARecordWithoutIdsKeepsTheIdsTheTaskHas) {
    CP2spTask* task = NewTask();
    const uint8_t known[20] = {0xAB};
    (void)task->UpdateCid(CHashId20(known, 20));
    m_control.te_ctl_set_task_state(task->GetEngineTask(), TE_TASK_STATE_DOWNLOADING);
    ASSERT_EQ(Refresh(task), 1);
    uint8_t cid[20] = {};
    ASSERT_EQ(task->GetCid(cid), S_OK);
    EXPECT_EQ(cid[0], 0xAB);
    EXPECT_EQ(Count(60), 0);
}

// The task's status s against the engine's state: corrections and their
// exceptions.
TEST_F(P2spTaskRefreshTest, StatusCorrections) {
    struct Case {
        const char* name;
        uint32_t status;
        int32_t engineState;
        bool preDownload;
        uint32_t expected;
        bool engineTaskKept;
    } cases[] = {
        {"running, engine stopped: kept", TS_Started, 10, false, TS_Started, true},
        {"stopping, engine stopped", TS_StopPending, 10, false, TS_Stopped, false},
        {"waiting, engine stopped", TS_StartWaiting, 10, false, TS_StartWaiting, false},
        {"waiting, engine stopped, pre-download", TS_StartWaiting, 10, true, TS_StartWaiting, true},
        {"waiting, engine runs", TS_StartWaiting, 1, false, TS_StartWaiting, true},
        {"stopping, engine runs", TS_StopPending, 1, false, TS_StopPending, true},
        {"pending, engine runs", TS_StartPending, 1, false, TS_Started, true},
        {"engine failed", TS_Started, 12, false, TS_Failed, false},
        {"engine failed, pre-download", TS_Started, 12, true, TS_Started, true},
        {"stopping, engine state unknown", TS_StopPending, 5, false, TS_Unknown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CP2spTask* task = NewTask();
        const int32_t engineTask = task->GetEngineTask();
        task->GetTaskBasic()->SetStatusBits(c.status);
        task->GetP2spExtra()->SetPreDownload(c.preDownload);
        m_control.te_ctl_set_task_state(engineTask, c.engineState);
        ASSERT_EQ(Refresh(task), 1);
        EXPECT_EQ(Status(task), c.expected);
        EXPECT_EQ(task->GetEngineTask() != NoEngineTask, c.engineTaskKept);
        EXPECT_EQ(m_control.te_ctl_task_exists(engineTask) != 0, c.engineTaskKept);
    }
}

TEST_F(P2spTaskRefreshTest, TheEnginesNameAndAMissingNameStep) {
    CP2spTask* task = NewTask(u"http://host/movie.mkv", u"movie.mkv");
    const int32_t engineTask = task->GetEngineTask();
    // No name from the engine leaves "movie.mkv" whole.
    m_control.te_ctl_set_task_name(engineTask, u"", 0);
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(task->GetP2spRecord().name, u"movie.mkv");
    // A new engine name is taken ...
    m_control.te_ctl_set_task_name(engineTask, u"film.avi", 8);
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(task->GetP2spRecord().name, u"film.avi");
    // ... and a name the task took since keeps its stem, with the engine's extension.
    ASSERT_EQ(task->UpdateName(u"mine.txt"), 1);
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(task->GetP2spRecord().name, u"mine.avi");
    // Once settled, a rename of the same length is still seen and corrected.
    ASSERT_EQ(Refresh(task), 1);
    ASSERT_EQ(task->UpdateName(u"mine.txt"), 1);
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(task->GetP2spRecord().name, u"mine.avi");
    // Names that are not one path component never become the task's.
    m_control.te_ctl_set_task_name(engineTask, u"../up.avi", 9);
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(task->GetP2spRecord().name, u"mine.avi");
}

TEST_F(P2spTaskRefreshTest, ARefreshAfterAUrlChangeReadsTheNewUrl) {
    // An HTTP task reads the set record and counts its resources as the engine
    // does; once its URL is an RTSP stream it reads the second query's record
    // and always counts one resource in use.
    CP2spTask* task = NewTask();
    const int32_t engineTask = task->GetEngineTask();
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_DOWNLOADING);
    const te_ctl_task_counters none{};
    m_control.te_ctl_set_task_counters(engineTask, &none);
    ASSERT_EQ(Refresh(task), 1);
    uint32_t using_ = 9;
    ASSERT_EQ(task->GetP2spStatusDetail()->GetUsingResourceCount(&using_), S_OK);
    EXPECT_EQ(using_, 0u);
    EXPECT_EQ(m_control.te_ctl_call_count("query_p2sp_task_info_ex_u"), 0u);

    ASSERT_EQ(task->ChangeUrl(u"rtsp://host/stream", nullptr), S_OK);
    EXPECT_EQ(task->SkipsBlockRefresh(), 0);
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(m_control.te_ctl_call_count("query_p2sp_task_info_ex_u"), 1u);
    ASSERT_EQ(task->GetP2spStatusDetail()->GetUsingResourceCount(&using_), S_OK);
    EXPECT_EQ(using_, 1u);
}

TEST_F(P2spTaskRefreshTest, AMissingFinishedFileHasNoSize) {
    CP2spTask* task = NewTask();
    ASSERT_TRUE(os::DeleteFile(m_dir.File(u"file.bin.vd")));
    m_control.te_ctl_set_task_state(task->GetEngineTask(), TE_TASK_STATE_COMPLETE);
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(task->GetP2spRecord().resourceSize, 0u);
    EXPECT_FALSE(task->GetP2spRecord().flags & kTaskRecordFileCreated);
}

TEST_F(P2spTaskRefreshTest, ACounterTheEngineRestartsLowerAddsNothing) {
    CP2spTask* task = NewTask();
    const int32_t engineTask = task->GetEngineTask();
    m_control.te_ctl_set_task_progress(engineTask, 5000, 400, 1000);
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(task->GetP2spRecord().totalSendSize, 1000u);
    EXPECT_EQ(task->GetP2spRecord().totalReceiveSize, 400u);
    // A recovered engine counts from less.
    m_control.te_ctl_set_task_progress(engineTask, 5000, 100, 100);
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(task->GetP2spRecord().totalSendSize, 1000u);
    EXPECT_EQ(task->GetP2spRecord().totalReceiveSize, 400u);
    m_control.te_ctl_set_task_progress(engineTask, 5000, 150, 150);
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(task->GetP2spRecord().totalSendSize, 1050u);
    EXPECT_EQ(task->GetP2spRecord().totalReceiveSize, 450u);
}

TEST_F(P2spTaskRefreshTest, EngineAnswersEndTheRefresh) {
    struct Case {
        const char* name;
        int32_t answer;
        bool engineTaskKept;
        uint32_t status;
        uint32_t failureCode;
    } cases[] = {
        {"pending", EngineResultPending, true, TS_Started, 0},
        {"busy", -26, true, TS_Started, 0},
        {"no such task", -12, false, TS_Failed, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CP2spTask* task = NewTask();
        m_control.te_ctl_push_result("query_p2sp_task_info_set_u", c.answer);
        uint32_t tick = 99;
        EXPECT_EQ(task->RefreshTaskDetailStatus(0, &tick), 0);
        EXPECT_EQ(tick, 0u);
        EXPECT_EQ(task->GetEngineTask() != NoEngineTask, c.engineTaskKept);
        EXPECT_EQ(Status(task), c.status);
        uint32_t code = 0;
        EXPECT_EQ(task->GetP2spExtra()->GetFailureErrorCode(&code), S_OK);
        EXPECT_EQ(code, c.failureCode);
    }
}

// Without a set record the engine is asked why the task failed: a failure the
// second query reports, and a failed answer with no record at all. The engine
// task stays until the answer (or the question's time-out), so the code
// arrives; then it goes.
TEST_F(P2spTaskRefreshTest, AFailureWithoutASetRecordKeepsTheEngineTaskUntilItsCode) {
    constexpr uint32_t kNeverAnswered = 1000;
    struct Case {
        const char* name;
        bool answerFails;
        uint32_t pendingPolls;
        uint32_t code;
    } cases[] = {
        {"engine state 12", false, 1, 3},
        {"a failed query", true, 1, 3},
        {"no answer in time", false, kNeverAnswered, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CP2spTask* task = NewTaskWithoutSetRecord();
        const int32_t engineTask = task->GetEngineTask();
        m_control.te_ctl_set_task_failure(engineTask, 10002);
        m_control.te_ctl_set_pending_polls("submit_get_failure_detail_opt", c.pendingPolls);
        if (c.answerFails) m_control.te_ctl_push_result("query_p2sp_task_info_ex_u", -5);
        const uint32_t asked = m_control.te_ctl_call_count("submit_get_failure_detail_opt");
        (void)Refresh(task);
        EXPECT_EQ(Status(task), uint32_t(TS_Failed));
        EXPECT_EQ(task->GetEngineTask(), engineTask);
        EXPECT_EQ(m_control.te_ctl_call_count("submit_get_failure_detail_opt"), asked + 1);
        char arguments[64] = {};
        m_control.te_ctl_last_call("submit_get_failure_detail_opt", arguments, sizeof arguments);
        EXPECT_NE(std::string(arguments).find("(" + std::to_string(engineTask) + ","),
                  std::string::npos)
            << arguments;
        AwaitFailureCode(task);
        EXPECT_EQ(FailureCode(task), c.code);
        EXPECT_EQ(task->GetEngineTask(), NoEngineTask);
        EXPECT_EQ(m_control.te_ctl_task_exists(engineTask), 0);
        m_control.te_ctl_set_pending_polls("submit_get_failure_detail_opt", 1);
    }
}

// A task started again during the wait runs on a new engine task: the old
// one's late answer is not its code, and its next failure is asked anew.
TEST_F(P2spTaskRefreshTest, ARestartDuringTheWaitTakesANewEngineTaskAndItsOwnCode) {
    CP2spTask* task = NewTaskWithoutSetRecord();
    const int32_t failed = task->GetEngineTask();
    m_control.te_ctl_set_task_failure(failed, 10002);
    m_control.te_ctl_push_result("query_p2sp_task_info_ex_u", -5);
    (void)Refresh(task);
    ASSERT_EQ(Status(task), uint32_t(TS_Failed));
    int32_t adopt = NoEngineTask;
    ASSERT_TRUE(SUCCEEDED(task->StartTask(&adopt)));
    task->GetTaskBasic()->SetStatus(TS_StartPending);
    task->GetTaskBasic()->SetStatus(TS_Started);
    const int32_t running = task->GetEngineTask();
    EXPECT_NE(running, NoEngineTask);
    EXPECT_NE(running, failed);
    EXPECT_EQ(m_control.te_ctl_task_exists(failed), 0);
    AwaitFailureCode(task);
    EXPECT_EQ(FailureCode(task), 0u);
    EXPECT_EQ(task->GetEngineTask(), running) << "the old question leaves the new engine task";

    m_control.te_ctl_set_task_failure(running, 10001);
    m_control.te_ctl_push_result("query_p2sp_task_info_ex_u", -5);
    (void)Refresh(task);
    AwaitFailureCode(task);
    EXPECT_EQ(FailureCode(task), 2u);
    EXPECT_EQ(task->GetEngineTask(), NoEngineTask);
}

// Refreshes of the failed task during the wait ask nothing more; a shutdown
// that drops the question unanswered still lets the engine task go.
TEST_F(P2spTaskRefreshTest, TheWaitAsksOnceAndEndsWithTheExecutor) {
    CP2spTask* task = NewTaskWithoutSetRecord();
    const int32_t engineTask = task->GetEngineTask();
    m_control.te_ctl_set_task_failure(engineTask, 10002);
    m_control.te_ctl_set_pending_polls("submit_get_failure_detail_opt", 1000);
    const int submitted = m_host.submitted();
    for (int i = 0; i < 3; ++i) {
        m_control.te_ctl_push_result("query_p2sp_task_info_ex_u", -5);
        (void)Refresh(task);
        m_clock.Advance(CEngineRequest::kDefaultInterval);
        zk::testing::PumpReady();
    }
    EXPECT_EQ(m_host.submitted(), submitted + 1);
    ASSERT_EQ(task->GetEngineTask(), engineTask);
    m_host.executor().Shutdown();
    EXPECT_EQ(task->GetEngineTask(), NoEngineTask);
    EXPECT_EQ(m_control.te_ctl_task_exists(engineTask), 0);
}

// The set record's VIP state reaches the file operator on each refresh; a
// stopped engine task takes it away again.
TEST_F(P2spTaskRefreshTest, TheSetRecordGivesTheVipStatusUntilTheEngineTaskStops) {
    CP2spTask* task = NewTask();
    CTaskFileOperator* fileOperator = task->GetP2spExtra()->GetFileOperatorObject();
    ASSERT_NE(fileOperator, nullptr);
    uint32_t status = 7;
    EXPECT_EQ(fileOperator->GetVipResourceInfoStatus(&status), E_FAIL);
    ASSERT_EQ(Refresh(task), 1);
    ASSERT_EQ(fileOperator->GetVipResourceInfoStatus(&status), S_OK);
    EXPECT_EQ(status, 0u);  // the engine's state 0: not asked yet
    ASSERT_EQ(task->StopEngineTask(), S_OK);
    EXPECT_EQ(fileOperator->GetVipResourceInfoStatus(&status), E_FAIL);
}

// Each refresh pass polls the operator's member resources: an offline server
// the engine no longer lists is sent again. A stopped engine task forgets it.
TEST_F(P2spTaskRefreshTest, RefreshesResendAnOfflineServerTheEngineDropped) {
    m_control.te_ctl_set_default_pending_polls(0);
    CP2spTask* task = NewTask();
    CTaskFileOperator* fileOperator = task->GetP2spExtra()->GetFileOperatorObject();
    ASSERT_NE(fileOperator, nullptr);
    os::ComPtr<CVipServerInfo> server = CVipServerInfo::Create();
    ASSERT_EQ(server->SetUrl(u"http://mirror/a"), S_OK);
    ASSERT_EQ(server->SetResourceType(8), S_OK);
    IVipServerInfo* servers[] = {server.Get()};
    ASSERT_EQ(fileOperator->AddOffLineServerResource(servers, 1, false), S_OK);
    const char* submit = "submit_add_server_resource_extendable_u_opt";
    ASSERT_EQ(m_control.te_ctl_call_count(submit), 1u);
    Advance(10001);
    ASSERT_EQ(Refresh(task), 1);  // listed now
    const std::u16string url = u"http://mirror/a";
    ASSERT_EQ(CDownloadInterface::Functions().remove_server_resource_ex_u(
                  task->GetEngineTask(), url.data(), uint32_t(url.size()), 0, 8),
              0);
    Advance(10001);
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(m_control.te_ctl_call_count(submit), 2u);

    ASSERT_EQ(task->StopEngineTask(), S_OK);
    uint32_t count = 0;
    EXPECT_TRUE(FAILED(fileOperator->GetResourceCount(8, &count)));
}

}  // namespace
}  // namespace ZkTorvane
