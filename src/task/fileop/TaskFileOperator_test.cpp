#include "task/fileop/TaskFileOperator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/DownloadInterfaceQueryClass.h"
#include "storage/StorageTestSupport.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

constexpr int64_t kTaskId = 0x4000001;

class FakeOwner final : public ITaskFileOperatorOwner {
public:
    void AddRefOwner() override { ++ownerRefs; }
    void ReleaseOwner() override {
        --ownerRefs;
        if (onRelease) onRelease();
    }
    uint32_t GetLogicFileIndex() override { return logicIndex; }
    int32_t GetFileIndex() override { return fileIndex; }
    uint64_t GetTaskId() override { return kTaskId; }
    int32_t GetEngineTaskId() override { return engineTask; }
    std::u16string GetFileName() override { return name; }
    CCommandProcessor* GetCommandExecutor() override { return executor; }
    bool IsPersistent() override { return persistent; }
    bool IsFileSelected() override { return selected; }
    bool IsFileActive() override { return true; }
    uint32_t GetTaskType() override { return taskType; }
    uint32_t GetTaskStatus() override { return status; }
    void FireRemoteTaskStatusChanged(CTaskFileOperator* fileOperator) override {
        EXPECT_NE(fileOperator, nullptr);
        ++remoteEvents;
    }
    HRESULT CountVipResourceUse(bool on) override {
        vipUse.push_back(on);
        return vipUseAnswer;
    }
    bool HasTaskMgr() override { return true; }
    void FireHeadFirstStatusChanged(ITaskFileOperator4* fileOperator) override {
        EXPECT_NE(fileOperator, nullptr);
        ++headFirstEvents;
    }

    int ownerRefs = 0;
    std::function<void()> onRelease;
    uint32_t logicIndex = 0;
    int32_t fileIndex = 0;
    int32_t engineTask = NoEngineTask;
    std::u16string name = u"movie.mkv";
    CCommandProcessor* executor = nullptr;
    bool persistent = true;
    bool selected = true;
    uint32_t taskType = 1;
    uint32_t status = 5;
    int headFirstEvents = 0;
    int remoteEvents = 0;
    std::vector<bool> vipUse;
    HRESULT vipUseAnswer = S_FALSE;
};

// An operator of a fake owner; the owner's reference is dropped at the end.
struct OwnedOperator {
    FakeOwner owner;
    CTaskFileOperator* op = nullptr;
    OwnedOperator() { EXPECT_EQ(CTaskFileOperator::Create(&owner, &op), S_OK); }
    ~OwnedOperator() {
        if (op) op->Release();
    }
};

TEST(TaskFileOperatorTest, AnotherHolderKeepsTheOwner) {
    OwnedOperator o;
    ITaskFileOperator6* held = nullptr;
    ASSERT_EQ(o.op->QueryInterface(ITaskFileOperator6::kIid, reinterpret_cast<void**>(&held)),
              S_OK);
    EXPECT_EQ(o.owner.ownerRefs, 1);
    o.op->AddRef();
    EXPECT_EQ(o.owner.ownerRefs, 1);
    o.op->Release();
    EXPECT_EQ(held->Release(), 1u);
    EXPECT_EQ(o.owner.ownerRefs, 0);
    void* none = nullptr;
    EXPECT_EQ(o.op->QueryInterface(os::IUnknown::kIid, &none), S_OK);
    static_cast<os::IUnknown*>(none)->Release();
    EXPECT_EQ(o.op->QueryInterface(os::MakeGuid("00000000-0000-0000-0000-0000000000AB"), &none),
              E_NOINTERFACE);
}

TEST(TaskFileOperatorTest, ReleaseThatEndsTheOwnerTouchesNothingAfterwards) {
    // The script's release lets go of the owner, whose end drops the owner's own
    // reference to the operator inside that call.
    OwnedOperator o;
    CTaskFileOperator* op = o.op;
    o.op = nullptr;
    op->AddRef();
    o.owner.onRelease = [op] { op->Release(); };
    EXPECT_EQ(op->Release(), 1u);
    EXPECT_EQ(o.owner.ownerRefs, 0);
}

TEST(TaskFileOperatorTest, PlayUrlNeedsIdPortAndAFileIndex) {
    OwnedOperator o;
    CTaskFileOperator::SetPlayPort(0);
    os::BSTR url = nullptr;
    EXPECT_EQ(o.op->GetPlayUrl(nullptr), E_INVALIDARG);
    EXPECT_EQ(o.op->SetPlayId(7), 1);
    EXPECT_EQ(o.op->SetPlayId(7), 0);
    EXPECT_EQ(o.op->GetPlayUrl(&url), E_FAIL);
    CTaskFileOperator::SetPlayPort(5000);
    o.owner.fileIndex = -1;
    EXPECT_EQ(o.op->GetPlayUrl(&url), E_FAIL);
    EXPECT_EQ(url, nullptr);
    o.owner.fileIndex = 0;
    ASSERT_EQ(o.op->GetPlayUrl(&url), S_OK);
    EXPECT_EQ(std::u16string(url, os::SysStringLen(url)), u"http://127.0.0.1:5000/NyYw.mkv");
    os::SysFreeString(url);
    CTaskFileOperator::SetPlayPort(0);
}

TEST(TaskFileOperatorTest, ByteCountsFailUntilCountedAndSaveWaitsForAnExecutor) {
    OwnedOperator o;
    uint64_t size = 0;
    EXPECT_EQ(o.op->GetResourceDownloadSize(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(o.op->GetResourceDownloadSize(1, &size), E_FAIL);
    const std::vector<uint8_t> blob = {1, 0, 0, 0, 4, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0};
    o.op->LoadOptionalChannelDataSize(blob);
    ASSERT_EQ(o.op->GetResourceDownloadSize(4, &size), S_OK);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(o.op->SaveOptionalChannelDataSize(), blob);

    CFamilyResultInfoProcesser record(kP2spFamilyLayout, RecordOwnership::Holder);
    record.Attach(CResultInfoProcesser::CreateRecordBlock(kP2spFamilyLayout.needLength));
    record.SetMask(~uint64_t{0});
    record.AddByteCountEntry({4, 50});
    o.op->UpdateOptionalChannelDataSize(record);
    EXPECT_EQ(o.op->GetResourceTypeBytes(4), 150u);
    EXPECT_EQ(o.op->GetFlags() & CTaskFileOperator::kByteCountsSaved, 0u);
    // Without an executor nothing is stored, so the counts are still unsaved.
    o.op->SaveByteCounts();
    EXPECT_EQ(o.op->GetFlags() & CTaskFileOperator::kByteCountsSaved, 0u);
}

TEST(TaskFileOperatorTest, RemoteTaskStatusTakesStatesZeroToThreeAndFiresOnChange) {
    OwnedOperator o;
    uint32_t status = 0;
    EXPECT_EQ(o.op->GetRemoteTaskStatus(&status), E_FAIL);
    EXPECT_EQ(o.op->IsRemoteTaskStatusTracked(), S_FALSE);
    EXPECT_EQ(o.op->TrackRemoteTaskStatus(true), S_OK);
    EXPECT_EQ(o.op->IsRemoteTaskStatusTracked(), S_OK);
    CFamilyResultInfoProcesser record(kEmuleFamilyLayout, RecordOwnership::Holder);
    record.Attach(CResultInfoProcesser::CreateRecordBlock(kEmuleFamilyLayout.needLength));
    record.SetMask(~uint64_t{0});
    struct Case {
        uint32_t state;
        uint32_t stored;
        int events;
    } cases[] = {{2, 2, 1}, {2, 2, 1}, {4, 2, 1}, {0, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        record.SetRemoteTaskState(c.state);
        o.op->UpdateRemoteTaskStatus(record);
        ASSERT_EQ(o.op->GetRemoteTaskStatus(&status), S_OK);
        EXPECT_EQ(status, c.stored);
        EXPECT_EQ(o.owner.remoteEvents, c.events);
    }
}

// The operator against the engine's call log.
class TaskFileOperatorEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        m_engineTask = m_control.NewP2spTask(u"http://host/movie.mkv", u"/d/", u"movie.mkv", 936);
        ASSERT_NE(m_engineTask, TE_NO_ENGINE_TASK);
        m_o.owner.engineTask = m_engineTask;
        m_o.owner.fileIndex = 3;
        m_control.te_ctl_clear_log();
    }
    void TearDown() override {
        if (m_o.op) m_o.op->Release();
        m_o.op = nullptr;
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
    }
    std::string LastCall(const char* function) {
        char buffer[256] = {};
        m_control.te_ctl_last_call(function, buffer, sizeof buffer);
        return buffer;
    }
    uint32_t Calls(const char* function) { return m_control.te_ctl_call_count(function); }
    std::string Task() { return std::to_string(m_engineTask); }

    zk::testing::EngineControl m_control;
    te_task_id m_engineTask = NoEngineTask;
    OwnedOperator m_o;
};

TEST_F(TaskFileOperatorEngineTest, HeadFirstTimeGoesToTheEngineForASelectedFileWithAnIndex) {
    ASSERT_EQ(m_o.op->SetDownloadVideoFileTime(1500), S_OK);
    EXPECT_EQ(LastCall("set_need_download_video_file_index"),
              "set_need_download_video_file_index(" + Task() + ",3,1500)");
    m_o.owner.fileIndex = -1;
    m_o.op->ApplyVideoHeadFirstTime();
    m_o.owner.fileIndex = 3;
    m_o.owner.selected = false;
    m_o.op->ApplyVideoHeadFirstTime();
    m_o.owner.selected = true;
    ASSERT_EQ(m_o.op->SetDownloadVideoFileTime(-1), S_OK);
    EXPECT_EQ(Calls("set_need_download_video_file_index"), 1u);
}

TEST_F(TaskFileOperatorEngineTest, HeadFirstStatusIsPolledStoredOnceAndItsHandleReleased) {
    m_o.op->SetVideoHeadFirstTime(0);
    const uint64_t status = 2;
    m_control.te_ctl_set_answer_values("query_get_head_first_status_result", &status, 1);
    m_o.op->PollHeadFirstStatus();  // submits
    EXPECT_EQ(LastCall("submit_get_head_first_status_opt"),
              "submit_get_head_first_status_opt(" + Task() + ",3,ptr)");
    m_o.op->PollHeadFirstStatus();  // pending, keeps the handle
    EXPECT_EQ(m_o.owner.headFirstEvents, 0);
    m_o.op->PollHeadFirstStatus();  // the answer, then the next query
    uint32_t stored = 0;
    ASSERT_EQ(m_o.op->GetHeadFirstStatus(&stored), S_OK);
    EXPECT_EQ(stored, 2u);
    EXPECT_EQ(m_o.owner.headFirstEvents, 1);
    EXPECT_EQ(Calls("submit_get_head_first_status_opt"), 2u);
    m_control.te_ctl_push_result("submit_get_head_first_status_opt", TE_ERROR_GENERIC);
    m_control.te_ctl_finish_handle(
        m_control.te_ctl_last_handle("submit_get_head_first_status_opt"));
    m_o.op
        ->PollHeadFirstStatus();  // same status: no second event; the refused submit holds nothing
    EXPECT_EQ(m_o.owner.headFirstEvents, 1);
}

TEST_F(TaskFileOperatorEngineTest, DownloadPositionIsSentOncePerValueWhileRunning) {
    m_o.op->ApplyDownloadPosition();  // none set
    ASSERT_EQ(m_o.op->SetDownloadPosition(0x100000002ull), S_OK);
    m_o.owner.status = 7;
    m_o.op->ApplyDownloadPosition();
    EXPECT_EQ(Calls("set_play_position"), 0u);
    m_o.owner.status = 4;
    m_o.op->ApplyDownloadPosition();
    m_o.op->ApplyDownloadPosition();
    EXPECT_EQ(LastCall("set_play_position"), "set_play_position(" + Task() + ",3,2,1)");
    ASSERT_EQ(m_o.op->SetDownloadPosition(0x100000002ull), S_OK);
    m_o.op->ApplyDownloadPosition();
    EXPECT_EQ(Calls("set_play_position"), 1u);
    m_o.owner.fileIndex = -1;
    ASSERT_EQ(m_o.op->SetDownloadPosition(9), S_OK);
    m_o.op->ApplyDownloadPosition();
    EXPECT_EQ(Calls("set_play_position"), 1u);
}

TEST_F(TaskFileOperatorEngineTest, ResourceDataBytesComeFromTheEngine) {
    const te_byte_count_entry counts[2] = {{1, 700}, {4, 500}};
    m_control.te_ctl_set_task_byte_counts(m_engineTask, counts, 2);
    m_o.op->QueryResourceDataBytes();
    EXPECT_EQ(LastCall("get_data_bytes_of_resource"),
              "get_data_bytes_of_resource(" + Task() + ",3,ptr,ptr)");
    EXPECT_EQ(m_o.op->GetResourceTypeBytes(1), 700u);
    EXPECT_EQ(m_o.op->GetResourceTypeBytes(4), 500u);
    m_o.owner.fileIndex = -1;
    m_o.op->QueryResourceDataBytes();
    EXPECT_EQ(Calls("get_data_bytes_of_resource"), 1u);
}

TEST_F(TaskFileOperatorEngineTest, CdnKindsNeedTheEnginesCountsAndAreRefreshedWhenEnabled) {
    zk::testing::FakeClock clock;
    uint32_t count = 0;
    EXPECT_EQ(m_o.op->GetCdnResourceCount(8, &count), E_FAIL);
    EXPECT_EQ(m_o.op->AddCdnResource(8), E_FAIL);
    const te_resource_count_entry counts[] = {{8, 3}, {9, 0}};
    m_o.op->SetCdnResourceCounts(counts);
    ASSERT_EQ(m_o.op->GetCdnResourceCount(8, &count), S_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(m_o.op->GetCdnResourceCount(7, &count), S_FALSE);
    EXPECT_EQ(m_o.op->IsCdnResourceEnabled(8), S_FALSE);
    EXPECT_EQ(m_o.op->AddCdnResource(8), S_OK);
    EXPECT_EQ(m_o.op->AddCdnResource(8), S_FALSE);
    ASSERT_EQ(m_o.op->EnableVipResource(true), S_OK);

    m_o.op->RefreshMemberResources();
    EXPECT_EQ(LastCall("add_resources"), "add_resources(" + Task() + ",3,8)");
    EXPECT_EQ(LastCall("add_member_cdn_resources"), "add_member_cdn_resources(" + Task() + ",3)");
    clock.Advance(30000);
    m_o.op->RefreshMemberResources();  // not strictly more than 30000 ms
    EXPECT_EQ(Calls("add_resources"), 1u);
    clock.Advance(1);
    m_o.op->RefreshMemberResources();
    EXPECT_EQ(Calls("add_resources"), 2u);

    // Turning VIP resources off at the task level takes them back at once.
    ASSERT_EQ(m_o.op->EnableVipResource(false), S_OK);
    EXPECT_EQ(LastCall("discard_member_cdn_resource"),
              "discard_member_cdn_resource(" + Task() + ")");
    EXPECT_EQ(m_o.owner.vipUse, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_o.op->RemoveCdnResoure(8), S_OK);
    EXPECT_EQ(LastCall("discard_resources"), "discard_resources(" + Task() + ",3,8)");
    EXPECT_EQ(m_o.op->RemoveCdnResoure(8), S_FALSE);

    // No engine call for a file without an index.
    m_o.owner.fileIndex = -1;
    EXPECT_EQ(m_o.op->AddCdnResource(9), S_OK);
    m_o.op->RefreshMemberResources();
    EXPECT_EQ(m_o.op->RemoveCdnResoure(9), S_OK);
    EXPECT_EQ(Calls("add_resources"), 2u);
    EXPECT_EQ(Calls("discard_resources"), 1u);
    m_o.op->ClearCdnResourceCounts();
    EXPECT_EQ(m_o.op->IsCdnResourceEnabled(8), E_FAIL);
}

TEST_F(TaskFileOperatorEngineTest, ABtFileCountsItsVipUseInItsExtra) {
    m_o.owner.vipUseAnswer = E_FAIL;  // no file or extra
    EXPECT_EQ(m_o.op->EnableVipResource(true), E_FAIL);
    EXPECT_EQ(m_o.op->IsVipResourceEnabled(), S_FALSE);
    m_o.owner.vipUseAnswer = S_OK;
    ASSERT_EQ(m_o.op->EnableVipResource(true), S_OK);
    ASSERT_EQ(m_o.op->EnableVipResource(true), S_OK);
    ASSERT_EQ(m_o.op->EnableVipResource(false), S_OK);
    EXPECT_EQ(m_o.owner.vipUse, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(Calls("discard_member_cdn_resource"), 0u);  // the extra's own count decides
}

TEST_F(TaskFileOperatorEngineTest, ATrackedTypeIsQueriedOnRestartAndItsHandleGoesWithIt) {
    uint32_t count = 0;
    EXPECT_EQ(m_o.op->GetResourceCount(8, &count), E_FAIL);
    ASSERT_EQ(m_o.op->TrackResourceStatusDetail(8, true), S_OK);
    m_o.op->RestartMemberResourceQueries();
    EXPECT_EQ(LastCall("submit_get_member_res_info_opt"),
              "submit_get_member_res_info_opt(" + Task() + ",3,8,ptr)");
    m_o.op->RestartMemberResourceQueries();  // pending: no second query
    EXPECT_EQ(Calls("submit_get_member_res_info_opt"), 1u);
    ASSERT_EQ(m_o.op->GetResourceCount(8, &count), S_OK);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(m_o.op->TrackResourceStatusDetail(8, false), S_OK);
    EXPECT_EQ(m_o.op->GetResourceCount(8, &count), E_FAIL);
}

// The stored columns of a BitTorrent file, written through the executor.
class TaskFileOperatorStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_database.OpenVerified());
        // Position 0 of the task is the torrent's file 5.
        ASSERT_TRUE(
            testing::Exec(m_database.db(), "INSERT INTO BtFile(BtTaskId, FileIndex) VALUES(" +
                                               std::to_string(kTaskId) + ", 5), (" +
                                               std::to_string(kTaskId) + ", 0)"));
        m_host.SetStatementSet(&m_database.set);
        ASSERT_TRUE(m_host.Init());
        m_o.owner.executor = &m_host.executor();
        m_o.owner.taskType = 2;
        m_o.owner.logicIndex = 0;
        m_o.owner.fileIndex = 5;
    }
    int64_t Column(const std::string& expression, int fileIndex) {
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !m_host.executor().IsBusy(); }));
        return testing::QueryInt(m_database.db(),
                                 "SELECT " + expression +
                                     " FROM BtFile WHERE BtTaskId=" + std::to_string(kTaskId) +
                                     " AND FileIndex=" + std::to_string(fileIndex));
    }

    testing::TestDatabase m_database;
    zk::testing::CommandHost m_host;
    OwnedOperator m_o;
};

TEST_F(TaskFileOperatorStorageTest, BtFileColumnsAreWrittenByThePrimitiveIndex) {
    m_o.op->LoadOptionalChannelDataSize({});
    CFamilyResultInfoProcesser record(kBtFileInfoLayout, RecordOwnership::Holder);
    record.Attach(CResultInfoProcesser::CreateRecordBlock(kBtFileInfoLayout.needLength));
    record.SetMask(~uint64_t{0});
    record.AddByteCountEntry({2, 9});
    m_o.op->UpdateOptionalChannelDataSize(record);
    m_o.op->SaveByteCounts();
    EXPECT_NE(m_o.op->GetFlags() & CTaskFileOperator::kByteCountsSaved, 0u);
    ASSERT_EQ(m_o.op->SetDownloadVideoFileTime(1200), S_OK);
    EXPECT_EQ(Column("length(OptionalChannelDataSize)", 5), 16);
    EXPECT_EQ(Column("VideoHeadFirstTime", 5), 1200);
    EXPECT_EQ(Column("OptionalChannelDataSize IS NULL AND VideoHeadFirstTime IS NULL", 0), 1);

    // Saved once: a second save without a new count writes nothing.
    ASSERT_TRUE(testing::Exec(m_database.db(), "UPDATE BtFile SET OptionalChannelDataSize=NULL"));
    m_o.op->SaveByteCounts();
    EXPECT_EQ(Column("OptionalChannelDataSize IS NULL", 5), 1);
}

}  // namespace
}  // namespace ZkTorvane
