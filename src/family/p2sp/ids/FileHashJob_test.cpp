/*
 * Runs the hash job through a real executor and pumps messages until its result reaches a task
 * double. The double logs the changes it is told of, so the tests can check the order of the
 * pending marks as well as the id. The last two tests cover a job that is refused and one that is
 * stopped early.
 */
#include "family/p2sp/ids/FileHashJob.h"

#include <gtest/gtest.h>

#include "foundation/crypto/FileCid.h"
#include "platform/file/File.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

class Task : public ITaskIdsOwner {
public:
    using Interfaces = os::InterfaceMap<ITaskIdsOwner>;
    std::u16string path;
    std::optional<CHashId20> cid;
    std::vector<bool> cidChanges;
    // The sequence matters: true comes from SetTask and false from OnCompleted.
    std::vector<bool> hashPending;

    int32_t GetEngineTaskId() override { return NoEngineTask; }
    bool IsIdRequestPending() override { return false; }
    void SetIdRequestPending(bool) override {}
    bool BelongsToTaskManager() override { return true; }
    std::optional<CHashId20> GetCid() override { return cid; }
    std::optional<CHashId20> GetGcid() override { return std::nullopt; }
    void SetCid(const std::optional<CHashId20>& id, bool changed) override {
        cid = id;
        cidChanges.push_back(changed);
    }
    void SetGcid(const std::optional<CHashId20>&, bool) override {}
    void StartLocalHash() override {}
    void ResetResources() override {}
    std::u16string GetFilePath() override { return path; }
    void SetLocalHashPending(bool pending) override { hashPending.push_back(pending); }
    void OnFinishedFileMissing() override { ++missing; }
    int missing = 0;

protected:
    ~Task() = default;
};

class FileHashJobTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_host.Init()); }
    void Run() {
        // The executor owns the job once it is submitted, so the test does not delete it.
        auto* job = new CFileHashJob;
        ASSERT_EQ(job->SetTask(m_task.Get()), 0);
        ASSERT_EQ(m_host.executor().Submit(job), S_OK);
        // Two entries mean that OnCompleted has cleared the mark. The missing-file report follows
        // within the same call, so it has been made too when the pump returns.
        ASSERT_TRUE(zk::testing::PumpUntil([&] { return m_task->hashPending.size() == 2; }));
    }
    // Declared before the host and so destroyed after it: the folder outlives the executor that
    // may still be reading from it.
    zk::testing::TempDir m_dir;
    zk::testing::CommandHost m_host;
    os::ComPtr<Task> m_task = os::ComObject<Task>::Create();
};

TEST_F(FileHashJobTest, TheTaskTakesTheFilesContentId) {
    m_task->path = m_dir.File(u"f.bin");
    ASSERT_TRUE(os::WriteFile(m_task->path, std::string(70000, 'z')));
    Run();
    uint8_t expected[20];
    uint32_t length = 20;
    // The expected id comes from the same hash function, so this proves the hand-over to the task
    // and not the hash itself.
    ASSERT_EQ(zk::win32::ComputeFileCid(m_task->path.c_str(), expected, &length), 0);
    EXPECT_EQ(m_task->cid, CHashId20(expected, 20));
    // The task had no id before, so the first one counts as a change.
    EXPECT_EQ(m_task->cidChanges, std::vector<bool>{true});
    EXPECT_EQ(m_task->hashPending, (std::vector<bool>{true, false}));
}

TEST_F(FileHashJobTest, AMissingFileGivesNoIdClearsTheMarkAndIsReported) {
    m_task->path = m_dir.File(u"missing");
    Run();
    EXPECT_FALSE(m_task->cid.has_value());
    EXPECT_TRUE(m_task->cidChanges.empty());
    EXPECT_EQ(m_task->hashPending, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_task->missing, 1);
}

// A file that is there but gives no id (empty) is no missing file.
TEST_F(FileHashJobTest, AnEmptyFileGivesNoIdButIsNotMissing) {
    m_task->path = m_dir.File(u"empty");
    // Hashing fails here, but the file exists, so Run answers E_FAIL instead of kFileNotFound and
    // no report is made.
    ASSERT_TRUE(os::WriteFile(m_task->path, ""));
    Run();
    EXPECT_FALSE(m_task->cid.has_value());
    EXPECT_EQ(m_task->missing, 0);
}

TEST_F(FileHashJobTest, ATaskWithItsCidNeedsNoJob) {
    // SetTask asks only whether an id is present, so a default one is enough.
    m_task->cid = CHashId20();
    CFileHashJob job;
    EXPECT_EQ(job.SetTask(m_task.Get()), 1);
    EXPECT_TRUE(m_task->hashPending.empty());
}

TEST_F(FileHashJobTest, AJobStoppedByTheExecutorEndsWithoutTouchingTheTask) {
    m_task->path = m_dir.File(u"f.bin");
    ASSERT_TRUE(os::WriteFile(m_task->path, std::string(70000, 'z')));
    auto* job = new CFileHashJob;
    ASSERT_EQ(job->SetTask(m_task.Get()), 0);
    ASSERT_EQ(m_host.executor().Submit(job), S_OK);
    m_host.executor().Shutdown();  // stops and deletes the job
    // The test pumps nothing between Submit and Shutdown, so even a hash that finished in time is
    // not handed over.
    EXPECT_TRUE(m_task->cidChanges.empty());
}

}  // namespace
}  // namespace ZkTorvane
