/*
 * Runs a pre-download task, created from URLs with no save path, against a controllable engine
 * through start, confirmation into a folder, cancellation and recovery from an engine crash. The
 * tests set the engine's state and counters through m_control, let Refresh carry them into the
 * task, and then check the record, the status and what m_manager logged. Where only the events of
 * one step matter, the log is cleared just before that step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/DownloadInterface.h"
#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskStatusDetail.h"
#include "family/p2sp/P2spTestSupport.h"
#include "platform/file/File.h"
#include "platform/file/SymbolicLink.h"
#include "task/record/TaskExtraRecord.h"
#include "testing/EngineControl.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

class P2spPreDownloadTest : public P2spTaskFixture {
protected:
    // The live count is read after the base teardown, so whatever that releases no longer counts
    // as left over.
    void TearDown() override {
        P2spTaskFixture::TearDown();
        EXPECT_EQ(m_control.te_ctl_live_total(), 0u) << "engine records or handles left";
    }
    // The returned pointer is borrowed: m_tasks holds the reference that keeps the task alive
    // while the test uses it.
    CP2spTask* NewPreDownload() {
        os::ComPtr<ITask> made;
        EXPECT_EQ(CreatePreDownloadP2spTask(&m_manager, u"http://host/dir/file.bin", kNoCodePage,
                                            u"http://ref/", kNoCodePage, made.Put()),
                  S_OK);
        os::ComPtr<CP2spTask> task(os::ImplementationOf<CP2spTask>(made.Get()));
        m_tasks.push_back(task);
        return task.Get();
    }
    // Runs a pass with full set to 0. It gives 1 only when the pass reached its end, and 0 when,
    // for example, there is no engine task or the query failed, so tests assert 1 before they
    // trust the figures.
    int Refresh(CP2spTask* task) {
        uint32_t tick = 0;
        return task->RefreshTaskDetailStatus(0, &tick);
    }
};

TEST_F(P2spPreDownloadTest, StartedFromTheUrlsThenConfirmedIntoAFolder) {
    CP2spTask* task = NewPreDownload();
    EXPECT_EQ(task->IsPreDownload(), S_OK);
    EXPECT_EQ(task->GetP2spRecord().savePath, u"");
    ASSERT_EQ(task->StartPreDownload(), S_OK);
    EXPECT_EQ(Status(task), uint32_t(TS_StartPending));
    EXPECT_TRUE(Logged("PreStarted"));
    const int32_t engineTask = task->GetEngineTask();
    ASSERT_NE(engineTask, NoEngineTask);
    // A start leaves the status at StartPending; the refresh maps the engine's state to Started,
    // so the state has to be set first.
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_DOWNLOADING);
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(Status(task), uint32_t(TS_Started));

    // Folder and name must keep the file inside the folder.
    EXPECT_EQ(task->ConfirmPreDownload(u"", nullptr, u"d", true), E_INVALIDARG);
    EXPECT_EQ(task->ConfirmPreDownload(u"rel", nullptr, u"d", true), E_INVALIDARG);
    EXPECT_EQ(task->ConfirmPreDownload(m_folder.c_str(), u"../x", u"d", true), E_INVALIDARG);
    // A refused confirmation leaves the task a pre-download, which the valid confirmation below
    // depends on.
    EXPECT_EQ(task->IsPreDownload(), S_OK);

    // The status is Started before and after the confirmation, so the log is emptied here to show
    // that the event comes from the confirmation itself.
    m_manager.ClearLog();
    ASSERT_EQ(task->ConfirmPreDownload(m_dir.path().c_str(), nullptr, u"words", true), S_OK);
    EXPECT_EQ(task->IsPreDownload(), S_FALSE);
    EXPECT_EQ(task->GetP2spRecord().savePath, m_folder);
    EXPECT_EQ(task->GetP2spRecord().description, u"words");
    EXPECT_TRUE(Logged("StatusChanged 2"));
    EXPECT_EQ(Status(task), uint32_t(TS_Started));
    // The same engine task carries on: confirming gives the running transfer a place and does not
    // begin another.
    EXPECT_EQ(task->GetEngineTask(), engineTask);
    // The engine named the file from the URL and keeps its data files there.
    EXPECT_TRUE(os::FileExists(m_dir.File(u"file.bin.vd")));
    EXPECT_TRUE(os::FileExists(m_dir.File(u"file.bin.vd.cfg")));
    // RefreshName brings the engine's name into the record, so a pass runs before the name is
    // checked.
    ASSERT_EQ(Refresh(task), 1);
    EXPECT_EQ(task->GetP2spRecord().name, u"file.bin");

    // Not a pre-download task any more: nothing starts.
    EXPECT_EQ(task->StartPreDownload(), kNotPreDownload);
}

TEST_F(P2spPreDownloadTest, CancellingStopsTheTaskWithEveryTransferFigureZero) {
    CP2spTask* task = NewPreDownload();
    ASSERT_EQ(task->StartPreDownload(), S_OK);
    const int32_t engineTask = task->GetEngineTask();
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_DOWNLOADING);
    m_control.te_ctl_set_task_progress(engineTask, 1000, 300, 20);
    ASSERT_EQ(Refresh(task), 1);
    // The total must be above zero first, or the zero checks after the cancellation would prove
    // nothing. RefreshSizes built it from the growth of the engine's counter.
    ASSERT_GT(task->GetP2spRecord().totalReceiveSize, 0u);
    m_manager.ClearLog();

    // The last argument, false, cancels. The engine task goes, yet the chosen name is still
    // recorded.
    ASSERT_EQ(task->ConfirmPreDownload(m_folder.c_str(), u"chosen.bin", u"d", false), S_OK);
    EXPECT_EQ(Status(task), uint32_t(TS_Stopped));
    EXPECT_EQ(task->GetEngineTask(), NoEngineTask);
    EXPECT_EQ(m_control.te_ctl_task_exists(engineTask), 0);
    EXPECT_EQ(task->IsPreDownload(), S_FALSE);
    const CP2spTaskRecord& r = task->GetP2spRecord();
    EXPECT_EQ(r.totalReceiveSize, 0u);
    EXPECT_EQ(r.totalReceiveValidSize, 0u);
    EXPECT_EQ(r.totalSendSize, 0u);
    EXPECT_EQ(r.downloadingPeriod, 0u);
    EXPECT_FALSE(r.flags & kTaskRecordFileCreated);
    EXPECT_EQ(r.name, u"chosen.bin");
    // Counted, not just looked up, so a second Stop operation would fail the test.
    EXPECT_EQ(std::count(m_manager.operations.begin(), m_manager.operations.end(), "Stop"), 1);
    EXPECT_TRUE(Logged("P2spStatusDetailChanged 63"));
    EXPECT_TRUE(Logged("StatusDetailChanged 1791"));
    // Starts at 1 so that the 0 below must have been written by the getter.
    uint64_t size = 1;
    EXPECT_EQ(task->GetP2spStatusDetail()->GetReceiveSize(&size), S_OK);
    EXPECT_EQ(size, 0u);
}

TEST_F(P2spPreDownloadTest, AConfirmationWithoutAStartCreatesTheEngineTaskFirst) {
    CP2spTask* task = NewPreDownload();
    ASSERT_EQ(task->ConfirmPreDownload(m_folder.c_str(), u"named.bin", u"d", true), S_OK);
    EXPECT_NE(task->GetEngineTask(), NoEngineTask);
    // The single call shows that the confirmation itself created the engine task, and as a
    // pre-download one.
    EXPECT_EQ(m_control.te_ctl_call_count("create_predownload_task_u"), 1u);
    EXPECT_TRUE(os::FileExists(m_dir.File(u"named.bin.vd")));
}

// A link under the data file's name in the confirmed folder: the engine
// writes nothing through it and the task fails with the path-taken code.
TEST_F(P2spPreDownloadTest, AConfirmationIntoAFileInTheWayFailsWithItsOwnCode) {
    CP2spTask* task = NewPreDownload();
    ASSERT_EQ(task->StartPreDownload(), S_OK);
    // The link's target does not exist, so a file appearing at "elsewhere" would reveal a write
    // through the link.
    ASSERT_TRUE(os::CreateSymbolicLink(m_dir.File(u"elsewhere"), m_dir.File(u"named.bin.vd")));
    EXPECT_EQ(task->ConfirmPreDownload(m_folder.c_str(), u"named.bin", u"d", true), E_FAIL);
    EXPECT_EQ(Status(task), uint32_t(TS_Failed));
    EXPECT_EQ(task->GetExtraCore()->GetExtraRecord()->failureErrorCode, kFailurePathTaken);
    EXPECT_FALSE(os::FileExists(m_dir.File(u"elsewhere")));
}

// The engine's state call-back, as the kernel answers it: restart.
int32_t RestartAfterACrash(int32_t, uint32_t, uint8_t* restart) {
    if (restart) *restart = 1;
    return 0;
}

// After an engine crash that lost its tasks, the pre-download walks to Stopped
// with each status's event and starts again.
TEST_F(P2spPreDownloadTest, AnEngineCrashWalksToStoppedAndStartsAgain) {
    CP2spTask* task = NewPreDownload();
    ASSERT_EQ(task->StartPreDownload(), S_OK);
    const int32_t lost = task->GetEngineTask();
    // The call-back has to be registered before the crash, because its answer decides the restart.
    ASSERT_EQ(CDownloadInterface::Functions().register_callback_func(&RestartAfterACrash), TE_OK);
    ASSERT_EQ(m_control.te_ctl_crash_ex(1, TE_CTL_CRASH_SYNC | TE_CTL_CRASH_WIPE), 1);
    ASSERT_EQ(m_control.te_ctl_engine_down(), 0) << "restarted";
    // The restarted engine must no longer know the old id; otherwise the recovery below would not
    // be dealing with a lost task.
    ASSERT_EQ(m_control.te_ctl_task_exists(lost), 0);
    m_manager.ClearLog();
    task->RecoverEngineTask();
    std::vector<std::string> statuses;
    for (const std::string& event : m_manager.events) {
        // Matching at position 0 keeps out events such as "StatusDetailChanged", which begin
        // differently.
        if (event.rfind("StatusChanged", 0) == 0) statuses.push_back(event);
    }
    // Comparing the whole list also fails on a repeated, extra or reordered status.
    EXPECT_EQ(statuses, (std::vector<std::string>{"StatusChanged 4", "StatusChanged 5",
                                                  "StatusChanged 6", "StatusChanged 7"}));
    EXPECT_EQ(Status(task), uint32_t(TS_StartPending));
    EXPECT_NE(task->GetEngineTask(), NoEngineTask);
    // A different id proves that a new engine task was made and the lost one was not kept.
    EXPECT_NE(task->GetEngineTask(), lost);
    EXPECT_TRUE(Logged("PreStarted"));
}

TEST_F(P2spPreDownloadTest, AnOrdinaryTaskIsNoPreDownload) {
    os::ComPtr<CP2spTask> task = MakeP2spTask(&m_manager, u"http://h/a", m_folder, u"a");
    m_tasks.push_back(task);
    EXPECT_EQ(task->IsPreDownload(), S_FALSE);
    EXPECT_EQ(task->StartPreDownload(), kNotPreDownload);
    // The refusal comes before the engine is asked for anything, so no engine task is left to
    // destroy.
    EXPECT_EQ(m_control.te_ctl_call_count("create_predownload_task_u"), 0u);
    EXPECT_EQ(task->GetEngineTask(), NoEngineTask);
}

}  // namespace
}  // namespace ZkTorvane
