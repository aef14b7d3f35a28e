/*
 * Runs one BitTorrent task over a fake task manager, fake services and a controllable engine, and
 * checks what its extra and its files' operators answer. SetUp writes a three-file torrent into a
 * temporary folder and makes the task from it, so a test starts with files at positions 0, 1 and
 * 2. The tests then call the task or its extra and read the effects back through getters, the
 * fakes' call counts and the engine's record of calls. m_extra comes from m_task, so a test that
 * makes the task again has to fetch it again.
 */
#include "family/bt/BtTaskExtra.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/bt/BtTestSupport.h"
#include "family/bt/file/BtFile.h"
#include "platform/file/File.h"
#include "task/fileop/TaskFileOperator.h"
#include "testing/EngineControl.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

class BtTaskExtraTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with m_extra
        // still unset.
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        m_seed = m_dir.File(u"Root.torrent");
        ASSERT_TRUE(os::WriteFile(
            m_seed,
            MakeTorrent("Root", {{{"a.bin"}, 10}, {{"sub", "b.bin"}, 20}, {{"c.bin"}, 30}})));
        MakeBtTask(&m_task, &m_manager, &m_services, m_seed, m_dir.path(), u"Root", {0, 1, 2});
        ASSERT_TRUE(m_task.task);
        m_extra = m_task.extra;
    }

    // Copies the order before handing the array back, since the pointer must not be read after the
    // release. The result codes are ignored: a null array with a count of 0 is an empty range and
    // gives an empty vector.
    std::vector<uint32_t> Order() {
        uint32_t* positions = nullptr;
        uint32_t count = 0;
        (void)m_extra->GetDownloadFileOrder(&positions, &count);
        std::vector<uint32_t> order(positions, positions + count);
        (void)m_extra->ReleaseDownloadFileOrder(positions);
        return order;
    }

    // Members are destroyed in reverse order, so m_task goes before the fakes, the folder and the
    // engine control it was made with. Keep it declared after them.
    zk::testing::EngineControl m_control;
    zk::testing::TempDir m_dir;
    CFakeTaskManager m_manager;
    CFakeBtServices m_services;
    std::u16string m_seed;
    BtTaskHandle m_task;
    CBtTaskExtra* m_extra = nullptr;
};

TEST_F(BtTaskExtraTest, TheDownloadOrderChangesInPlaceAndAnnouncesChanges) {
    m_task.task->GetTaskRecord()->flags |= kTaskRecordCommitted;
    uint32_t* none = nullptr;
    // Starts at 7 so that the 0 expected below proves the call writes the count even when it
    // answers S_FALSE.
    uint32_t count = 7;
    EXPECT_EQ(m_extra->GetDownloadFileOrder(&none, &count), S_FALSE);
    EXPECT_EQ(count, 0u);
    const uint32_t order[] = {2, 0, 1};
    ASSERT_EQ(m_extra->SetDownloadFileOrder(order, 3), S_OK);
    ASSERT_EQ(m_extra->SetDownloadFileOrder(order, 3), S_OK);
    EXPECT_EQ(m_services.Count("BtExtraPropertyChanged"), 1) << "the same order changes nothing";
    // The same array with a count of 2: the prefix {2, 0} is a change, and it replaces the longer
    // order instead of merging with it.
    ASSERT_EQ(m_extra->SetDownloadFileOrder(order, 2), S_OK);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{2, 0}));
    // A null order clears the stored one whatever the count says. SetPlayDispatchDownloadFileOrder
    // differs: there null with a count is E_INVALIDARG.
    ASSERT_EQ(m_extra->SetDownloadFileOrder(nullptr, 5), S_OK);
    EXPECT_EQ(Order(), std::vector<uint32_t>{});
    // Three announcements: the first order, the cut to two entries and the clearing. The repeated
    // order added none.
    EXPECT_EQ(m_services.Count("BtExtraPropertyChanged"), 3);
}

TEST_F(BtTaskExtraTest, ThePlayDispatchOrderNeedsAnEngineTaskOnceRunning) {
    const uint32_t order[] = {1};
    // The task has no engine task in any row, so the status alone decides whether the order is
    // accepted or refused for want of one.
    const struct {
        uint32_t status;
        HRESULT result;
    } cases[] = {
        {TS_Started, kNoEngineTaskForOperation},
        {TS_Stopped, kNoEngineTaskForOperation},
        {TS_Succeeded, kNoEngineTaskForOperation},
        {TS_StandBy, S_OK},
        {TS_Failed, S_OK},
    };
    for (const auto& c : cases) {
        m_task.basic->SetStatusBits(c.status);
        EXPECT_EQ(m_extra->SetPlayDispatchDownloadFileOrder(order, 1), c.result) << c.status;
    }
    // The loop ends on TS_Failed, a status that accepts an order, so this error can only come from
    // the null pointer.
    EXPECT_EQ(m_extra->SetPlayDispatchDownloadFileOrder(nullptr, 1), E_INVALIDARG);
    // The accepted orders do not reach the engine either, as there is no engine task to give them
    // to.
    EXPECT_EQ(m_control.te_ctl_call_count("set_dap_priority_list"), 0u);
}

TEST_F(BtTaskExtraTest, TheDownloadFileListHoldsWhatExistsInsideTheSaveFolder) {
    os::BSTR* files = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(m_extra->GetDownloadFileList(&files, &count), S_FALSE) << "no file created";
    // Until the task counts as having created files the list is S_FALSE; from here on the disk
    // decides what is listed.
    m_task.task->UpdateFileCreated(true);
    const std::u16string root = m_dir.path() + u"/Root/";
    ASSERT_TRUE(os::CreateDirectory(root));
    ASSERT_TRUE(os::CreateDirectory(root + u"sub"));
    ASSERT_TRUE(os::WriteFile(root + u"a.bin", "a"));
    // Position 1 exists only under its .bt.vd name and is listed under that name. Position 2,
    // c.bin, is never written and so is missing from the expected list.
    ASSERT_TRUE(os::WriteFile(root + u"sub/b.bin.bt.vd", "b"));
    // The two set bytes and 18 zero bytes become 40 upper-case hex digits, "0ABC" and 36 zeros,
    // which name the torrent expected at the end of the list.
    const uint8_t id[20] = {0x0A, 0xBC};
    m_extra->SetInfoId(id);
    ASSERT_TRUE(os::WriteFile(root + u"0ABC" + std::u16string(36, u'0') + u".torrent", "t"));
    ASSERT_EQ(m_extra->GetDownloadFileList(&files, &count), S_OK);
    std::vector<std::u16string> listed(files, files + count);
    EXPECT_EQ(listed,
              (std::vector<std::u16string>{u"Root/a.bin", u"Root/sub/b.bin.bt.vd",
                                           u"Root/0ABC" + std::u16string(36, u'0') + u".torrent"}));
    EXPECT_EQ(m_extra->ReleaseDownloadFileList(files, count), S_OK);
}

TEST_F(BtTaskExtraTest, SwitchingTheP2spSubTaskChecksInOrder) {
    const uint8_t cid[20] = {1};
    const uint32_t dispatch[] = {0};
    // Each row passes the checks of the rows above it and fails at the next. Positions 0 and 2 are
    // selected, only 0 has a CID and only 0 is dispatched: {0, 2} gets past the selection and
    // stops at the CID, while {0, 0} passes them all and stops at the absent engine task.
    // Reordering the checks would change these results.
    const struct {
        const char* name;
        uint32_t first, second;
        HRESULT result;
    } cases[] = {
        {"out of range", 0, 3, kIndexOutOfRange},
        {"second not selected", 0, 1, kSecondFileNotSelected},
        {"second without a CID", 0, 2, kSecondFileWithoutCid},
        {"first not dispatched", 1, 0, kFirstFileNotDispatched},
        {"task not running", 0, 0, kVerificationWithoutEngineTask},
    };
    const uint32_t selected[] = {0, 2};
    ASSERT_EQ(m_task.task->SetDownloadFile(selected, 2), S_OK);
    m_extra->GetFileObject(0, false)->UpdateCid(cid);
    ASSERT_EQ(m_extra->SetPlayDispatchDownloadFileOrder(dispatch, 1), S_OK);
    for (const auto& c : cases)
        EXPECT_EQ(m_extra->SwitchP2spSubTaskAsync(c.first, c.second, nullptr, 0), c.result)
            << c.name;
}

TEST_F(BtTaskExtraTest, AFinishedTaskTellsTheEngineWhereItsDataMoved) {
    m_task.basic->SetStatus(TS_Succeeded);
    os::BSTR path = os::SysAllocString(u"/elsewhere");
    ASSERT_EQ(m_task.task->SetSavePath(path), S_OK);
    // Freed before the record is read, so the task must hold its own copy of the path. The record
    // also gains a closing separator.
    os::SysFreeString(path);
    EXPECT_EQ(m_task.task->GetTaskRecord()->savePath, u"/elsewhere/");
    EXPECT_EQ(m_manager.Count("SavePathChanged"), 1);
    char call[4096] = {};
    ASSERT_GT(m_control.te_ctl_last_call("notify_hub_bt_moved_u", call, sizeof call), 0u);
    // The engine is told the task's own folder, the new save path plus the task name "Root", not
    // just the save path.
    EXPECT_NE(std::string(call).find("/elsewhere/Root/"), std::string::npos) << call;
}

// A file's operator reaches its file and its task's extra.
TEST_F(BtTaskExtraTest, AFilesOperatorReachesTheFileAndTheExtra) {
    CBtFile* file = m_extra->GetFileObject(1, false);
    CTaskFileOperator* fileOperator = file->EnsureFileOperator();
    ASSERT_NE(fileOperator, nullptr);
    os::ComPtr<ITaskExtra> extra;
    ASSERT_EQ(fileOperator->GetTaskExtra(extra.Put()), S_OK);
    os::ComPtr<ITaskExtra> expected;
    ASSERT_EQ(m_task.task->GetExtra(expected.Put()), S_OK);
    // Compares interface pointers: the operator hands out the task's own extra, not another object
    // with equal content.
    EXPECT_EQ(extra.Get(), expected.Get());
    EXPECT_TRUE(fileOperator->SkipsBlockRefresh());
    const uint8_t gcid[20] = {9, 8, 7};
    fileOperator->SetAcceleratedGcid(gcid);
    uint8_t got[20] = {};
    // Read through the file after being set through the operator, which shows that the two share
    // the value.
    ASSERT_EQ(file->GetGcid(got), S_OK);
    EXPECT_EQ(got[2], 7);
}

// What a file's operator holds for an engine task goes when the engine task
// stops and when the file is deselected.
TEST_F(BtTaskExtraTest, AnOperatorForgetsItsEngineSideStateOnStopAndOnDeselection) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "deselected");
        // Starts the engine's call counts afresh, so the single discard call expected below holds
        // in both passes.
        ASSERT_TRUE(m_control.ResetInitialised());
        // Replaces the fixture's task, so m_extra must be taken again before use; the old pointer
        // belongs to the earlier task.
        MakeBtTask(&m_task, &m_manager, &m_services, m_seed, m_dir.path(), u"Root", {0, 1, 2});
        m_extra = m_task.extra;
        int32_t id = NoEngineTask;
        ASSERT_TRUE(SUCCEEDED(m_task.task->CreateEngineTask(&id)));
        CTaskFileOperator* fileOperator = m_extra->GetFileObject(0, false)->EnsureFileOperator();
        ASSERT_NE(fileOperator, nullptr);
        (void)fileOperator->SetPlayId(5);
        fileOperator->SetVipStatus(2);
        ASSERT_EQ(fileOperator->EnableVipResource(true), S_OK);
        // One entry under key 4, the key asked for at the end. E_FAIL there then means the counts
        // were dropped, not that the key was unknown.
        const te_resource_count_entry counts[] = {{4, 1}};
        fileOperator->SetCdnResourceCounts(counts);
        fileOperator->SetCdnResourceCountsValid();
        if (stop) {
            ASSERT_EQ(m_task.task->StopEngineTask(), S_OK);
        } else {
            // Leaves out position 0, the file whose operator was set up, while the engine task
            // goes on for the other two.
            const uint32_t others[] = {1, 2};
            ASSERT_EQ(m_task.task->SetDownloadFile(others, 2), S_OK);
        }
        EXPECT_EQ(fileOperator->GetPlayId(), 0u);
        uint32_t status = 0;
        EXPECT_EQ(fileOperator->GetVipResourceInfoStatus(&status), E_FAIL);
        EXPECT_EQ(fileOperator->IsVipResourceEnabled(), S_FALSE);
        EXPECT_EQ(m_control.te_ctl_call_count("discard_member_cdn_resource"), 1u)
            << "the last file using VIP resources let go";
        uint32_t count = 0;
        EXPECT_EQ(fileOperator->GetCdnResourceCount(4, &count), E_FAIL);
        // Unloads this pass's task before the next pass resets the engine and makes another in the
        // same handle.
        m_task.Unload();
    }
}

}  // namespace
}  // namespace ZkTorvane
