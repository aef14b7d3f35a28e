/*
 * Runs CBtTask's refresh against a controlled engine. A test starts the task, sets engine state,
 * sizes and file figures through m_control, calls Refresh, and checks status, totals, events and
 * stored rows. The usual torrent has a 100-byte file at position 0 with primitive index 0, and the
 * 30-byte x at position 1 with primitive index 3. Engine calls and the FileIndex column use the
 * primitive index, GetFileObject the position. Where one record's layout matters, the test builds
 * the answer in memory and hands it to the extra through a processor.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/DownloadInterfaceQueryClass.h"
#include "family/bt/BtStorageTestSupport.h"
#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/BtTaskStatusDetail.h"
#include "family/bt/file/BtFile.h"
#include "task/fileop/TaskFileOperator.h"

namespace ZkTorvane {
namespace {

using BtTaskRefreshTest = BtStorageTest;

TEST_F(BtTaskRefreshTest, ATorrentGoesThroughCommitStartSeedingAndSucceeded) {
    // Committed first, so that the rows exist which the final SQL checks count and sum.
    ASSERT_EQ(m_task.task->Commit(), S_OK);
    const std::string id = std::to_string(m_task.basic->GetTaskId());
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM BtFile WHERE BtTaskId=" + id), 2);
    EXPECT_EQ(m_task.extra->GetSeedFileCopyState(), CBtTaskExtra::kSeedCopied);
    // 60 seconds, which ApplySeedingPeriod turns into a limit of 60000 ticks.
    m_services.seedingPeriod = 60;
    m_control.te_ctl_enable_progress(40);
    Start();
    // Ten passes are an upper bound: a download that never completes fails the next check and does
    // not hang the test.
    for (int pass = 0; pass < 10 && Status() != TS_Seeding; ++pass) ASSERT_EQ(Refresh(), 1);
    ASSERT_EQ(Status(), TS_Seeding);
    EXPECT_TRUE(m_task.extra->AreSelectedFilesComplete());
    // 100 bytes of a.bin and 30 of x.
    EXPECT_EQ(m_task.task->GetTaskRecord()->totalReceiveValidSize, 130u);
    EXPECT_TRUE(os::FileExists(m_save + u"/Root/a.bin"));
    EXPECT_TRUE(os::FileExists(m_save + u"/Root/x")) << "\"../x\" stays inside";
    // 59000 is still within the limit of 60000; the 2000 added next bring it to 61000 and end the
    // seeding.
    m_clock.Advance(59000);
    ASSERT_EQ(Refresh(), 1);
    EXPECT_EQ(Status(), TS_Seeding);
    m_clock.Advance(2000);
    ASSERT_EQ(Refresh(), 1);
    EXPECT_EQ(Status(), TS_Succeeded);
    // The engine task goes in the same pass that ends seeding.
    EXPECT_EQ(m_task.task->GetEngineTask(), NoEngineTask);
    EXPECT_EQ(Stored("SELECT Status FROM TaskBase WHERE TaskId=" + id), TS_Succeeded);
    EXPECT_EQ(Stored("SELECT SUM(ReceivedSize) FROM BtFile WHERE BtTaskId=" + id), 130);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM BtFile WHERE Status=3 AND BtTaskId=" + id), 2);
}

// The engine finished while selected files are incomplete.
TEST_F(BtTaskRefreshTest, AnEarlyFinishRestartsWithANewEngineTask) {
    // The first two rows go through RestartAfterEarlyFinish and rest at Stopped, with the start
    // recorded by the manager. A waiting start keeps its status and loses only the engine task. A
    // pending stop is completed as Stopped.
    const struct {
        uint32_t status;
        uint32_t after;
        bool restarted;
    } cases[] = {
        {TS_StartPending, TS_Stopped, true},
        {TS_Started, TS_Stopped, true},
        {TS_StartWaiting, TS_StartWaiting, false},
        {TS_StopPending, TS_Stopped, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Start();
        // Set by hand after Start, so that each row meets the engine's finish in exactly this
        // status.
        m_task.basic->SetStatus(c.status);
        // Drops what Start may have recorded, so the count below is that of the restart alone.
        m_manager.operations.clear();
        const int32_t engineTask = m_task.task->GetEngineTask();
        m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_COMPLETE);
        // A restart leaves ProcessAnswer early with 0; the other two rows run to its end and give
        // 1.
        EXPECT_EQ(Refresh(), c.restarted ? 0 : 1);
        EXPECT_EQ(Status(), c.after);
        EXPECT_EQ(m_manager.operations.size(), c.restarted ? 1u : 0u);
        EXPECT_FALSE(m_control.te_ctl_task_exists(engineTask));
        EXPECT_EQ(m_task.task->GetEngineTask(), NoEngineTask);
    }
}

TEST_F(BtTaskRefreshTest, RestartsInARowAreCappedWithAFailure) {
    uint32_t restarts = 0;
    // The bound is inclusive, giving one round more than the cap: each earlier round restarts, and
    // the last one fails.
    for (uint32_t round = 0; round <= CBtTask::kMaxEarlyFinishRestarts; ++round) {
        Start();
        // Cleared after Start and before Refresh, so a round adds 1 for a restart and 0 for the
        // final failure.
        m_manager.operations.clear();
        m_control.te_ctl_set_task_state(m_task.task->GetEngineTask(), TE_TASK_STATE_COMPLETE);
        // The last round returns 0 as well, so only the status and the code tell the failure from
        // a restart.
        EXPECT_EQ(Refresh(), 0);
        restarts += static_cast<uint32_t>(m_manager.operations.size());
    }
    EXPECT_EQ(restarts, CBtTask::kMaxEarlyFinishRestarts);
    EXPECT_EQ(Status(), TS_Failed);
    uint32_t code = 0;
    ASSERT_EQ(m_task.extra->GetFailureErrorCode(&code), S_OK);
    EXPECT_EQ(code, kFailureFinishedIncomplete);
}

TEST_F(BtTaskRefreshTest, TotalsAddOnlyGrowthWhenTheEngineCountsAnew) {
    Start();
    const int32_t engineTask = m_task.task->GetEngineTask();
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_DOWNLOADING);
    // The figures are size 130, received 60 and sent 25.
    m_control.te_ctl_set_task_progress(engineTask, 130, 60, 25);
    ASSERT_EQ(Refresh(), 1);
    EXPECT_EQ(m_task.task->GetTaskRecord()->totalReceiveSize, 60u);
    EXPECT_EQ(m_task.task->GetTaskRecord()->totalSendSize, 25u);
    // The engine restarted its counts: the totals must not wrap.
    m_control.te_ctl_set_task_progress(engineTask, 130, 10, 5);
    // 10 is less than the 60 seen before, so nothing is added; the detail now remembers 10 as
    // seen.
    ASSERT_EQ(Refresh(), 1);
    EXPECT_EQ(m_task.task->GetTaskRecord()->totalReceiveSize, 60u);
    EXPECT_EQ(m_task.task->GetTaskRecord()->totalSendSize, 25u);
    // Growth is measured from that 10: 30 - 10 = 20, and 60 + 20 = 80. The sent count stands still
    // at 5.
    m_control.te_ctl_set_task_progress(engineTask, 130, 30, 5);
    ASSERT_EQ(Refresh(), 1);
    EXPECT_EQ(m_task.task->GetTaskRecord()->totalReceiveSize, 80u);
}

// The started-task scheduler takes a task whose tick stands still for stalled.
TEST_F(BtTaskRefreshTest, GrowingReceivedBytesMoveTheCommonProgressTick) {
    Start();
    const int32_t engineTask = m_task.task->GetEngineTask();
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_DOWNLOADING);
    m_control.te_ctl_set_task_progress(engineTask, 130, 60, 0);
    ASSERT_EQ(Refresh(), 1);
    // Taken after the refresh, as the tick to which growth from nothing to 60 bytes must have
    // moved the progress mark.
    const uint32_t first = m_clock.Now();
    EXPECT_EQ(m_task.task->GetLastProgressTick(), first);
    m_clock.Advance(3000);
    ASSERT_EQ(Refresh(), 1);
    EXPECT_EQ(m_task.task->GetLastProgressTick(), first) << "nothing new received";
    m_clock.Advance(3000);
    // From 60 to 90 is growth, so this pass moves the mark to the present tick.
    m_control.te_ctl_set_task_progress(engineTask, 130, 90, 0);
    ASSERT_EQ(Refresh(), 1);
    EXPECT_EQ(m_task.task->GetLastProgressTick(), m_clock.Now());
}

TEST_F(BtTaskRefreshTest, MoreReceivedThanTheSizeLeavesNoRemainingPeriod) {
    Start();
    const int32_t engineTask = m_task.task->GetEngineTask();
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_DOWNLOADING);
    // The engine reports more than the file holds, at 100 bytes a second.
    m_control.te_ctl_set_engine_tick(1000);
    m_control.te_ctl_set_task_progress(engineTask, 130, 100, 0);
    m_control.te_ctl_set_bt_file(engineTask, 0, 1, 100, 90);
    ASSERT_EQ(Refresh(), 1);
    m_control.te_ctl_set_engine_tick(2000);
    m_control.te_ctl_set_task_progress(engineTask, 130, 200, 0);
    // 190 received bytes exceed the task's 130. Subtracting them from the size would wrap an
    // unsigned value into a huge period; the valid >= size test gives 0 instead.
    m_control.te_ctl_set_bt_file(engineTask, 0, 1, 100, 190);
    ASSERT_EQ(Refresh(), 1);
    CBtTaskStatusDetail* detail = m_task.task->EnsureStatusDetail();
    uint32_t speed = 0;
    ASSERT_EQ(detail->GetDownloadSpeed(&speed), S_OK);
    // A speed of 0 gives a remaining period of 0 too, so without this check the test could pass
    // for the wrong reason.
    ASSERT_GT(speed, 0u);
    // Starts at 1, so the 0 expected below must have been written by the getter.
    uint64_t remaining = 1;
    ASSERT_EQ(detail->GetRemainderPeriod(&remaining), S_OK);
    EXPECT_EQ(remaining, 0u);
}

TEST_F(BtTaskRefreshTest, IdSavesAreTenARefresh) {
    std::vector<TorrentFile> files;
    // Twelve files are two more than one pass saves, so a second pass is needed for the rest.
    for (int i = 0; i < 12; ++i) files.push_back({{"f" + std::to_string(i)}, 10});
    const std::u16string seed = m_dir.File(u"Twelve.torrent");
    ASSERT_TRUE(os::WriteFile(seed, MakeTorrent("Twelve", files)));
    MakeBtTask(&m_task, &m_manager, &m_services, seed, m_save, u"Twelve",
               {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    ASSERT_EQ(m_task.task->Commit(), S_OK);
    Settle();
    const uint8_t cid[20] = {7};
    // Gives each file an id that is not stored yet.
    for (uint32_t i = 0; i < 12; ++i) m_task.extra->GetFileObject(i, false)->UpdateCid(cid);
    // Counts the files whose ids are marked as saved.
    const auto saved = [&] {
        int count = 0;
        for (uint32_t i = 0; i < 12; ++i)
            count +=
                (m_task.extra->GetFileObject(i, false)->GetFlags() & CBtFile::kIdsSaved) ? 1 : 0;
        return count;
    };
    // An answer without file records still posts the due id saves.
    te_bt_task_info record{};
    // Apart from its length the record is all zero, so it brings no file records.
    record.header.length = sizeof record;
    CBtTaskResultInfoProcesser processor;
    processor.Attach(&record);
    ASSERT_EQ(m_task.extra->RefreshFileListInfo(0, &processor), 1);
    EXPECT_EQ(saved(), 10);
    ASSERT_EQ(m_task.extra->RefreshFileListInfo(0, &processor), 1);
    // The two files left over from the first pass.
    EXPECT_EQ(saved(), 12);
    processor.Detach();
    const std::string id = std::to_string(m_task.basic->GetTaskId());
    // The rows are checked as well, since the flag alone would not show that the ids reached the
    // store.
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM BtFile WHERE Cid IS NOT NULL AND BtTaskId=" + id), 12);
}

TEST_F(BtTaskRefreshTest, EngineFailuresAndSeedingFailures) {
    Start();
    // Queued for the next time an answer is asked for.
    m_control.te_ctl_push_result("query_get_bt_task_info_set_result", TE_ERROR_NO_TASK);
    // Two passes are needed: the first only submits a request, the second asks for its answer and
    // meets the queued error.
    uint32_t tick = 0;
    (void)m_task.task->RefreshTaskDetailStatus(0, &tick);
    (void)m_task.task->RefreshTaskDetailStatus(0, &tick);
    EXPECT_EQ(Status(), TS_Failed);
    uint32_t code = 0;
    (void)m_task.extra->GetFailureErrorCode(&code);
    // The value of kFailureEngineTaskGone, which is local to the refresh source and cannot be
    // named here.
    EXPECT_EQ(code, 16u);
    EXPECT_EQ(m_task.task->GetEngineTask(), NoEngineTask);
    // A seeding task whose engine task fails is Succeeded, with SeedingFailed.
    Start();
    m_task.basic->SetStatus(TS_Seeding);
    m_control.te_ctl_set_task_failure(m_task.task->GetEngineTask(), 3);
    // The pass returns 1, because a failure while seeding is processed to the end like any other
    // answer.
    ASSERT_EQ(Refresh(), 1);
    EXPECT_EQ(Status(), TS_Succeeded);
    EXPECT_EQ(m_services.Count("SeedingFailed"), 1);
    EXPECT_EQ(m_task.task->GetSeedingStartTick(), 0xFFFFFFFFu);
}

TEST_F(BtTaskRefreshTest, FileSavesWaitForTheSweepUnlessTheStatusChanges) {
    ASSERT_EQ(m_task.task->Commit(), S_OK);
    Settle();
    Start();
    const int32_t engineTask = m_task.task->GetEngineTask();
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_DOWNLOADING);
    // The engine's file state is one below the stored status: 0 here becomes 1, the 1 of the next
    // line becomes 2, and the 2 used later becomes 3.
    m_control.te_ctl_set_bt_file(engineTask, 0, 0, 100, 10);
    m_control.te_ctl_set_bt_file(engineTask, 3, 1, 30, 5);
    ASSERT_EQ(Refresh(), 1);
    const std::string id = std::to_string(m_task.basic->GetTaskId());
    const std::string received = "SELECT ReceivedSize FROM BtFile WHERE FileIndex=";
    // A change to status 1 is saved at once, one to 2 (transferring) is not.
    EXPECT_EQ(Stored(received + "0 AND BtTaskId=" + id), 10);
    EXPECT_EQ(Stored(received + "3 AND BtTaskId=" + id), 0);
    // File 0 goes from status 1 to 2 and from 10 to 40 bytes. Neither is saved at once, so the row
    // still says 10.
    m_control.te_ctl_set_bt_file(engineTask, 0, 1, 100, 40);
    m_control.te_ctl_set_bt_file(engineTask, 3, 2, 30, 30);
    ASSERT_EQ(Refresh(), 1);
    EXPECT_EQ(Stored(received + "0 AND BtTaskId=" + id), 10) << "growth alone waits";
    EXPECT_EQ(Stored(received + "3 AND BtTaskId=" + id), 30) << "2 -> 3 is saved";
    EXPECT_EQ(Stored("SELECT Status FROM BtFile WHERE FileIndex=3 AND BtTaskId=" + id), 3);
    ASSERT_EQ(Refresh(1), 1);
    EXPECT_EQ(Stored(received + "0 AND BtTaskId=" + id), 40) << "a full refresh saves all";
}

// The engine's answer holds the channel figures: the channel refresh takes them
// from it and asks the engine nothing more.
TEST_F(BtTaskRefreshTest, TheChannelRefreshReadsTheAnswersRecord) {
    Start();
    const int32_t engineTask = m_task.task->GetEngineTask();
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_DOWNLOADING);
    ASSERT_EQ(Refresh(), 1);
    ASSERT_EQ(Status(), TS_Started);
    // A second pass, so that the call counts below cover repeated refreshes.
    ASSERT_EQ(Refresh(), 1);
    EXPECT_EQ(m_control.te_ctl_call_count("get_task_res_stat_data"), 0u);
    // One call for two passes: the capacities are not asked for again.
    EXPECT_EQ(m_control.te_ctl_call_count("get_task_channel_data_ex"), 1u)
        << "the capacities are the engine's";
}

// A transferring file's operator takes the record's head-first status (its
// change announced) and polls; one without an operator gets none made.
TEST_F(BtTaskRefreshTest, ATransferringFilesOperatorTakesItsRecordAndAnnouncesChanges) {
    Start();
    // Only x gets an operator. File 0 transfers as well but has none, which the last check relies
    // on.
    CTaskFileOperator* fileOperator = m_task.extra->GetFileObject(1, false)->EnsureFileOperator();
    ASSERT_NE(fileOperator, nullptr);
    const int32_t engineTask = m_task.task->GetEngineTask();
    te_ctl_task_counters counters{};
    counters.head_first_status = 4;
    m_control.te_ctl_set_task_counters(engineTask, &counters);
    m_control.te_ctl_set_task_state(engineTask, TE_TASK_STATE_DOWNLOADING);
    m_control.te_ctl_set_bt_file(engineTask, 0, 1, 100, 10);
    m_control.te_ctl_set_bt_file(engineTask, 3, 1, 30, 10);
    ASSERT_EQ(Refresh(), 1);
    uint32_t status = 0;
    ASSERT_EQ(fileOperator->GetHeadFirstStatus(&status), S_OK);
    EXPECT_EQ(status, 4u);
    // The change from the initial value to 4 is announced exactly once.
    EXPECT_EQ(m_manager.Count("HeadFirstStatusChanged"), 1);
    EXPECT_EQ(m_task.extra->GetFileObject(0, false)->GetFileOperatorObject(), nullptr);
}

// One answer record, built here, with one transferring file whose record
// carries VIP resource entries.
struct VipAnswer {
    te_bt_task_info task{};
    // The offset table with its single entry: the task record points at this slot, and the slot
    // points at the file record.
    uint32_t fileOffset = 0;
    te_bt_file_info file{};
    te_vip_resource_entry vip[2]{};
};

TEST_F(BtTaskRefreshTest, AFileRecordsVipInformationReachesTheFilesOperator) {
    Start();
    CTaskFileOperator* fileOperator = m_task.extra->GetFileObject(1, false)->EnsureFileOperator();
    ASSERT_NE(fileOperator, nullptr);
    VipAnswer answer;
    // The length covers the whole struct, as everything behind the task record belongs to the
    // answer.
    answer.task.header.length = sizeof answer;
    // All mask bits are set, so no field is passed over as missing.
    answer.task.header.mask = ~uint64_t{0};
    answer.task.file_record_count = 1;
    answer.task.file_record_offset = offsetof(VipAnswer, fileOffset);
    answer.fileOffset = offsetof(VipAnswer, file);
    // The file record's length covers its entries.
    answer.file.header.length = sizeof(te_bt_file_info) + sizeof answer.vip;
    answer.file.header.tick = 3;  // the primitive index of "x"
    answer.file.header.mask = ~uint64_t{0};
    // File state 1 is expected to give status 2, transferring.
    answer.file.state = 1;
    answer.file.passthrough = 2;
    answer.file.vip.count = 2;
    // Counted from the start of the file record, unlike the two offsets above, which count from
    // the start of the answer.
    answer.file.vip.entries_offset = offsetof(VipAnswer, vip) - offsetof(VipAnswer, file);
    answer.vip[0].port = 80;
    answer.vip[1].port = 81;
    CBtTaskResultInfoProcesser processor;
    processor.Attach(&answer, sizeof answer);
    ASSERT_EQ(m_task.extra->RefreshFileListInfo(0, &processor), 1);
    processor.Detach();
    EXPECT_EQ(m_task.extra->GetFileObject(1, false)->GetStatusValue(), 2u);
    uint32_t status = 0;
    ASSERT_EQ(fileOperator->GetVipResourceInfoStatus(&status), S_OK);
    EXPECT_EQ(status, 2u);
    EXPECT_EQ(fileOperator->GetVipResourceCount(), 2u);
    os::ComPtr<IVipResourceInfoList> list;
    ASSERT_EQ(fileOperator->GetVipResourceInfoList(list.Put()), S_OK);
    uint32_t count = 0;
    ASSERT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
}

// A file whose operator was made after the task's files takes the byte counts
// of its record: the refresh visits the files' operators once any file has one.
TEST_F(BtTaskRefreshTest, AFileRecordsByteCountsReachAnOperatorMadeLater) {
    // The same layout as VipAnswer, with one byte-count entry in place of the VIP entries.
    struct ByteCountAnswer {
        te_bt_task_info task{};
        uint32_t fileOffset = 0;
        te_bt_file_info file{};
        te_byte_count_entry counts[1]{};
    } answer;
    Start();
    CBtTaskResultInfoProcesser none;
    // This pass runs with an empty processor while no file has an operator, so that the one made
    // next is a late one.
    ASSERT_EQ(m_task.extra->RefreshChannelDetails(0, &none), S_OK);
    CTaskFileOperator* fileOperator = m_task.extra->GetFileObject(1, false)->EnsureFileOperator();
    ASSERT_NE(fileOperator, nullptr);
    answer.task.header.length = sizeof answer;
    answer.task.header.mask = ~uint64_t{0};
    answer.task.file_record_count = 1;
    answer.task.file_record_offset = offsetof(ByteCountAnswer, fileOffset);
    answer.fileOffset = offsetof(ByteCountAnswer, file);
    answer.file.header.length = sizeof(te_bt_file_info) + sizeof answer.counts;
    answer.file.header.tick = 3;  // the primitive index of "x"
    answer.file.header.mask = ~uint64_t{0};
    answer.file.state = 1;
    answer.file.byte_count_count = 1;
    // This offset too is relative to the file record.
    answer.file.byte_count_offset =
        offsetof(ByteCountAnswer, counts) - offsetof(ByteCountAnswer, file);
    // 500 bytes for resource type 1, the type asked for at the end.
    answer.counts[0] = {1, 500};
    CBtTaskResultInfoProcesser processor;
    processor.Attach(&answer, sizeof answer);
    ASSERT_EQ(m_task.extra->RefreshChannelDetails(0, &processor), S_OK);
    processor.Detach();
    EXPECT_EQ(fileOperator->GetResourceTypeBytes(1), 500u);
}

}  // namespace
}  // namespace ZkTorvane
