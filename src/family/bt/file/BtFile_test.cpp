/*
 * Tests how a file tracks its received size and ids and when it posts them for saving. Each test
 * runs on a fake clock with a stub owner, and a command host supplies the executor. The saved
 * flags start set, updates clear them, and a save sets them again only if an executor took the
 * command.
 */
#include "family/bt/file/BtFile.h"

#include <gtest/gtest.h>

#include "family/bt/file/BtFileTable.h"
#include "foundation/KernelResults.h"
#include "foundation/command/CommandProcessor.h"
#include "testing/CommandHost.h"
#include "testing/FakeClock.h"

namespace ZkTorvane {
namespace {

// Stub owner with fixed answers. The file keeps a plain pointer to it, so the tests declare it
// before the file and it is destroyed after it.
class CFileOwner : public IBtFileOwner {
public:
    IBtTask* GetOwnerTask() override { return nullptr; }
    uint32_t GetFilePrimitiveIndex(uint32_t position) override { return position + 10; }
    bool IsFileSelected(uint32_t) override { return true; }
    // Any id but -1 stands for a task with a TaskBasic, without which a save would post nothing.
    int64_t GetOwnerTaskId() override { return 7; }
    int32_t GetOwnerEngineTaskId() override { return -12; }
    uint32_t GetOwnerTaskStatus() override { return 5; }
    bool IsOwnerPersistent() override { return true; }
    ITaskManagerServices* GetOwnerTaskMgr() override { return nullptr; }
    HRESULT CountVipResourceUse(bool) override { return S_OK; }
    HRESULT GetOwnerExtra(ITaskExtra**) override { return E_FAIL; }
    void OnFileOperatorCreated() override {}
};

TEST(BtFileTest, ASaveThatReachesNoExecutorStaysDue) {
    zk::testing::FakeClock clock(100000);
    CFileOwner owner;
    os::ComPtr<CBtFile> file = os::ComObject<CBtFile>::Create(0u, &owner);
    uint64_t increase = 0;
    ASSERT_EQ(file->UpdateReceivedSize(50, false, &increase), 1);
    EXPECT_EQ(increase, 50u);
    const uint8_t cid[20] = {1};
    ASSERT_EQ(file->UpdateCid(cid), 1);
    // The result 1 says that a save was due, not that it was taken: with no executor the flags
    // stay clear and the same saves are due again below.
    EXPECT_EQ(file->SaveReceivedSize(nullptr, true), 1);
    EXPECT_EQ(file->SaveCidGcid(nullptr), 1);
    EXPECT_EQ(file->GetFlags() & (CBtFile::kReceivedSizeSaved | CBtFile::kIdsSaved), 0u)
        << "nothing was taken, so nothing is saved";
    zk::testing::CommandHost host;
    ASSERT_TRUE(host.Init());
    EXPECT_EQ(file->SaveReceivedSize(&host.executor(), true), 1);
    EXPECT_EQ(file->SaveCidGcid(&host.executor()), 1);
    EXPECT_EQ(file->GetFlags() & (CBtFile::kReceivedSizeSaved | CBtFile::kIdsSaved),
              CBtFile::kReceivedSizeSaved | CBtFile::kIdsSaved);
    // Force lifts only the interval; a size that is saved already is not posted again.
    EXPECT_EQ(file->SaveReceivedSize(&host.executor(), true), 0) << "saved already";
    host.executor().Shutdown();
}

TEST(BtFileTest, SizesTakeGrowthUnlessForcedAndSavesKeepTheirInterval) {
    zk::testing::FakeClock clock(100000);
    CFileOwner owner;
    os::ComPtr<CBtFile> file = os::ComObject<CBtFile>::Create(0u, &owner);
    zk::testing::CommandHost host;
    ASSERT_TRUE(host.Init());
    uint64_t increase = 0;
    EXPECT_EQ(file->UpdateReceivedSize(40, false, &increase), 1);
    // 30 is below the stored 40, so without force the size stays and the increase is 0. The forced
    // call stores 30 and reports 30 - 40 as an unsigned value.
    EXPECT_EQ(file->UpdateReceivedSize(30, false, &increase), 0);
    EXPECT_EQ(file->UpdateReceivedSize(30, true, &increase), 1);
    EXPECT_EQ(increase, uint64_t(0) - 10) << "a forced shrink, modulo 2^64";
    // No save has been made yet, so the interval already counts from the file's creation.
    EXPECT_EQ(file->SaveReceivedSize(&host.executor(), false), 0) << "made less than 5 s ago";
    // A distance of exactly 5000 ms is still refused, so 5001 is the shortest one that lets the
    // save through.
    clock.Advance(5001);
    EXPECT_EQ(file->SaveReceivedSize(&host.executor(), false), 1);
    EXPECT_EQ(file->UpdateFileSize(0), 0) << "a zero size never replaces one";
    EXPECT_EQ(file->GetCid(nullptr), E_INVALIDARG);
    uint8_t id[20];
    EXPECT_EQ(file->GetGcid(id), kIdNotReceived);
    host.executor().Shutdown();
}

}  // namespace
}  // namespace ZkTorvane
