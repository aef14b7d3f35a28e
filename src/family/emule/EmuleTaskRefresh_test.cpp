/*
 * Drives an eD2k task through its refresh against a controllable engine and checks what a pass
 * leaves behind. A test starts a task, sets through m_control what the engine will report, calls
 * Refresh, then reads the record, the status, the extra, the status detail and the logs kept by
 * m_manager. The order matters: the engine id must be known before figures can be set for it, and
 * the logs are cleared ahead of the pass whose writes and events are checked. Some tests script
 * the whole engine record instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "family/emule/EmuleTestSupport.h"
#include "platform/DebugOutput.h"
#include "task/channel/TaskChannelInfo.h"
#include "task/vip/VipServerInfo.h"

namespace ZkTorvane {
namespace {

// Holds the id of the engine task started last. Progress uses it, so StartedTask, or an assignment
// to m_id, has to come first; a loop that starts a task per case redirects it each time.
class EmuleTaskRefreshTest : public testing::EmuleTaskTest {
protected:
    // A committed task with a started engine task, StartPending as a start leaves it.
    CEmuleTask* StartedTask() {
        CEmuleTask* task = NewTask();
        task->GetTaskRecord()->flags |= kTaskRecordCommitted;
        m_id = Start(task);
        EXPECT_NE(m_id, NoEngineTask);
        task->GetTaskBasic()->SetStatus(TS_StartPending);
        return task;
    }
    // The state follows from the bytes: received equal to size gives 11, anything else 1. With the
    // default size Progress(7000) leaves the task running and Progress(10000) finishes it.
    void Progress(uint64_t received, uint64_t sent = 0, uint64_t size = 10000) {
        m_control.te_ctl_set_task_progress(m_id, size, received, sent);
        m_control.te_ctl_set_task_state(m_id, received == size ? 11 : 1);
    }
    bool Wrote(int statement) const {
        const auto& s = m_manager.statements;
        return std::find(s.begin(), s.end(), statement) != s.end();
    }
    // The whole text has to match, the number after an event name included, so a change mask with
    // one more bit would not be found.
    bool Fired(const std::string& event) const {
        const auto& e = m_manager.events;
        return std::find(e.begin(), e.end(), event) != e.end();
    }
    // A record built by the engine for the task, then changed by edit, scripted
    // as the engine's next answers.
    template <class Edit>
    void ScriptRecord(Edit edit) {
        // Fields that edit leaves alone stay zero apart from the ones set here: a full length, the
        // current tick, every mask bit and a running state with a size of 10000. Edit runs last
        // and can override them. The script stays in force over several passes until it is set
        // again with a null answer of size 0.
        te_emule_task_info record{};
        record.header.length = sizeof record;
        record.header.tick = m_clock.Now();
        record.header.mask = ~uint64_t{0};
        record.state = 1;
        record.file_size = 10000;
        edit(record);
        m_control.te_ctl_set_answer_bytes("query_emule_task_info_set_u", &record, sizeof record);
    }

    int32_t m_id = NoEngineTask;
};

// The bytes not listed are zero, which still makes a valid id. The first bytes differ so that a
// CID read in place of a GCID would show.
uint8_t g_cid[20] = {1, 2, 3};
uint8_t g_gcid[20] = {9, 8, 7};

TEST_F(EmuleTaskRefreshTest, ALinkTaskSucceedsWithTheGcidThenTheCid) {
    CEmuleTask* task = StartedTask();
    CEmuleTaskExtra* extra = task->EmuleExtra();
    EXPECT_TRUE(Exists(u"a.avi.emule.vd"));
    Progress(4000);
    // The null CID leaves only the GCID received in this pass, so the checks below can tell the
    // two apart: statement 61 belongs to the GCID and 60 to the CID.
    m_control.te_ctl_set_task_ids(m_id, nullptr, g_gcid);
    m_manager.ClearLog();
    EXPECT_EQ(Refresh(task), 1);
    EXPECT_EQ(task->GetTaskBasic()->GetStatusValue(), uint32_t(TS_Started));
    EXPECT_TRUE(Wrote(61));
    EXPECT_FALSE(Wrote(60));
    // 128 is kEmuleDetailGcidReceived, 0x80, alone: no peer count or speed in the detail's mask
    // changed in this pass.
    EXPECT_TRUE(Fired("EmuleStatusDetailChanged 128"));
    EXPECT_EQ(extra->GetOptionBits(), 0x2u);
    EXPECT_EQ(task->EmuleDetail()->IsGcidReceived(), S_OK);
    EXPECT_EQ(task->EmuleDetail()->IsCidReceived(), S_FALSE);
    uint8_t id[20] = {};
    EXPECT_EQ(task->GetGcid(id), S_OK);
    EXPECT_EQ(id[0], 9);
    EXPECT_EQ(extra->IsPropertyVerify(0, 0), S_FALSE);
    // Read before the next ClearLog empties the events, because the event may come in either of
    // the two passes.
    bool uploadAllowed = Fired("P2pUploadAllowed");

    Progress(7000);
    // The GCID is given again unchanged and the CID is new, so the mask is 64,
    // kEmuleDetailCidReceived, without the GCID bit. The option bits add up: 0x2 from the first
    // pass and 0x1 now give 0x3.
    m_control.te_ctl_set_task_ids(m_id, g_cid, g_gcid);
    m_manager.ClearLog();
    EXPECT_EQ(Refresh(task), 1);
    EXPECT_TRUE(Wrote(60));
    EXPECT_FALSE(Wrote(61));  // the same GCID is not written again
    EXPECT_TRUE(Fired("EmuleStatusDetailChanged 64"));
    EXPECT_EQ(extra->GetOptionBits(), 0x3u);
    EXPECT_EQ(extra->IsPropertyVerify(0, 0), S_OK);
    // The GCID gave upload bit 1, the speed bit 2: uploads are allowed.
    EXPECT_TRUE(uploadAllowed || Fired("P2pUploadAllowed"));

    Progress(10000);
    m_manager.ClearLog();
    EXPECT_EQ(Refresh(task), 1);
    EXPECT_EQ(task->GetTaskBasic()->GetStatusValue(), uint32_t(TS_Succeeded));
    EXPECT_NE(task->Record().completionTime.GetValue(), 0u);
    EXPECT_TRUE(Wrote(66));  // no longer active
    // The engine's data file became the download.
    EXPECT_TRUE(Exists(u"a.avi"));
    EXPECT_FALSE(Exists(u"a.avi.emule.vd"));
    // A finished task is not asked again.
    uint32_t tick = 7;
    // The tick starts at 7 so that the 0 below shows the call wrote it.
    EXPECT_EQ(task->RefreshTaskDetailStatus(1, &tick), 0);
    EXPECT_EQ(tick, 0u);
}

TEST_F(EmuleTaskRefreshTest, TotalsGrowByWhatTheEngineAddedEvenAcrossItsRestart) {
    CEmuleTask* task = StartedTask();
    // Each total is the one before plus the growth of the engine's count. From 1000 to 1500 adds
    // 500; 200 is less than 1500, so it adds nothing but becomes the new base; 300 then adds 100,
    // which gives 1600.
    struct Step {
        uint64_t received;
        uint64_t total;
    } steps[] = {{1000, 1000}, {1500, 1500}, {200, 1500}, {300, 1600}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.received);
        Progress(step.received);
        Refresh(task);
        EXPECT_EQ(task->Record().totalReceiveSize, step.total);
    }
}

TEST_F(EmuleTaskRefreshTest, ValidBytesBeyondTheSizeLeaveNoRemainingPeriod) {
    CEmuleTask* task = StartedTask();
    Progress(1000);
    Refresh(task);
    // More valid bytes than the file has: 10000 minus 12000 in unsigned arithmetic would wrap to
    // an enormous amount left, so the remainder has to be held at zero.
    m_control.te_ctl_set_task_valid_received(m_id, 12000);
    Progress(3000, 0, 10000);
    Refresh(task);
    uint32_t speed = 0;
    ASSERT_EQ(task->EmuleDetail()->GetDownloadSpeed(&speed), S_OK);
    ASSERT_GT(speed, 0u);
    uint64_t remaining = 99;
    ASSERT_EQ(task->EmuleDetail()->GetRemainderPeriod(&remaining), S_OK);
    EXPECT_EQ(remaining, 0u);
}

TEST_F(EmuleTaskRefreshTest, IdsTheEngineHasNotReallyReceivedAreIgnored) {
    uint8_t zeroText[20];
    // The character '0' is the byte 0x30, so this id is not all zero and needs a check of its own.
    std::memset(zeroText, '0', sizeof zeroText);
    uint8_t zero[20] = {};
    struct Case {
        const char* name;
        const uint8_t* id;
    } cases[] = {{"twenty '0' characters", zeroText}, {"all zero", zero}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEmuleTask* task = StartedTask();
        Progress(100);
        m_control.te_ctl_set_task_ids(m_id, c.id, c.id);
        m_manager.ClearLog();
        Refresh(task);
        uint8_t id[20];
        EXPECT_EQ(task->GetCid(id), kIdNotReceived);
        EXPECT_EQ(task->GetGcid(id), kIdNotReceived);
        EXPECT_EQ(task->EmuleExtra()->GetOptionBits(), 0u);
        EXPECT_FALSE(Wrote(60));
        task->DestroyEngineTask();
    }
}

TEST_F(EmuleTaskRefreshTest, OnlyASafeEnginePathMovesTheTask) {
    // An empty folder means the task keeps m_folder. The first four paths are refused as a whole,
    // so even the usable name b.avi in the second and third is not taken; the last one moves both
    // folder and name.
    struct Case {
        const char* name;
        std::u16string path;
        std::u16string folder;
        std::u16string taskName;
    } cases[] = {
        {"parent folder", u"/data/../etc/passwd", u"", u"a.avi"},
        {"relative folder", u"data/b.avi", u"", u"a.avi"},
        {"no separator", u"b.avi", u"", u"a.avi"},
        {"dot name", u"/data/..", u"", u"a.avi"},
        {"absolute", u"/data/down/b.avi", u"/data/down/", u"b.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEmuleTask* task = StartedTask();
        Progress(100);
        m_control.te_ctl_set_task_name(m_id, c.path.data(), uint32_t(c.path.size()));
        Refresh(task);
        EXPECT_EQ(task->Record().savePath, c.folder.empty() ? m_folder : c.folder);
        EXPECT_EQ(task->Record().name, c.taskName);
        task->DestroyEngineTask();
    }
}

TEST_F(EmuleTaskRefreshTest, EachPassFollowsTheEnginePathWhenEitherSideChanged) {
    CEmuleTask* task = StartedTask();
    Progress(100);
    const std::u16string first = u"/data/down/b.avi";
    m_control.te_ctl_set_task_name(m_id, first.data(), uint32_t(first.size()));
    Refresh(task);
    ASSERT_EQ(task->Record().savePath + task->Record().name, first);
    // The task renamed meanwhile: the engine's unchanged path wins again.
    ASSERT_EQ(task->UpdateName(u"mine.avi"), 1);
    Refresh(task);
    EXPECT_EQ(task->Record().name, u"b.avi");
    // The engine moves the file: the task follows.
    const std::u16string moved = u"/data/other/c.avi";
    m_control.te_ctl_set_task_name(m_id, moved.data(), uint32_t(moved.size()));
    Refresh(task);
    EXPECT_EQ(task->Record().savePath, u"/data/other/");
    EXPECT_EQ(task->Record().name, u"c.avi");
    task->DestroyEngineTask();
}

TEST_F(EmuleTaskRefreshTest, AnImportedTaskCountsNoSpeedForTheDataOnDisk) {
    os::ComPtr<ITask> handed;
    ASSERT_EQ(
        CreateImportedEmuleTask(&m_manager, ImportResult(testing::kEmuleLink, Path(u"a.avi")).Get(),
                                handed.Put()),
        S_OK);
    CEmuleTask* task = Adopt(std::move(handed));
    // The import marked the file as created, so with the temporary file present the start
    // continues its data instead of beginning anew.
    Touch(u"a.avi.emule.vd");
    m_id = Start(task);
    ASSERT_NE(m_id, NoEngineTask);
    task->GetTaskBasic()->SetStatus(TS_StartPending);
    uint32_t speed = 99;
    Progress(5000);  // already on disk
    Refresh(task);
    ASSERT_EQ(task->EmuleDetail()->GetDownloadSpeed(&speed), S_OK);
    EXPECT_EQ(speed, 0u);
    // The count does not grow between the passes, so the speed stays zero after the first pass as
    // well; 5000 is the base for the next step.
    Progress(5000);
    Refresh(task);
    ASSERT_EQ(task->EmuleDetail()->GetDownloadSpeed(&speed), S_OK);
    EXPECT_EQ(speed, 0u);
    Progress(6000);  // the first new bytes
    Refresh(task);
    ASSERT_EQ(task->EmuleDetail()->GetDownloadSpeed(&speed), S_OK);
    EXPECT_GT(speed, 0u);
    EXPECT_LE(speed, 1000u);  // the 1000 new bytes only
}

TEST_F(EmuleTaskRefreshTest, EngineStatesMapToStatuses) {
    // State 10 is read by context: it is ignored for a started task, ends a task in StopPending as
    // stopped, and fails one that is marked forbidden with code 17. A failureCode of 0 means the
    // code is not compared in that row.
    struct Case {
        const char* name;
        uint32_t before;
        int32_t state;
        bool forbidden;
        uint32_t after;
        uint32_t failureCode;
        bool keepsEngineTask;
    } cases[] = {
        {"downloading", TS_StartPending, 1, false, TS_Started, 0, true},
        {"stopped while not stopping", TS_Started, 10, false, TS_Started, 0, true},
        {"stopped while stopping", TS_StopPending, 10, false, TS_Stopped, 0, false},
        {"stopped and forbidden", TS_Started, 10, true, TS_Failed, 17, false},
        {"failed", TS_Started, 12, false, TS_Failed, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEmuleTask* task = StartedTask();
        task->GetTaskBasic()->SetStatus(c.before);
        if (c.forbidden) task->EmuleExtra()->UpdateForbidden(true);
        // Set directly because Progress would choose the state from the byte counts.
        m_control.te_ctl_set_task_progress(m_id, 10000, 100, 0);
        m_control.te_ctl_set_task_state(m_id, c.state);
        Refresh(task);
        EXPECT_EQ(task->GetTaskBasic()->GetStatusValue(), c.after);
        uint32_t code = 99;
        ASSERT_EQ(task->EmuleExtra()->GetFailureErrorCode(&code), S_OK);
        if (c.failureCode) {
            EXPECT_EQ(code, c.failureCode);
        }
        // The engine task is given up exactly in the rows that end as stopped or failed.
        EXPECT_EQ(task->GetEngineTask() != NoEngineTask, c.keepsEngineTask);
        task->DestroyEngineTask();
    }
}

TEST_F(EmuleTaskRefreshTest, ALostEngineTaskFailsTheTask) {
    CEmuleTask* task = StartedTask();
    // The engine forgets the task while the task still holds its id; the next pass returns 0,
    // fails the task with code 16 and gives up the id.
    ASSERT_EQ(m_control.te_ctl_drop_task(m_id), 1);
    EXPECT_EQ(Refresh(task), 0);
    EXPECT_EQ(task->GetTaskBasic()->GetStatusValue(), uint32_t(TS_Failed));
    uint32_t code = 0;
    ASSERT_EQ(task->EmuleExtra()->GetFailureErrorCode(&code), S_OK);
    EXPECT_EQ(code, 16u);
    EXPECT_EQ(task->GetEngineTask(), NoEngineTask);
}

TEST_F(EmuleTaskRefreshTest, OnlyAFullRefreshOfAnActiveTaskStoresTheTotals) {
    CEmuleTask* task = StartedTask();
    Progress(100);
    m_manager.ClearLog();
    // The second argument decides: with 0 the pass leaves the totals unstored, with 1 statement 66
    // is written, though the engine reports the same 100 bytes both times.
    Refresh(task, 0);
    EXPECT_FALSE(Wrote(66));
    Refresh(task, 1);
    EXPECT_TRUE(Wrote(66));
}

TEST_F(EmuleTaskRefreshTest, AShortRecordIsNotRead) {
    CEmuleTask* task = StartedTask();
    // Shorter than the record asked for. The pass does not use it: it returns 0, sets the tick to
    // 0 and, unlike for a lost engine task, leaves the status at StartPending.
    const uint8_t shortRecord[100] = {};
    m_control.te_ctl_set_answer_bytes("query_emule_task_info_set_u", shortRecord,
                                      sizeof shortRecord);
    uint32_t tick = 5;
    EXPECT_EQ(task->RefreshTaskDetailStatus(0, &tick), 0);
    EXPECT_EQ(tick, 0u);
    EXPECT_EQ(task->GetTaskBasic()->GetStatusValue(), uint32_t(TS_StartPending));
    m_control.te_ctl_set_answer_bytes("query_emule_task_info_set_u", nullptr, 0);
}

TEST_F(EmuleTaskRefreshTest, PeerCountsReachTheStatusDetailWhileRunning) {
    CEmuleTask* task = StartedTask();
    ScriptRecord([](te_emule_task_info& r) {
        r.total_peers = 7;
        r.connected_peers = 5;
        r.connected_seeds = 2;
        r.transferring_peers = 3;
        r.p2sp_download_speed = 400;
    });
    m_manager.ClearLog();
    Refresh(task);
    m_control.te_ctl_set_answer_bytes("query_emule_task_info_set_u", nullptr, 0);
    CEmuleTaskStatusDetail* detail = task->EmuleDetail();
    uint32_t value = 0;
    // The comma makes the call write value before value is compared, within one argument; the
    // HRESULT is dropped.
    EXPECT_EQ((detail->GetTotalPeerCount(&value), value), 7u);
    EXPECT_EQ((detail->GetConnectedPeerCount(&value), value), 5u);
    EXPECT_EQ((detail->GetConnectedSeedPeerCount(&value), value), 2u);
    EXPECT_EQ((detail->GetTransferingPeerCount(&value), value), 3u);
    EXPECT_EQ((detail->GetP2spDownloadSpeed(&value), value), 400u);
    EXPECT_EQ((detail->GetTotalResourceCount(&value), value), 7u);
    // 1 + 2 + 4 + 8 + 16 = 31: the five changes arrive together in one event.
    EXPECT_TRUE(Fired("EmuleStatusDetailChanged 31"));
}

TEST_F(EmuleTaskRefreshTest, TheRecordFeedsTheChannelsAndTheFileOperatorWithoutMoreQueries) {
    CEmuleTask* task = StartedTask();
    CEmuleTaskExtra* extra = task->EmuleExtra();
    CTaskFileOperator* fileOperator = extra->EnsureFileOperator();
    ScriptRecord([](te_emule_task_info& r) {
        r.res_stat1 = 4;
        r.res_stat2 = 5;
        r.passthrough = 2;  // VIP state: decided; no entries, so no resources
        r.remote_task_state = 2;
        r.head_first_status = 1;
        r.received = 4000;
    });
    m_manager.ClearLog();
    Refresh(task, 1);  // StartPending: the channels only begin their run
    Refresh(task, 1);
    m_control.te_ctl_set_answer_bytes("query_emule_task_info_set_u", nullptr, 0);
    EXPECT_EQ(Calls("get_task_res_stat_data"), 0u);
    EXPECT_EQ(Calls("query_downloaded_blocks"), 0u);
    uint32_t first = 0, second = 0;
    ASSERT_EQ(extra->ChannelInfo()->GetCommonP2sChannelServerInfo(&first, &second), S_OK);
    EXPECT_EQ(first, 4u);
    EXPECT_EQ(second, 5u);

    uint32_t status = 0;
    ASSERT_EQ(fileOperator->GetVipResourceInfoStatus(&status), S_OK);
    // The record's passthrough of 2 reads as status 3 here, and the list is handed out even though
    // the record brought no entries.
    EXPECT_EQ(status, 3u);
    IVipResourceInfoList* list = nullptr;
    ASSERT_EQ(fileOperator->GetVipResourceInfoList(&list), S_OK);
    list->Release();
    ASSERT_EQ(fileOperator->GetRemoteTaskStatus(&status), S_OK);
    EXPECT_EQ(status, 2u);
    EXPECT_TRUE(Fired("RemoteTaskStatusChanged"));
    EXPECT_TRUE(Fired("HeadFirstStatusChanged"));
}

TEST_F(EmuleTaskRefreshTest, SourcesAreResentByTheRefreshAndForgottenWhenTheEngineTaskStops) {
    CEmuleTask* task = StartedTask();
    Refresh(task);  // Started: the engine takes sources
    CEmuleTaskExtra* extra = task->EmuleExtra();
    CTaskFileOperator* fileOperator = extra->EnsureFileOperator();
    os::ComPtr<CVipServerInfo> server = CVipServerInfo::Create();
    ASSERT_EQ(server->SetUrl(u"http://mirror/a"), S_OK);
    ASSERT_EQ(server->SetResourceType(8), S_OK);
    IVipServerInfo* one[] = {server.Get()};
    ASSERT_EQ(fileOperator->AddOffLineServerResource(one, 1, false), S_OK);
    ASSERT_EQ(Calls("submit_add_server_resource_extendable_u_opt"), 1u);
    m_clock.Advance(10001);
    Refresh(task);  // its member answer: listed
    const std::u16string url = u"http://mirror/a";
    // Removed through the engine's own function table, so the task is not told and has to learn of
    // it from the engine's later answers. The trailing 8 is the resource type set on the server
    // above.
    ASSERT_EQ(CDownloadInterface::Functions().remove_server_resource_ex_u(
                  m_id, url.data(), uint32_t(url.size()), 0, 8),
              0);
    // The answer asked before the loss still lists it; the next one does not.
    for (int pass = 0; pass < 2; ++pass) {
        m_clock.Advance(10001);
        Refresh(task);
    }
    EXPECT_EQ(Calls("submit_add_server_resource_extendable_u_opt"), 2u) << "the engine lost it";

    // A stop: what the engine task was given goes with it.
    ScriptRecord([](te_emule_task_info& r) { r.passthrough = 2; });
    Refresh(task);
    m_control.te_ctl_set_answer_bytes("query_emule_task_info_set_u", nullptr, 0);
    ASSERT_EQ(fileOperator->EnableVipResource(true), S_OK);
    te_socket_connect_record connect{};
    const uint8_t block[4] = {1, 2, 3, 4};
    ASSERT_EQ(extra->SetSocketConnectInfo(&connect, block, 4), S_OK);
    uint32_t count = 0;
    // Succeeds now, so that the failure after the stop can be put down to the stop.
    ASSERT_EQ(fileOperator->GetResourceCount(8, &count), S_OK);
    // Called directly, without stopping the engine task, to check the clearing by itself: the VIP
    // status and list, the VIP switch, the server and the socket data all go.
    extra->OnEngineTaskStopped();
    uint32_t status = 0;
    EXPECT_EQ(fileOperator->GetVipResourceInfoStatus(&status), E_FAIL);
    IVipResourceInfoList* list = nullptr;
    EXPECT_EQ(fileOperator->GetVipResourceInfoList(&list), E_FAIL);
    EXPECT_EQ(fileOperator->IsVipResourceEnabled(), S_FALSE);
    EXPECT_TRUE(FAILED(fileOperator->GetResourceCount(8, &count))) << "the server was released";
    uint8_t* copy = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(extra->GetSocketConnectInfo(&connect, &copy, &size), S_FALSE);
}

TEST_F(EmuleTaskRefreshTest, ThePendingTrackLineGoesToTheDebugOutputWhileItListens) {
    CEmuleTask* task = StartedTask();
    Progress(4000);
    std::vector<std::u16string> lines;
    // The sink writes into the local lines, so the previous sink has to be put back before lines
    // goes out of scope. The text is copied because a view does not own its characters.
    const os::DebugSink previous = os::SetDebugSink(
        [&](std::u16string_view text) { lines.emplace_back(text.begin(), text.end()); });
    EXPECT_TRUE(os::IsDebugOutputOn());
    Refresh(task);
    os::SetDebugSink(previous);
    // State 1 and not 11, since 4000 is below the default size. The line is searched for among all
    // captured lines, so other output does not disturb the check.
    const std::u16string expected = u"PendingTrack : CDownloadInterface::QueryEmuleTaskInfo(" +
                                    os::FromUtf8(std::to_string(m_id)) +
                                    u") : lResult = 0, task_status : 1, recv_bytes : 4000, "
                                    u"complete_bytes : 4000, dwTickCount : 0";
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
}

}  // namespace
}  // namespace ZkTorvane
