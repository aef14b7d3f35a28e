/*
 * Tests how a stored BitTorrent task is loaded and started, and when a poll refreshes its engine
 * figures. The fixture commits a two-file task to a real database, then lets a fresh basic with
 * the same id go through the start request, which loads the task through the family. The engine is
 * a controllable one whose answers are set and whose calls are counted. Work runs on the command
 * host's executor, so the tests pump until it is idle or the callback has reported. A separate
 * test needs no database and checks both sides of the file count limit.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "family/bt/BtTaskLoadFamily.h"
#include "family/bt/BtTestSupport.h"
#include "platform/file/File.h"
#include "storage/StorageTestSupport.h"
#include "task/core/TaskUpdateSubmitter.h"
#include "task/request/BtTaskStartRequest.h"
#include "task/request/TaskRequestRefresh.h"
#include "task/request/TaskRequestTestSupport.h"
#include "task/request/TaskStartFollowUpRequest.h"
#include "task/services/StartedTaskLimits.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

using CStartCallback = CRecordingCallback<ITaskStartCallback>;

// Made once the database is open (its sealer is the open file's).
class CStartManager final : public CCommandTaskManager {
public:
    using CCommandTaskManager::CCommandTaskManager;
};

// A limit of 100 with no active task, so the count of started tasks never holds back a start in
// these tests.
class CNoLimits final : public IStartedTaskLimits {
public:
    uint32_t GetStartedTaskLimit(uint32_t) override { return 100; }
    bool GetQueueActiveTaskCount(uint32_t, CTaskBasic*, uint32_t* pCount) override {
        *pCount = 0;
        return true;
    }
};

// The loader's report: BitTorrent tasks load through the family.
class CBtLoads final : public ITaskLoadReport {
public:
    // Takes the address of the pointer and not the family itself: the manager is built with this
    // report, and the family is built from the manager, so the family does not exist yet.
    // GetLoadFamily reads the pointer at each call.
    explicit CBtLoads(std::unique_ptr<CBtTaskLoadFamily>* family) : m_family(family) {}
    ITaskLoadFamily* GetLoadFamily(uint32_t type) override {
        return type == kTaskTypeBt ? m_family->get() : nullptr;
    }
    void RegisterTask(CTaskBasic*) override {}
    void OnTaskLoaded(CTaskBasic*) override {}
    void OnTaskLoadFailed(CTaskBasic*, HRESULT) override {}
    void OnNothingToLoad(HRESULT) override {}
    void OnLoadCompleted(HRESULT) override {}

private:
    std::unique_ptr<CBtTaskLoadFamily>* m_family;
};

// A BitTorrent task stored in a real TaskDb.dat and unloaded; its start goes
// through the real start request, which loads it through the family.
class BtTaskStartTest : public ::testing::Test {
protected:
    // The order matters: the engine and database come first, then the host, the manager that uses
    // the host's executor and the opened file's sealer, and the family that uses the manager. Only
    // then can a task be made and committed.
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        m_control.te_ctl_set_default_pending_polls(0);
        ASSERT_TRUE(m_database.OpenVerified());
        m_host.SetStatementSet(&m_database.set);
        ASSERT_TRUE(m_host.Init());
        // The sealer is the opened file's.
        m_manager.emplace(TaskCommandServices{&m_host.executor(), nullptr, &m_loads,
                                              &m_database.set.GetSealer(), &m_limits});
        m_family = std::make_unique<CBtTaskLoadFamily>(CBtTaskOwner{&*m_manager, &m_services});
        m_manager->sink = &m_submitter;
        m_services.executor = &m_host.executor();
        m_services.statementSet = &m_database.set;
        m_services.configurationFolder = m_dir.File(u"cfg");
        const std::u16string seed = m_dir.File(u"Root.torrent");
        // Two files of 100 and 30 bytes, both selected below as positions 0 and 1.
        ASSERT_TRUE(os::WriteFile(seed, MakeTorrent("Root", {{{"a.bin"}, 100}, {{"b.bin"}, 30}})));
        const std::u16string save = m_dir.File(u"dl");
        ASSERT_TRUE(os::CreateDirectory(save));
        BtTaskHandle stored;
        MakeBtTask(&stored, &*m_manager, &m_services, seed, save, u"Root", {0, 1});
        ASSERT_TRUE(stored.task);
        ASSERT_EQ(stored.task->Commit(), S_OK);
        // The id is all a test keeps of this task; the handle goes out of scope with SetUp, and
        // StartStored finds the stored task by the id.
        m_taskId = stored.basic->GetTaskId();
        // Waits for the executor, so the commit's work is done before a test loads the task.
        Settle();
    }
    // Takes the task apart before the executor shuts down: engine task, extra, then the link from
    // the basic. The live handle count at the end catches an engine task that a test left behind.
    // m_basic is null if no start was made.
    void TearDown() override {
        if (m_basic) {
            if (CTaskT* task = m_basic->GetTaskObject()) {
                task->DestroyEngineTask();
                task->SetExtra(nullptr);
            }
            m_basic->SetTaskObject(nullptr);
        }
        Settle();
        m_host.executor().Shutdown();
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
    }
    void Settle() {
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !m_host.executor().IsBusy(); }));
    }
    // A stopped basic of the stored task, started with a callback; pumps until
    // the callback heard the end.
    HRESULT StartStored() {
        // Lets go of a basic from an earlier call, so that Create fills an empty pointer.
        m_basic = nullptr;
        EXPECT_EQ(CTaskBasic::Create(&*m_manager, &m_basic), S_OK);
        m_basic->SetTaskId(m_taskId);
        m_basic->SetType(kTaskTypeBt);
        m_basic->SetStatusBits(TS_Stopped);
        m_callback = os::ComObject<CStartCallback>::Create();
        EXPECT_EQ(m_basic->QueueStart(false, static_cast<ITaskStartCallback*>(m_callback.Get()), 1,
                                      NoEngineTask),
                  S_OK);
        EXPECT_TRUE(zk::testing::PumpUntil([&] {
            // The fake clock moves only when told to, so each round advances it by one request
            // interval; otherwise a request waiting for its next poll would never come due.
            m_clock.Advance(CEngineRequest::kDefaultInterval);
            return !m_callback->results.empty();
        }));
        // With no report the pump expectation has already failed, and E_UNEXPECTED avoids reading
        // an empty list.
        return m_callback->results.empty() ? E_UNEXPECTED : m_callback->results[0];
    }
    // The cast holds because the fixture stores and loads only a BitTorrent task. Tests check the
    // result for null before using it.
    CBtTask* Loaded() { return static_cast<CBtTask*>(m_basic->GetTaskObject()); }

    zk::testing::EngineControl m_control;
    zk::testing::FakeClock m_clock{5000};
    zk::testing::TempDir m_dir;
    testing::TestDatabase m_database;
    zk::testing::CommandHost m_host;
    CTaskUpdateSubmitter m_submitter{&m_host.executor()};
    CFakeBtServices m_services;
    CNoLimits m_limits;
    std::unique_ptr<CBtTaskLoadFamily> m_family;
    CBtLoads m_loads{&m_family};
    std::optional<CStartManager> m_manager;
    int64_t m_taskId = 0;
    // Declared after m_manager, so the basic is released before the manager is destroyed.
    os::ComPtr<CTaskBasic> m_basic;
    os::ComPtr<CStartCallback> m_callback;
};

// The engine is set to answer 1 for the temporary file. The start must leave a live engine task
// and bring back the stored selection, and the later IsContinuable must not raise the question
// count above one.
TEST_F(BtTaskStartTest, AStoredTaskStartsThroughTheRequestWithTheEnginesTemporaryFileAnswer) {
    const uint64_t held = 1;
    m_control.te_ctl_set_answer_values("is_bt_tempfile_exist_u", &held, 1);
    EXPECT_EQ(StartStored(), S_OK);
    EXPECT_EQ(m_basic->GetStatusValue(), TS_Started);
    ASSERT_NE(Loaded(), nullptr);
    EXPECT_NE(Loaded()->GetEngineTask(), NoEngineTask);
    EXPECT_EQ(Loaded()->FileTable().SelectedPositions(), (std::vector<uint32_t>{0, 1}));
    // The request's answer is the task's: no second question of the engine.
    EXPECT_EQ(Loaded()->IsContinuable(), S_OK);
    EXPECT_EQ(m_control.te_ctl_call_count("is_bt_tempfile_exist_u"), 1u);
}

TEST_F(BtTaskStartTest, AStoredTaskWhoseSelectedFilesAreCompleteSucceedsWithoutAnEngineTask) {
    // Changes the rows of both files directly, before StartStored loads the task, so the load
    // already sees the files as complete.
    ASSERT_TRUE(testing::Exec(
        m_database.db(), "UPDATE BtFile SET Status=3 WHERE BtTaskId=" + std::to_string(m_taskId)));
    // The callback hears kTaskAlreadyComplete and not S_OK, while the task itself ends as
    // succeeded.
    EXPECT_EQ(StartStored(), kTaskAlreadyComplete);
    EXPECT_EQ(m_basic->GetStatusValue(), TS_Succeeded);
    ASSERT_NE(Loaded(), nullptr);
    EXPECT_EQ(Loaded()->GetEngineTask(), NoEngineTask);
    EXPECT_EQ(m_control.te_ctl_call_count("start_task"), 0u);
}

// The polls of a start or stop refresh a BitTorrent task only below 500 files.
TEST(BtTaskFileEntriesTest, APollSkipsTheRefreshOfATaskOf500Files) {
    zk::testing::EngineControl control;
    ASSERT_TRUE(control.Load());
    zk::testing::TempDir dir;
    CFakeTaskManager manager;
    CFakeBtServices services;
    // The two counts stand directly on either side of the limit: 499 files give one info request,
    // 500 give none.
    for (const uint32_t files : {499u, 500u}) {
        SCOPED_TRACE(files);
        // Starts each pass from zero calls; otherwise the request counted for 499 files would
        // still show in the pass for 500.
        ASSERT_TRUE(control.ResetInitialised());
        std::vector<TorrentFile> list;
        for (uint32_t i = 0; i < files; ++i) list.push_back({{"f" + std::to_string(i)}, 1});
        const std::u16string seed = dir.File(u"Many.torrent");
        ASSERT_TRUE(os::WriteFile(seed, MakeTorrent("Many", list)));
        BtTaskHandle handle;
        // Only the first file is selected, which shows that the limit goes by the files in the
        // torrent and not by those chosen.
        MakeBtTask(&handle, &manager, &services, seed, dir.path(), u"Many", {0});
        ASSERT_TRUE(handle.task);
        EXPECT_EQ(handle.task->GetFileEntryCount(), files);
        int32_t id = NoEngineTask;
        ASSERT_TRUE(SUCCEEDED(handle.task->CreateEngineTask(&id)));
        RefreshTaskFromEngine(handle.basic.Get());
        EXPECT_EQ(control.te_ctl_call_count("submit_get_bt_task_info_set_opt"),
                  files < kLargeBtTaskFileEntries ? 1u : 0u);
    }
}

}  // namespace
}  // namespace ZkTorvane
