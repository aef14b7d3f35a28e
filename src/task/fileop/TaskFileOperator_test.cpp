/*
 * Drives the task file operator through its public calls and checks the result in one of three
 * places: its own getters, the counters of a fake owner, or the log of a scripted engine. The
 * plain tests use just an operator and its owner, while the engine fixture adds a real engine
 * task, and the source and request fixtures build on that one. The storage fixture stands apart
 * and reads back what an executor wrote to a test database. Time moves when a test advances a fake
 * clock, so polling intervals are exact to the millisecond. The play port is static and outlives a
 * single operator, so tests that depend on it put it back to 0.
 */
#include "task/fileop/TaskFileOperator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/DownloadInterfaceQueryClass.h"
#include "foundation/KernelResults.h"
#include "storage/StorageTestSupport.h"
#include "task/RequestTestSupport.h"
#include "task/fileop/CdnResourceCountRequest.h"
#include "task/fileop/FileOperatorTestSupport.h"
#include "task/fileop/PlayUrlRequest.h"
#include "task/fileop/VipResourceInfoListRequest.h"
#include "task/fileop/VipResourceInfoStatusRequest.h"
#include "task/verify/TaskVerificationRecord.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

using testing::FakeOwner;
using testing::kTaskId;
using testing::OwnedOperator;

// The owner is held once for as long as someone besides the fixture holds the operator, however
// many such holders there are. The count goes from 1 to 2 at QueryInterface and to 3 at AddRef,
// yet ownerRefs stays at 1; it falls to 0 when the count is back at 1.
TEST(TaskFileOperatorTest, AnotherHolderKeepsTheOwner) {
    OwnedOperator o;
    ITaskFileOperator6* held = nullptr;
    ASSERT_EQ(o.op->QueryInterface(ITaskFileOperator6::kIid, reinterpret_cast<void**>(&held)),
              S_OK);
    EXPECT_EQ(o.owner.ownerRefs, 1);
    o.op->AddRef();
    EXPECT_EQ(o.owner.ownerRefs, 1);
    o.op->Release();
    // The 1 that remains is the fixture's own reference, and reaching it is what lets go of the
    // owner.
    EXPECT_EQ(held->Release(), 1u);
    EXPECT_EQ(o.owner.ownerRefs, 0);
    void* none = nullptr;
    // IUnknown is answered as well, and it takes a reference that has to be given back like the
    // others.
    EXPECT_EQ(o.op->QueryInterface(os::IUnknown::kIid, &none), S_OK);
    static_cast<os::IUnknown*>(none)->Release();
    EXPECT_EQ(o.op->QueryInterface(os::MakeGuid("00000000-0000-0000-0000-0000000000AB"), &none),
              E_NOINTERFACE);
}

// Covers a release that re-enters the operator: letting go of the owner can drop the last
// reference while the outer Release is still running.
TEST(TaskFileOperatorTest, ReleaseThatEndsTheOwnerTouchesNothingAfterwards) {
    // The script's release lets go of the owner, whose end drops the owner's own
    // reference to the operator inside that call.
    OwnedOperator o;
    CTaskFileOperator* op = o.op;
    // The reference the fixture held is dropped by onRelease below, so the pointer is cleared to
    // keep one release per reference.
    o.op = nullptr;
    op->AddRef();
    o.owner.onRelease = [op] { op->Release(); };
    // The count goes from 2 to 1, which releases the owner, whose callback takes it to 0 before
    // this call returns. The 1 must therefore be worked out before the owner is let go, since the
    // object may be gone afterwards.
    EXPECT_EQ(op->Release(), 1u);
    EXPECT_EQ(o.owner.ownerRefs, 0);
}

// Takes away one input of the play URL at a time: first the port is 0, then the file index is -1,
// and then id 7, port 5000 and index 0 are all present.
TEST(TaskFileOperatorTest, PlayUrlNeedsIdPortAndAFileIndex) {
    OwnedOperator o;
    // The port is shared by all operators, so a value left by another test would make the first
    // E_FAIL below come out as a success.
    CTaskFileOperator::SetPlayPort(0);
    os::BSTR url = nullptr;
    EXPECT_EQ(o.op->GetPlayUrl(nullptr), E_INVALIDARG);
    // The result tells whether the id changed: 1 for a new value, 0 when the same value is set
    // again.
    EXPECT_EQ(o.op->SetPlayId(7), 1);
    EXPECT_EQ(o.op->SetPlayId(7), 0);
    EXPECT_EQ(o.op->GetPlayUrl(&url), E_FAIL);
    CTaskFileOperator::SetPlayPort(5000);
    o.owner.fileIndex = -1;
    EXPECT_EQ(o.op->GetPlayUrl(&url), E_FAIL);
    // A failed call leaves the caller's string null, so there is nothing to free after the two
    // failures.
    EXPECT_EQ(url, nullptr);
    o.owner.fileIndex = 0;
    ASSERT_EQ(o.op->GetPlayUrl(&url), S_OK);
    EXPECT_EQ(os::BstrToString(url), u"http://127.0.0.1:5000/NyYw.mkv");
    os::SysFreeString(url);
    CTaskFileOperator::SetPlayPort(0);
}

// Covers both sources of byte counts, the stored blob and a result record, and the flag that tells
// whether they have been saved.
TEST(TaskFileOperatorTest, ByteCountsFailUntilCountedAndSaveWaitsForAnExecutor) {
    OwnedOperator o;
    uint64_t size = 0;
    EXPECT_EQ(o.op->GetResourceDownloadSize(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(o.op->GetResourceDownloadSize(1, &size), E_FAIL);
    const std::vector<uint8_t> blob = {1, 0, 0, 0, 4, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0};
    // Loading gives type 4 a size of 100, and saving straight afterwards returns the same bytes,
    // so a load and save round trip loses nothing.
    o.op->LoadOptionalChannelDataSize(blob);
    ASSERT_EQ(o.op->GetResourceDownloadSize(4, &size), S_OK);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(o.op->SaveOptionalChannelDataSize(), blob);

    CFamilyResultInfoProcesser record(kP2spFamilyLayout, RecordOwnership::Holder);
    record.Attach(CResultInfoProcesser::CreateRecordBlock(kP2spFamilyLayout.needLength));
    // With every mask bit set, no field of the record is left out on account of the mask.
    record.SetMask(~uint64_t{0});
    record.AddByteCountEntry({4, 50});
    o.op->UpdateOptionalChannelDataSize(record);
    // The loaded amount is a base that the record adds to: 100 from the blob plus 50 from the
    // record makes 150. Replacing it would lose what earlier runs downloaded.
    EXPECT_EQ(o.op->GetResourceTypeBytes(4), 150u);
    EXPECT_EQ(o.op->GetFlags() & CTaskFileOperator::kByteCountsSaved, 0u);
    // Without an executor nothing is stored, so the counts are still unsaved.
    o.op->SaveByteCounts();
    EXPECT_EQ(o.op->GetFlags() & CTaskFileOperator::kByteCountsSaved, 0u);
}

// A status can be read once the first record has been taken in; before that the getter fails
// instead of reporting 0, which is itself a valid state.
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
    // The events column is a running total, not a count per row. State 2 fires once and its repeat
    // does not; 4 is out of range, so 2 stays stored with no event; 0 is valid and different,
    // which makes the second event.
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
    // Creates a P2SP task in the engine and points the owner at it with file index 3. The log is
    // cleared last, so that calls made while setting up don't show in the counts the tests check.
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        m_engineTask = m_control.NewP2spTask(u"http://host/movie.mkv", u"/d/", u"movie.mkv", 936);
        ASSERT_NE(m_engineTask, TE_NO_ENGINE_TASK);
        m_o.owner.engineTask = m_engineTask;
        m_o.owner.fileIndex = 3;
        m_control.te_ctl_clear_log();
    }
    // Works as a leak check for the tests of this fixture and of those derived from it. The
    // operator has to go first, because it gives back engine handles it still holds, and then no
    // handle may be live.
    void TearDown() override {
        if (m_o.op) m_o.op->Release();
        m_o.op = nullptr;
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
    }
    // Gives the latest logged call of one engine function as text, with its arguments. The buffer
    // starts zeroed, so the result is an empty string if nothing is written to it.
    std::string LastCall(const char* function) {
        char buffer[256] = {};
        m_control.te_ctl_last_call(function, buffer, sizeof buffer);
        return buffer;
    }
    // Counts from the moment SetUp cleared the log, so later checks in a test are running totals
    // that include its earlier calls.
    uint32_t Calls(const char* function) { return m_control.te_ctl_call_count(function); }
    std::string Task() { return std::to_string(m_engineTask); }

    zk::testing::EngineControl m_control;
    te_task_id m_engineTask = NoEngineTask;
    // Declared after the engine control so that it is destroyed before it, while the engine is
    // still there.
    OwnedOperator m_o;
};

// Setting a time sends it to the engine in the same call when the file is selected and has an
// index.
TEST_F(TaskFileOperatorEngineTest, HeadFirstTimeGoesToTheEngineForASelectedFileWithAnIndex) {
    ASSERT_EQ(m_o.op->SetDownloadVideoFileTime(1500), S_OK);
    EXPECT_EQ(LastCall("set_need_download_video_file_index"),
              "set_need_download_video_file_index(" + Task() + ",3,1500)");
    // Two cases that must send nothing follow, a file without an index and an unselected one. Both
    // fields are restored in between, so each condition is tested alone.
    m_o.owner.fileIndex = -1;
    m_o.op->ApplyVideoHeadFirstTime();
    m_o.owner.fileIndex = 3;
    m_o.owner.selected = false;
    m_o.op->ApplyVideoHeadFirstTime();
    m_o.owner.selected = true;
    // A time of -1 is accepted but not passed on, so the count stays at the one call made for
    // 1500.
    ASSERT_EQ(m_o.op->SetDownloadVideoFileTime(-1), S_OK);
    EXPECT_EQ(Calls("set_need_download_video_file_index"), 1u);
}

// Follows one query through three polls: submit, still pending, answered. The answering poll also
// submits the next query, which is why two submits are counted.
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
    // The refusal is queued for the submit that the next poll makes after reading its answer. The
    // handle finished below belongs to the second query, which is still outstanding.
    m_control.te_ctl_push_result("submit_get_head_first_status_opt", TE_ERROR_GENERIC);
    m_control.te_ctl_finish_handle(
        m_control.te_ctl_last_handle("submit_get_head_first_status_opt"));
    m_o.op
        ->PollHeadFirstStatus();  // same status: no second event; the refused submit holds nothing
    // The answer is 2 again, so no event is fired. The refused submit must leave no handle behind,
    // or the check in TearDown would fail.
    EXPECT_EQ(m_o.owner.headFirstEvents, 1);
}

// A position goes out once the task runs, and it is remembered as sent so that repeated passes
// cost no engine call.
TEST_F(TaskFileOperatorEngineTest, DownloadPositionIsSentOncePerValueWhileRunning) {
    m_o.op->ApplyDownloadPosition();  // none set
    ASSERT_EQ(m_o.op->SetDownloadPosition(0x100000002ull), S_OK);
    // Status 7 does not count as running, so the position is kept and goes out after the change to
    // status 4 below.
    m_o.owner.status = 7;
    m_o.op->ApplyDownloadPosition();
    EXPECT_EQ(Calls("set_play_position"), 0u);
    m_o.owner.status = 4;
    m_o.op->ApplyDownloadPosition();
    m_o.op->ApplyDownloadPosition();
    // The 64-bit position is passed as two halves, low one first: 0x100000002 becomes 2 and 1.
    EXPECT_EQ(LastCall("set_play_position"), "set_play_position(" + Task() + ",3,2,1)");
    // Setting the value that was already sent does not mark it as new, so the total stays at 1.
    ASSERT_EQ(m_o.op->SetDownloadPosition(0x100000002ull), S_OK);
    m_o.op->ApplyDownloadPosition();
    EXPECT_EQ(Calls("set_play_position"), 1u);
    m_o.owner.fileIndex = -1;
    // The value 9 is new and the task runs, so the missing file index is what holds the call back.
    ASSERT_EQ(m_o.op->SetDownloadPosition(9), S_OK);
    m_o.op->ApplyDownloadPosition();
    EXPECT_EQ(Calls("set_play_position"), 1u);
}

// The engine's per-type counts end up behind the same getter that serves counts from blobs and
// records. Without a file index the query is not made.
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

// Until the engine's counts are known, the calls for a kind fail. After that, S_FALSE means that
// nothing changed or that the kind is not there or not enabled.
TEST_F(TaskFileOperatorEngineTest, CdnKindsNeedTheEnginesCountsAndAreRefreshedWhenEnabled) {
    zk::testing::FakeClock clock;
    uint32_t count = 0;
    EXPECT_EQ(m_o.op->GetCdnResourceCount(8, &count), E_FAIL);
    EXPECT_EQ(m_o.op->AddCdnResource(8), E_FAIL);
    // Kind 9 is listed with a count of 0. Being listed is enough for it to be added further down.
    const te_resource_count_entry counts[] = {{8, 3}, {9, 0}};
    m_o.op->SetCdnResourceCounts(counts);
    ASSERT_EQ(m_o.op->GetCdnResourceCount(8, &count), S_OK);
    EXPECT_EQ(count, 3u);
    // A kind missing from a known list gives S_FALSE, as distinct from the E_FAIL returned while
    // there was no list.
    EXPECT_EQ(m_o.op->GetCdnResourceCount(7, &count), S_FALSE);
    EXPECT_EQ(m_o.op->IsCdnResourceEnabled(8), S_FALSE);
    EXPECT_EQ(m_o.op->AddCdnResource(8), S_OK);
    EXPECT_EQ(m_o.op->AddCdnResource(8), S_FALSE);
    ASSERT_EQ(m_o.op->EnableVipResource(true), S_OK);

    // One pass makes two separate requests: the enabled kind 8 through add_resources and the
    // member resources of the task through add_member_cdn_resources.
    m_o.op->RefreshMemberResources();
    EXPECT_EQ(LastCall("add_resources"), "add_resources(" + Task() + ",3,8)");
    EXPECT_EQ(LastCall("add_member_cdn_resources"), "add_member_cdn_resources(" + Task() + ",3)");
    clock.Advance(30000);
    m_o.op->RefreshMemberResources();  // not strictly more than 30000 ms
    EXPECT_EQ(Calls("add_resources"), 1u);
    // The total since the last pass is now 30001 ms, the first value beyond the interval, so kind
    // 8 is requested again.
    clock.Advance(1);
    m_o.op->RefreshMemberResources();
    EXPECT_EQ(Calls("add_resources"), 2u);

    // Turning VIP resources off at the task level takes them back at once.
    ASSERT_EQ(m_o.op->EnableVipResource(false), S_OK);
    EXPECT_EQ(LastCall("discard_member_cdn_resource"),
              "discard_member_cdn_resource(" + Task() + ")");
    EXPECT_EQ(m_o.owner.vipUse, (std::vector<bool>{true, false}));
    // A removal is sent to the engine at once. The repeat further down finds the kind already
    // disabled, returns S_FALSE and leaves the discard count at 1.
    EXPECT_EQ(m_o.op->RemoveCdnResoure(8), S_OK);
    EXPECT_EQ(LastCall("discard_resources"), "discard_resources(" + Task() + ",3,8)");
    EXPECT_EQ(m_o.op->RemoveCdnResoure(8), S_FALSE);

    // No engine call for a file without an index.
    m_o.owner.fileIndex = -1;
    // The kind is still recorded as enabled and disabled without an index, so the calls succeed
    // while the engine totals stay as they were.
    EXPECT_EQ(m_o.op->AddCdnResource(9), S_OK);
    m_o.op->RefreshMemberResources();
    EXPECT_EQ(m_o.op->RemoveCdnResoure(9), S_OK);
    EXPECT_EQ(Calls("add_resources"), 2u);
    EXPECT_EQ(Calls("discard_resources"), 1u);
    // Clearing goes back to the state before the counts arrived, so the answer is E_FAIL and not
    // S_FALSE.
    m_o.op->ClearCdnResourceCounts();
    EXPECT_EQ(m_o.op->IsCdnResourceEnabled(8), E_FAIL);
}

// The owner's answer decides who keeps count of VIP use. A failure leaves the operator disabled;
// with S_OK the owner has taken the change and the operator does no discarding itself.
TEST_F(TaskFileOperatorEngineTest, ABtFileCountsItsVipUseInItsExtra) {
    m_o.owner.vipUseAnswer = E_FAIL;  // no file or extra
    EXPECT_EQ(m_o.op->EnableVipResource(true), E_FAIL);
    EXPECT_EQ(m_o.op->IsVipResourceEnabled(), S_FALSE);
    m_o.owner.vipUseAnswer = S_OK;
    ASSERT_EQ(m_o.op->EnableVipResource(true), S_OK);
    ASSERT_EQ(m_o.op->EnableVipResource(true), S_OK);
    ASSERT_EQ(m_o.op->EnableVipResource(false), S_OK);
    // Repeated requests are passed on too and not folded into one, since the owner has to see two
    // enables and one disable to count properly. The failed attempt is not in the list.
    EXPECT_EQ(m_o.owner.vipUse, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(Calls("discard_member_cdn_resource"), 0u);  // the extra's own count decides
}

// Tracking a type creates an entry for it even when no source was added. That entry is what makes
// GetResourceCount succeed, with 0 until an answer says otherwise.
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
    // The query is still outstanding when tracking ends. The entry goes together with its handle,
    // so TearDown finds none live.
    ASSERT_EQ(m_o.op->TrackResourceStatusDetail(8, false), S_OK);
    EXPECT_EQ(m_o.op->GetResourceCount(8, &count), E_FAIL);
}

// Whichever interface a caller asks for, the reference counts as an outside holder and keeps the
// owner until it is released.
TEST_F(TaskFileOperatorEngineTest, AnswersEachOfItsInterfaces) {
    for (const os::IID& iid : {ITaskFileOperator::kIid, ITaskFileOperator2::kIid,
                               ITaskFileOperator3::kIid, ITaskFileOperator5::kIid}) {
        os::IUnknown* held = nullptr;
        ASSERT_EQ(m_o.op->QueryInterface(iid, reinterpret_cast<void**>(&held)), S_OK);
        EXPECT_EQ(m_o.owner.ownerRefs, 1);
        held->Release();
    }
    int32_t index = 0;
    ASSERT_EQ(m_o.op->GetFileIndex(&index), S_OK);
    EXPECT_EQ(index, 3);
    ITaskExtra* extra = nullptr;
    EXPECT_EQ(m_o.op->GetTaskExtra(&extra), E_FAIL);
}

// Verification information is passed to the engine with the task and file index that the owner
// reports at that moment.
TEST_F(TaskFileOperatorEngineTest, VerificationInformationGoesToTheFilesEngineTask) {
    ITaskVerificationInfoSetting* info = nullptr;
    ASSERT_EQ(m_o.op->CreateTaskVerificationInfo(&info), S_OK);
    // The out pointer must be null on entry. It still holds the first object here, so the call is
    // refused instead of overwriting a reference that would then leak.
    EXPECT_EQ(m_o.op->CreateTaskVerificationInfo(&info), E_INVALIDARG);
    EXPECT_EQ(m_o.op->SetTaskVerificationInfo(nullptr), E_INVALIDARG);
    ASSERT_EQ(m_o.op->SetTaskVerificationInfo(info), S_OK);
    EXPECT_EQ(LastCall("set_task_verification_info"),
              "set_task_verification_info(" + Task() + ",3,ptr)");
    m_o.owner.fileIndex = -1;
    EXPECT_EQ(m_o.op->SetTaskVerificationInfo(info), E_FAIL);
    // The index is still -1 here, so both conditions fail. The distinct code shows that a missing
    // engine task is checked before a missing index.
    m_o.owner.engineTask = NoEngineTask;
    EXPECT_EQ(m_o.op->SetTaskVerificationInfo(info), kVerificationWithoutEngineTask);
    EXPECT_EQ(Calls("set_task_verification_info"), 1u);
    info->Release();
}

// The added sources against the engine's member list, every answer at once.
class TaskFileOperatorSourcesTest : public TaskFileOperatorEngineTest {
protected:
    // The base SetUp resets the engine, so the pending polls are set after it. With 0 an answer is
    // ready the first time it is asked for, which lets the tests count polls exactly.
    void SetUp() override {
        TaskFileOperatorEngineTest::SetUp();
        m_control.te_ctl_set_default_pending_polls(0);
        m_o.owner.fileIndex = 0;
    }
    // Builds a server of type 8, the type whose count the server tests read. The cookie is left
    // unset when none is given.
    static os::ComPtr<CVipServerInfo> Server(const char16_t* url,
                                             const char16_t* cookie = nullptr) {
        os::ComPtr<CVipServerInfo> info = CVipServerInfo::Create();
        EXPECT_EQ(info->SetUrl(url), S_OK);
        if (cookie) {
            EXPECT_EQ(info->SetCookie(cookie), S_OK);
        }
        EXPECT_EQ(info->SetResourceType(8), S_OK);
        return info;
    }
    static os::ComPtr<CVipPeerInfo> Peer(char last) {
        // Fifteen bytes are listed and the sixteenth is filled in below, so peers differ in their
        // last byte alone.
        uint8_t id[16] = {'p', 'e', 'e', 'r', '-', 'i', 'd', '-',
                          '0', '0', '0', '0', '0', '0', '0'};
        id[15] = uint8_t(last);
        os::ComPtr<CVipPeerInfo> info = CVipPeerInfo::Create();
        EXPECT_EQ(info->SetPeerId(id), S_OK);
        EXPECT_EQ(info->SetIp(u"10.0.0.9"), S_OK);
        EXPECT_EQ(info->SetResourceType(4), S_OK);
        return info;
    }
    // The next poll, strictly more than 10000 ms after the last.
    void Poll() {
        m_clock.Advance(10001);
        m_o.op->PollMemberResourceInfo();
    }
    // Turns a failed lookup into 0xFFFFFFFF, so that a type without an entry can be told from an
    // entry that has no listed sources yet.
    uint32_t Count(uint32_t type) {
        uint32_t count = 0;
        return SUCCEEDED(m_o.op->GetResourceCount(type, &count)) ? count : 0xFFFFFFFF;
    }

    zk::testing::FakeClock m_clock;
};

// Follows one server through its life: sent, listed, lost by the engine, sent again, added a
// second time and removed.
TEST_F(TaskFileOperatorSourcesTest, AServerIsResentUntilListedAndTakenBackWhenRemoved) {
    // The same URL twice is one source; the first copy's cookie stays.
    os::ComPtr<CVipServerInfo> first = Server(u"http://mirror/a", u"one");
    os::ComPtr<CVipServerInfo> again = Server(u"http://mirror/a", u"two");
    IVipServerInfo* both[] = {first.Get(), again.Get()};
    ASSERT_EQ(m_o.op->AddOffLineServerResource(both, 2, false), S_OK);
    // A started task is polled at once: the source and the member query go out.
    EXPECT_EQ(Calls("submit_add_server_resource_extendable_u_opt"), 1u);
    EXPECT_EQ(Calls("submit_get_member_res_info_opt"), 1u);
    te_vip_server_record record{};
    m_control.te_ctl_last_record("submit_add_server_resource_extendable_u_opt", &record,
                                 sizeof record);
    EXPECT_EQ(std::u16string(record.cookie, record.cookie_length), u"one");

    Poll();  // listed now, and accepted
    EXPECT_EQ(Count(8), 1u);
    // Two further polls find the source listed, so the submit count must stay at 1.
    Poll();
    Poll();
    EXPECT_EQ(Calls("submit_add_server_resource_extendable_u_opt"), 1u);

    // The engine dropped it: the next poll sees it unlisted and sends it again.
    const std::u16string url = u"http://mirror/a";
    // The removal goes straight to the engine's function table, past the operator, which can learn
    // of it just by polling.
    ASSERT_EQ(CDownloadInterface::Functions().remove_server_resource_ex_u(
                  m_engineTask, url.data(), uint32_t(url.size()), 0, 8),
              0);
    Poll();
    EXPECT_EQ(Count(8), 0u);
    EXPECT_EQ(Calls("submit_add_server_resource_extendable_u_opt"), 2u);
    // A repeated addition sends it again at once.
    IVipServerInfo* one[] = {again.Get()};
    ASSERT_EQ(m_o.op->AddOffLineServerResource(one, 1, false), S_OK);
    EXPECT_EQ(Calls("submit_add_server_resource_extendable_u_opt"), 3u);

    ASSERT_EQ(m_o.op->RemoveOfflineServerResource(one, 1), S_OK);
    EXPECT_EQ(LastCall("remove_server_resource_ex_u"),
              "remove_server_resource_ex_u(" + Task() + ",\"http://mirror/a\",0,8)");
    EXPECT_EQ(Count(8), 0xFFFFFFFFu) << "the entry went with its last source";
}

// Peers are matched by their id. Adding without replace extends the list, while replace compares
// the new list with the old one and discards what is no longer named.
TEST_F(TaskFileOperatorSourcesTest, PeersMergeIntoTheListAndAReplaceDiscardsTheSurplus) {
    os::ComPtr<CVipPeerInfo> a = Peer('a'), b = Peer('b'), c = Peer('c');
    // The array holds plain pointers. The ComPtr objects above own the peers and must outlive the
    // call.
    IVipPeerInfo* three[] = {a.Get(), b.Get(), c.Get()};
    ASSERT_EQ(m_o.op->AddOfflinePeerResource(three, 3, false), S_OK);
    // Without replace a listed peer is refreshed, not added again.
    IVipPeerInfo* justB[] = {b.Get()};
    ASSERT_EQ(m_o.op->AddOfflinePeerResource(justB, 1, false), S_OK);
    Poll();
    // Three peers and one repeat make three submits, because b was already in the list.
    EXPECT_EQ(Calls("submit_add_peer_resource_opt"), 3u);
    EXPECT_EQ(Count(4), 0u) << "asked, answered at the next poll";
    Poll();
    EXPECT_EQ(Count(4), 3u);

    // Replacing with one listed peer keeps its place and discards the other two.
    IVipPeerInfo* justA[] = {a.Get()};
    ASSERT_EQ(m_o.op->AddOfflinePeerResource(justA, 1, true), S_OK);
    // Only b and c are discarded. Peer a is in both lists, so it is neither discarded nor added
    // anew.
    EXPECT_EQ(Calls("discard_peer_resource"), 2u);
    Poll();
    Poll();
    EXPECT_EQ(Count(4), 1u);
    // One reference is left: removing the last peer removes the entry.
    uint8_t id[16] = {};
    // Removal takes raw 16-byte ids and not peer objects, so the id is read back from the peer
    // first.
    ASSERT_EQ(a->GetPeerId(id), S_OK);
    ASSERT_EQ(m_o.op->RemoveOfflinePeerResource(id, 1), S_OK);
    EXPECT_EQ(Calls("discard_peer_resource"), 3u);
    EXPECT_EQ(Count(4), 0xFFFFFFFFu);
}

// Type 7 is tracked but has no sources, type 8 has one source. The two member queries counted
// below are both for type 8, one made by the addition and one by the poll.
TEST_F(TaskFileOperatorSourcesTest, DetailsNeedAStartedTaskAndOnlyTypesWithSourcesArePolled) {
    ASSERT_EQ(m_o.op->TrackResourceStatusDetail(7, true), S_OK);
    os::ComPtr<CVipServerInfo> server = Server(u"http://mirror/d");
    IVipServerInfo* one[] = {server.Get()};
    ASSERT_EQ(m_o.op->AddOffLineServerResource(one, 1, false), S_OK);
    Poll();
    EXPECT_EQ(Calls("submit_get_member_res_info_opt"), 2u);
    EXPECT_EQ(LastCall("submit_get_member_res_info_opt"),
              "submit_get_member_res_info_opt(" + Task() + ",0,8,ptr)");

    IResourceStatusDetail* detail = nullptr;
    // One source gives index 0 as the sole valid one, and index 1 has a code of its own, separate
    // from the general failure below.
    EXPECT_EQ(m_o.op->GetResourceStatusDetail(8, 1, &detail), kIndexOutOfRange);
    m_o.owner.status = 7;
    EXPECT_EQ(m_o.op->GetResourceStatusDetail(8, 0, &detail), E_FAIL) << "held, but not started";
    m_o.owner.status = 5;
    ASSERT_EQ(m_o.op->GetResourceStatusDetail(8, 0, &detail), S_OK);
    os::BSTR id = nullptr;
    ASSERT_EQ(detail->GetResourceId(&id), S_OK);
    EXPECT_EQ(os::BstrToString(id), u"http://mirror/d");
    os::SysFreeString(id);
    // The pointer still holds the detail from the first call, so it is refused as a bad argument
    // and that detail stays owned by the test.
    EXPECT_EQ(m_o.op->GetResourceStatusDetail(8, 0, &detail), E_INVALIDARG);

    // A detail handed out is refilled by the next answers.
    const std::u16string gone = u"http://mirror/d", other = u"http://mirror/z";
    // The engine's list is swapped directly, one source out and another in, so the detail already
    // handed out must change without a new call to the operator.
    const EngineFunctionTable& engine = CDownloadInterface::Functions();
    ASSERT_EQ(
        engine.remove_server_resource_ex_u(m_engineTask, gone.data(), uint32_t(gone.size()), 0, 8),
        0);
    te_handle added = TE_NO_HANDLE;
    ASSERT_EQ(engine.submit_add_server_resource_ex_u_opt(m_engineTask, other.data(),
                                                         uint32_t(other.size()), nullptr, 0,
                                                         nullptr, 0, 0, 8, &added),
              0);
    // The test made this query itself, so it must release the handle too; otherwise TearDown would
    // count it as live.
    engine.release_opt_result(added);
    Poll();
    id = nullptr;
    // It is the same detail object as before. It now reports the new URL, so a holder sees later
    // answers and not a snapshot.
    ASSERT_EQ(detail->GetResourceId(&id), S_OK);
    EXPECT_EQ(os::BstrToString(id), other);
    os::SysFreeString(id);
    detail->Release();

    // The engine task stopped: the sources are forgotten, the tracked type stays.
    m_o.op->ReleaseOfflineServerResources();
    EXPECT_EQ(Count(8), 0xFFFFFFFFu);
    EXPECT_EQ(Count(7), 0u);
    Poll();
    // The total of 3 comes from the addition and the two earlier polls. The last poll adds none,
    // because the remaining type 7 has no sources.
    EXPECT_EQ(Calls("submit_get_member_res_info_opt"), 3u);
    EXPECT_EQ(Calls("remove_server_resource_ex_u"), 1u) << "only the engine's own, above";
}

// Adding a VIP server just records it; the submit waits for the next refresh pass, unlike an
// offline server, which goes out at once.
TEST_F(TaskFileOperatorSourcesTest, VipServersGoWithTheRefreshPass) {
    os::ComPtr<CVipServerInfo> server = Server(u"http://vip/a");
    IVipServerInfo* one[] = {server.Get()};
    ASSERT_EQ(m_o.op->AddVipServerResource(one, 1, false), S_OK);
    EXPECT_EQ(Calls("submit_add_server_resource_ex_u_opt"), 0u);
    m_o.op->RefreshMemberResources();
    EXPECT_EQ(Calls("submit_add_server_resource_ex_u_opt"), 1u);
    // A replacing list is taken as given: the same server twice is two sources.
    IVipServerInfo* twice[] = {server.Get(), server.Get()};
    ASSERT_EQ(m_o.op->AddVipServerResource(twice, 2, true), S_OK);
    // Replacing takes back the server sent earlier, even though the new list names the same one.
    EXPECT_EQ(Calls("remove_server_resource_ex_u"), 1u);
    // The clock has not moved since the last pass, yet both new entries are sent: 1 earlier submit
    // plus 2 makes 3.
    m_o.op->RefreshMemberResources();
    EXPECT_EQ(Calls("submit_add_server_resource_ex_u_opt"), 3u);
    // A null array with a count of 0 means all servers. The two entries are taken back one by one,
    // which brings the removals from 1 to 3.
    ASSERT_EQ(m_o.op->RemoveVipServerResource(nullptr, 0), S_OK);
    EXPECT_EQ(Calls("remove_server_resource_ex_u"), 3u);

    // Forgotten while the engine's answer is outstanding: its handle goes back.
    ASSERT_EQ(m_o.op->AddVipServerResource(one, 1, false), S_OK);
    m_o.op->RefreshMemberResources();
    EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 1u);
    // Forgetting differs from removing: the outstanding handle is released, but no removal is
    // sent, so the count stays at 3.
    m_o.op->ReleaseVipServerResources();
    EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
    EXPECT_EQ(Calls("remove_server_resource_ex_u"), 3u);
}

// An array is checked as a whole before anything is stored, so one null element refuses the good
// server in front of it too.
TEST_F(TaskFileOperatorSourcesTest, BadArraysAndAFileWithoutIndexReachNothing) {
    os::ComPtr<CVipServerInfo> server = Server(u"http://mirror/e");
    IVipServerInfo* withNull[] = {server.Get(), nullptr};
    EXPECT_EQ(m_o.op->AddOffLineServerResource(nullptr, 1, false), E_INVALIDARG);
    EXPECT_EQ(m_o.op->AddOffLineServerResource(withNull, 2, false), E_INVALIDARG);
    EXPECT_EQ(m_o.op->AddVipServerResource(withNull, 2, true), E_INVALIDARG);
    IVipPeerInfo* nullPeer[] = {nullptr};
    EXPECT_EQ(m_o.op->AddOfflinePeerResource(nullPeer, 1, false), E_INVALIDARG);
    EXPECT_EQ(Count(8), 0xFFFFFFFFu) << "nothing was added";

    // Without an index the calls still succeed, and the empty log at the end shows that adding,
    // polling and removing made no engine call of any kind.
    m_o.owner.fileIndex = -1;
    IVipServerInfo* one[] = {server.Get()};
    ASSERT_EQ(m_o.op->AddOffLineServerResource(one, 1, false), S_OK);
    os::ComPtr<CVipPeerInfo> peer = Peer('x');
    IVipPeerInfo* peers[] = {peer.Get()};
    ASSERT_EQ(m_o.op->AddOfflinePeerResource(peers, 1, false), S_OK);
    Poll();
    ASSERT_EQ(m_o.op->RemoveOfflineServerResource(nullptr, 0), S_OK);
    ASSERT_EQ(m_o.op->RemoveOfflinePeerResource(nullptr, 0), S_OK);
    EXPECT_EQ(m_control.te_ctl_log_size(), 0u);
}

// This short form takes no list: a new server replaces the previous one, so the second call takes
// back the first server before its own goes out.
TEST_F(TaskFileOperatorSourcesTest, AddServerResourceReplacesTheOfflineServers) {
    ASSERT_EQ(m_o.op->AddServerResource(u"http://mirror/1", nullptr, nullptr), S_OK);
    ASSERT_EQ(m_o.op->AddServerResource(u"http://mirror/2", u"http://ref/", u"c"), S_OK);
    EXPECT_EQ(Calls("remove_server_resource_ex_u"), 1u);
    te_vip_server_record record{};
    m_control.te_ctl_last_record("submit_add_server_resource_extendable_u_opt", &record,
                                 sizeof record);
    // The call has no parameter for the type, so the operator supplies 8 itself.
    EXPECT_EQ(record.resource_type, 8u);
    EXPECT_EQ(record.mask, 15u);
    EXPECT_EQ(m_o.op->AddServerResource(u"", nullptr, nullptr), S_OK);
    EXPECT_EQ(Calls("remove_server_resource_ex_u"), 2u);
    EXPECT_EQ(Count(8), 0xFFFFFFFFu);
    // A cookie that would split the request's header refuses the server.
    EXPECT_EQ(m_o.op->AddServerResource(u"http://mirror/3", nullptr, u"c=1\r\nX: y"), E_INVALIDARG);
    // The refusal comes before the list is touched, so the number of removals stays at 2.
    EXPECT_EQ(Calls("remove_server_resource_ex_u"), 2u);
    EXPECT_EQ(Count(8), 0xFFFFFFFFu);
}

// The status, the server count and the list come from one record. Until it arrives the status
// fails, while the count already has a default of 10 for sizing a query.
TEST_F(TaskFileOperatorEngineTest, VipInformationComesFromTheRecordAndItsCountIsCapped) {
    uint32_t status = 0;
    EXPECT_EQ(m_o.op->GetVipResourceInfoStatus(&status), E_FAIL);
    EXPECT_EQ(m_o.op->GetVipResourceCount(), 10u);
    CFamilyResultInfoProcesser record(kP2spFamilyLayout, RecordOwnership::Holder);
    record.Attach(CResultInfoProcesser::CreateRecordBlock(kP2spFamilyLayout.needLength));
    record.SetMask(~uint64_t{0});
    te_vip_resource_entry entries[2] = {};
    entries[0].port = 80;
    entries[1].port = 81;
    ASSERT_EQ(record.SetVipResourceEntries(2, entries), 1);
    // The value set here is what GetVipResourceInfoStatus returns after the update; with 2 the
    // entries are kept as a list.
    record.SetPassthrough(2);
    m_o.op->UpdateVipResourceInfo(record);
    ASSERT_EQ(m_o.op->GetVipResourceInfoStatus(&status), S_OK);
    EXPECT_EQ(status, 2u);
    // The two entries of the record replace the default of 10.
    EXPECT_EQ(m_o.op->GetVipResourceCount(), 2u);
    IVipResourceInfoList* list = nullptr;
    ASSERT_EQ(m_o.op->GetVipResourceInfoList(&list), S_OK);
    uint32_t count = 0;
    ASSERT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    list->Release();
    list = nullptr;
    record.SetPassthrough(1);
    m_o.op->UpdateVipResourceInfo(record);
    EXPECT_EQ(m_o.op->GetVipResourceInfoList(&list), E_FAIL) << "another status drops the list";

    // The engine's count sizes the next list query: stored within the cap.
    m_o.op->SetVipResourceCount(0x40000000);
    // A count far above the limit is cut down to it and not refused, so a huge number from the
    // engine cannot size the next query.
    EXPECT_EQ(m_o.op->GetVipResourceCount(), kMaxVipResourceCount);
}

// The Async methods through an executor.
class TaskFileOperatorRequestTest : public TaskFileOperatorEngineTest {
protected:
    // The executor reaches the operator through the owner, so it has to be running before a test
    // makes a request.
    void SetUp() override {
        TaskFileOperatorEngineTest::SetUp();
        ASSERT_TRUE(m_host.Init());
        m_o.owner.executor = &m_host.executor();
        m_control.te_ctl_set_default_pending_polls(0);
    }
    // The executor is shut down first, so that its commands are finished with before the base
    // class releases the operator and counts live handles.
    void TearDown() override {
        m_host.executor().Shutdown();
        TaskFileOperatorEngineTest::TearDown();
    }
    // Moves the clock by one request interval and then runs what has become due, which gives a
    // waiting request its next poll.
    void Tick() {
        m_clock.Advance(CEngineRequest::kDefaultInterval);
        zk::testing::PumpReady();
    }

    zk::testing::FakeClock m_clock;
    zk::testing::CommandHost m_host;
};

template <class Callback>
using Recorder = testing::CompletionRecorder<Callback>;

// The first request has to ask the engine and completes on the tick. The second finds the play id
// already stored, so it returns S_FALSE and calls back inside the call itself, with no tick in
// between.
TEST_F(TaskFileOperatorRequestTest, AKnownPlayUrlCompletesBeforeTheCallReturns) {
    auto callback = os::ComObject<Recorder<IPlayUrlCallback>>::Create();
    CTaskFileOperator::SetPlayPort(0);
    ASSERT_EQ(m_o.op->RequestPlayUrlAsync(callback->AsCallback(), 1), S_OK);
    Tick();
    EXPECT_EQ(callback->completions, std::vector<HRESULT>{S_OK});
    // The play id is the engine task's number, cut to 32 bits and widened without a sign.
    EXPECT_EQ(m_o.op->GetPlayId(), uint64_t(uint32_t(m_engineTask)));
    EXPECT_EQ(m_o.op->RequestPlayUrlAsync(callback->AsCallback(), 1), S_FALSE);
    EXPECT_EQ(callback->completions, (std::vector<HRESULT>{S_OK, S_OK}));
    os::BSTR url = nullptr;
    ASSERT_EQ(m_o.op->GetPlayUrl(&url), S_OK);
    // The port was set to 0 at the start, so 36800 was put in place by the request. The comparison
    // stops after 22 characters, exactly the scheme, address and port, and leaves the rest of the
    // path open.
    EXPECT_EQ(std::u16string(url, 22), u"http://127.0.0.1:36800");
    os::SysFreeString(url);
    CTaskFileOperator::SetPlayPort(0);
}

// Both requests are refused up front, without a callback, when the file is not selected; the
// status request is also tried without an executor.
TEST_F(TaskFileOperatorRequestTest, VipRequestsNeedASelectedFileAndAnExecutor) {
    auto status = os::ComObject<Recorder<IVipResourceInfoStatusCallback>>::Create();
    auto list = os::ComObject<Recorder<IVipResourceInfoListCallback>>::Create();
    m_o.owner.selected = false;
    EXPECT_EQ(m_o.op->RequestVipResourceInfoStatusAsync(false, status->AsCallback(), 1), E_FAIL);
    EXPECT_EQ(m_o.op->RequestVipResourceInfoListAsync(list->AsCallback(), 1), E_FAIL);
    m_o.owner.selected = true;
    m_o.owner.executor = nullptr;
    EXPECT_EQ(m_o.op->RequestVipResourceInfoStatusAsync(false, status->AsCallback(), 1), E_FAIL);
    m_o.owner.executor = &m_host.executor();

    // State 2 with servers: the status, the count and the GCID, then the list.
    const te_vip_resource_entry servers[3] = {};
    m_control.te_ctl_set_task_vip_entries(m_engineTask, servers, 3);
    ASSERT_EQ(m_o.op->RequestVipResourceInfoStatusAsync(false, status->AsCallback(), 1), S_OK);
    Tick();
    EXPECT_EQ(status->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_o.op->GetVipResourceCount(), 3u);
    EXPECT_EQ(m_o.owner.gcids.size(), 1u);
    ASSERT_EQ(m_o.op->RequestVipResourceInfoListAsync(list->AsCallback(), 1), S_OK);
    // The first 3 is the file index and the second the server count stored by the status request,
    // so the status has to come first for the list query to have the right size.
    EXPECT_EQ(LastCall("submit_get_acc_cdn_info_opt"),
              "submit_get_acc_cdn_info_opt(" + Task() + ",3,3,ptr)");
    Tick();
    EXPECT_EQ(list->completions, std::vector<HRESULT>{S_OK});
    // The list is already held, so S_FALSE is returned and no new query is needed.
    EXPECT_EQ(m_o.op->RequestVipResourceInfoListAsync(list->AsCallback(), 1), S_FALSE);
}

// With an undecided answer the flag picks between two endings: without it the request completes
// with what it has, with it the engine is asked again and the request stays open.
TEST_F(TaskFileOperatorRequestTest, TheResubmitFlagAsksAnUndecidedEngineAgain) {
    const struct {
        bool resubmit;
        uint32_t submits;
        std::vector<HRESULT> completions;
    } cases[] = {
        {false, 1, {S_OK}},
        {true, 2, {}},
    };
    const uint64_t undecided[] = {0, 1};  // count, state
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resubmit);
        auto status = os::ComObject<Recorder<IVipResourceInfoStatusCallback>>::Create();
        m_control.te_ctl_set_answer_values("query_get_acc_cdn_res_count_and_gcid_result", undecided,
                                           2);
        // The log runs on from one case to the next, so each case compares against the count at
        // its own start.
        const uint32_t before = Calls("submit_get_acc_cdn_res_count_and_gcid_opt");
        ASSERT_EQ(m_o.op->RequestVipResourceInfoStatusAsync(c.resubmit, status->AsCallback(), 1),
                  S_OK);
        Tick();
        EXPECT_EQ(Calls("submit_get_acc_cdn_res_count_and_gcid_opt") - before, c.submits);
        EXPECT_EQ(status->completions, c.completions);
        // One command is cancelled in the resubmit case because it is still waiting; in the other
        // it has completed and there is nothing to cancel.
        EXPECT_EQ(m_host.executor().CancelCommands(status->AsCallback()), c.resubmit ? 1 : 0);
    }
}

TEST_F(TaskFileOperatorRequestTest, ACdnRoomIsKeptWithinWhatAFileCanHave) {
    auto callback = os::ComObject<Recorder<ICdnResourceCountCallback>>::Create();
    const te_resource_count_entry counts[1] = {{8, 2}};
    m_control.te_ctl_set_answer_bytes("query_get_count_of_resource", counts, sizeof counts);
    const uint64_t complete = 2;
    m_control.te_ctl_set_answer_values("query_get_count_of_resource", &complete, 1);
    // The largest possible room is asked for and must be cut down, since a buffer of that many
    // entries could not be handed to the engine.
    ASSERT_EQ(m_o.op->RequestCdnResourceCountAsync(0xFFFFFFFF, callback->AsCallback(), 1), S_OK);
    Tick();
    EXPECT_EQ(callback->completions, std::vector<HRESULT>{S_OK});
    uint32_t count = 0;
    ASSERT_EQ(m_o.op->GetCdnResourceCount(8, &count), S_OK);
    EXPECT_EQ(count, 2u);
    // The counts are already held, so the answer is S_FALSE, even with a room of 0.
    EXPECT_EQ(m_o.op->RequestCdnResourceCountAsync(0, callback->AsCallback(), 1), S_FALSE);
}

// The stored columns of a BitTorrent file, written through the executor.
class TaskFileOperatorStorageTest : public ::testing::Test {
protected:
    // Gives the task two rows, for files 5 and 0, and an owner whose logic index is 0 and file
    // index 5. A write that used the wrong index would land in the other row, where the test would
    // see it.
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
        // Writes are queued on the executor, so a read has to wait until it is idle; otherwise it
        // could see the row as it was before.
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !m_host.executor().IsBusy(); }));
        return testing::QueryInt(m_database.db(),
                                 "SELECT " + expression +
                                     " FROM BtFile WHERE BtTaskId=" + std::to_string(kTaskId) +
                                     " AND FileIndex=" + std::to_string(fileIndex));
    }

    // Declared first and so destroyed last, which keeps the database open until the operator and
    // the command host are gone.
    testing::TestDatabase m_database;
    zk::testing::CommandHost m_host;
    OwnedOperator m_o;
};

TEST_F(TaskFileOperatorStorageTest, BtFileColumnsAreWrittenByThePrimitiveIndex) {
    // Loading an empty blob stands for a row with no counts yet, so the record's entry is the
    // first one.
    m_o.op->LoadOptionalChannelDataSize({});
    CFamilyResultInfoProcesser record(kBtFileInfoLayout, RecordOwnership::Holder);
    record.Attach(CResultInfoProcesser::CreateRecordBlock(kBtFileInfoLayout.needLength));
    record.SetMask(~uint64_t{0});
    record.AddByteCountEntry({2, 9});
    m_o.op->UpdateOptionalChannelDataSize(record);
    m_o.op->SaveByteCounts();
    // With an executor present the save is handed over and the flag is set, in contrast to the
    // operator without one.
    EXPECT_NE(m_o.op->GetFlags() & CTaskFileOperator::kByteCountsSaved, 0u);
    ASSERT_EQ(m_o.op->SetDownloadVideoFileTime(1200), S_OK);
    EXPECT_EQ(Column("length(OptionalChannelDataSize)", 5), 16);
    EXPECT_EQ(Column("VideoHeadFirstTime", 5), 1200);
    // Row 0 matches the logic index and must stay untouched, which proves that the file index was
    // the key.
    EXPECT_EQ(Column("OptionalChannelDataSize IS NULL AND VideoHeadFirstTime IS NULL", 0), 1);

    // Saved once: a second save without a new count writes nothing.
    ASSERT_TRUE(testing::Exec(m_database.db(), "UPDATE BtFile SET OptionalChannelDataSize=NULL"));
    // The column was emptied behind the operator's back. It stays NULL because the saved flag is
    // still set, so this call queues no write.
    m_o.op->SaveByteCounts();
    EXPECT_EQ(Column("OptionalChannelDataSize IS NULL", 5), 1);
}

}  // namespace
}  // namespace ZkTorvane
