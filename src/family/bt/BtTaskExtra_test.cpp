#include "family/bt/BtTaskExtra.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/bt/BtFile.h"
#include "family/bt/BtTestSupport.h"
#include "platform/File.h"
#include "testing/EngineControl.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

class BtTaskExtraTest : public ::testing::Test {
protected:
    void SetUp() override {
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

    std::vector<uint32_t> Order() {
        uint32_t* positions = nullptr;
        uint32_t count = 0;
        (void)m_extra->GetDownloadFileOrder(&positions, &count);
        std::vector<uint32_t> order(positions, positions + count);
        (void)m_extra->ReleaseDownloadFileOrder(positions);
        return order;
    }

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
    uint32_t count = 7;
    EXPECT_EQ(m_extra->GetDownloadFileOrder(&none, &count), S_FALSE);
    EXPECT_EQ(count, 0u);
    const uint32_t order[] = {2, 0, 1};
    ASSERT_EQ(m_extra->SetDownloadFileOrder(order, 3), S_OK);
    ASSERT_EQ(m_extra->SetDownloadFileOrder(order, 3), S_OK);
    EXPECT_EQ(m_services.Count("BtExtraPropertyChanged"), 1) << "the same order changes nothing";
    ASSERT_EQ(m_extra->SetDownloadFileOrder(order, 2), S_OK);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{2, 0}));
    ASSERT_EQ(m_extra->SetDownloadFileOrder(nullptr, 5), S_OK);
    EXPECT_EQ(Order(), std::vector<uint32_t>{});
    EXPECT_EQ(m_services.Count("BtExtraPropertyChanged"), 3);
}

TEST_F(BtTaskExtraTest, ThePlayDispatchOrderNeedsAnEngineTaskOnceRunning) {
    const uint32_t order[] = {1};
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
        m_task.basic->SetStatus(c.status);
        EXPECT_EQ(m_extra->SetPlayDispatchDownloadFileOrder(order, 1), c.result) << c.status;
    }
    EXPECT_EQ(m_extra->SetPlayDispatchDownloadFileOrder(nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(m_control.te_ctl_call_count("set_dap_priority_list"), 0u);
}

TEST_F(BtTaskExtraTest, TheDownloadFileListHoldsWhatExistsInsideTheSaveFolder) {
    os::BSTR* files = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(m_extra->GetDownloadFileList(&files, &count), S_FALSE) << "no file created";
    m_task.task->UpdateFileCreated(true);
    const std::u16string root = m_dir.path() + u"/Root/";
    ASSERT_TRUE(os::CreateDirectory(root));
    ASSERT_TRUE(os::CreateDirectory(root + u"sub"));
    ASSERT_TRUE(os::WriteFile(root + u"a.bin", "a"));
    ASSERT_TRUE(os::WriteFile(root + u"sub/b.bin.bt.vd", "b"));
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

}  // namespace
}  // namespace ZkTorvane
