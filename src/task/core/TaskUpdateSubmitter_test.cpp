/*
 * Drives a linked task basic, and in the last test the submitter itself, against a test database
 * and reads the stored columns back. Writes go from the basic through m_manager.sink to
 * m_submitter and on to the host's executor, so reads first pump until that executor is idle.
 * Column checks a single value, while Reload rebuilds a basic from the start-up list to show what
 * survives a restart. The refresh pass test also counts submissions to tell gathered writes from
 * single ones.
 */
#include "task/core/TaskUpdateSubmitter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "storage/StorageTestSupport.h"
#include "storage/task/LoadedTaskBasics.h"
#include "task/TaskCoreTestSupport.h"
#include "task/load/LoadedTaskBasic.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

constexpr int64_t kTaskId = 0x4000001;

// The task basic's writes reach TaskDb.dat through the executor's serial worker.
class TaskUpdateSubmitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_database.OpenVerified());
        // The row has to exist first, because the tests expect updates to change it and read it
        // back by TaskId.
        ASSERT_TRUE(testing::Exec(m_database.db(), "INSERT INTO TaskBase(TaskId, Status) VALUES(" +
                                                       std::to_string(kTaskId) + ", 1)"));
        m_host.SetStatementSet(&m_database.set);
        ASSERT_TRUE(m_host.Init());
        m_manager.sink = &m_submitter;
        m_task = MakeLinkedTask(&m_manager, &m_log);
        m_task.basic->SetTaskId(kTaskId);
        // The row was inserted by hand, so the record is marked as committed by hand as well.
        m_task.task->GetTaskRecord()->flags |= kTaskRecordCommitted;
    }
    // Unloads the task while the manager, log and submitter it is linked to still exist; the
    // fixture's members are destroyed after TearDown.
    void TearDown() override { m_task.Unload(); }

    // The column after every queued write has run.
    int64_t Column(const std::string& column) {
        // Without this wait the query could run ahead of the worker and read the old value.
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !m_host.executor().IsBusy(); }));
        return testing::QueryInt(
            m_database.db(),
            "SELECT " + column + " FROM TaskBase WHERE TaskId=" + std::to_string(kTaskId));
    }

    // The task as the next start reads it: its start-up list row made a basic.
    struct Reloaded {
        bool inRecycle;
        bool background;
    };
    // Reports failures with EXPECT and ADD_FAILURE because gtest's ASSERT macros cannot be used in
    // a function that returns a value.
    Reloaded Reload() {
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !m_host.executor().IsBusy(); }));
        CStorageStatement list(StatementId::kSelectTaskList);
        EXPECT_TRUE(m_database.set.Execute(&list));
        EXPECT_EQ(list.GetRowCount(), 1u);
        CLoadedTaskBasicRow row;
        os::ComPtr<CTaskBasic> basic;
        // The count is tested again since the EXPECT above does not stop the function, and
        // GetRow(0) needs a row. On failure both flags come back false.
        if (list.GetRowCount() != 1 || !ReadLoadedTaskBasicRow(list.GetRow(0), &row) ||
            FAILED(CreateLoadedTaskBasic(&m_manager, row, &basic))) {
            ADD_FAILURE() << "no basic from the start-up list";
            return {};
        }
        return {basic->IsInRecycleFlag(), basic->IsBackgroundFlag()};
    }

    // Order matters: the submitter takes the host's executor at construction, and destruction in
    // reverse order ends submitter and host before the database.
    testing::TestDatabase m_database;
    zk::testing::CommandHost m_host;
    CTaskUpdateSubmitter m_submitter{&m_host.executor()};
    CFakeTaskManager m_manager;
    std::vector<std::string> m_log;
    LinkedTask m_task;
};

TEST_F(TaskUpdateSubmitterTest, StatusChangesAreStoredInOrder) {
    // Three changes follow without a wait, so a later one may replace a queued one. What counts is
    // that the last status and its stamp end up in the row.
    m_task.basic->SetStatus(TS_StartPending);
    m_task.basic->SetStatus(TS_Started);
    m_task.basic->SetStatus(TS_Stopped);
    EXPECT_EQ(Column("Status"), TS_Stopped);
    EXPECT_EQ(uint64_t(Column("StatusChangeTime")), m_manager.stamp);
}

TEST_F(TaskUpdateSubmitterTest, RecycleStampSurvivesABackgroundChangeInTheBin) {
    m_task.basic->SetStatus(TS_Stopped);
    ASSERT_EQ(m_task.basic->RemoveToRecycle(), S_OK);
    // Taken before SetBackground, so a stamp drawn by that call cannot shift the expected value,
    // which is one below the stamp read here.
    const uint64_t removal = m_manager.stamp - 1;
    ASSERT_EQ(m_task.basic->SetBackground(true), S_OK);
    EXPECT_EQ(uint64_t(Column("RemovingToRecycleTime")), removal);

    ASSERT_EQ(m_task.basic->RecoverFromRecycle(), S_OK);
    // Recovery clears the column to 0 rather than leaving the old removal time.
    EXPECT_EQ(Column("RemovingToRecycleTime"), 0);
}

TEST_F(TaskUpdateSubmitterTest, RecycleAndBackgroundRoundTripsReloadThroughTheStartUpList) {
    // The start-up list skips a row without its type.
    ASSERT_TRUE(testing::Exec(m_database.db(), "UPDATE TaskBase SET Type=1"));
    m_task.basic->SetStatus(TS_Stopped);
    ASSERT_EQ(m_task.basic->SetBackground(true), S_OK);
    Reloaded r = Reload();
    EXPECT_TRUE(r.background);
    EXPECT_FALSE(r.inRecycle);
    ASSERT_EQ(m_task.basic->SetBackground(false), S_OK);
    r = Reload();
    EXPECT_FALSE(r.background);

    ASSERT_EQ(m_task.basic->RemoveToRecycle(), S_OK);
    // A background change in the bin stays in memory: the task reloads in the bin.
    ASSERT_EQ(m_task.basic->SetBackground(true), S_OK);
    r = Reload();
    EXPECT_TRUE(r.inRecycle);
    // SetBackground(true) returned S_OK in the bin, yet the reloaded task is not a background one.
    EXPECT_FALSE(r.background);
    ASSERT_EQ(m_task.basic->RecoverFromRecycle(), S_OK);
    r = Reload();
    EXPECT_FALSE(r.inRecycle);
    // Recovery does not store the background change made in the bin either.
    EXPECT_FALSE(r.background);
}

TEST_F(TaskUpdateSubmitterTest, UserFlagsAndSizesReachTheirColumns) {
    ASSERT_EQ(m_task.basic->SetUserRead(true), S_OK);
    ASSERT_EQ(m_task.basic->SetPlayable(true), S_OK);
    // Set before OnSucceeded, so that the valid size stored on success can be compared with 2048.
    m_task.task->GetTaskRecord()->resourceSize = 2048;
    m_task.basic->SetStatus(TS_StartPending);
    m_task.basic->SetStatus(TS_Started);
    m_task.task->OnSucceeded();
    EXPECT_EQ(Column("UserRead"), 1);
    EXPECT_EQ(Column("Playable"), 1);
    EXPECT_EQ(Column("TotalReceiveValidSize"), 2048);
    EXPECT_EQ(Column("Status"), TS_Succeeded);
    EXPECT_NE(Column("CompletionTime"), 0);
}

// The block-info writes of a refresh pass wait for its end and reach the file
// as one command; a pass that ends inside another (a shut-down from a listener)
// stores what both gathered; outside a pass each write is its own command.
TEST_F(TaskUpdateSubmitterTest, ARefreshPassStoresItsBlockInfoWritesAsOneCommand) {
    const int64_t tasks[] = {kTaskId, kTaskId + 1, kTaskId + 2};
    // SetUp has already inserted kTaskId, so two more rows are enough.
    for (const int64_t task : {tasks[1], tasks[2]}) {
        ASSERT_TRUE(testing::Exec(m_database.db(), "INSERT INTO TaskBase(TaskId, Status) VALUES(" +
                                                       std::to_string(task) + ", 1)"));
    }
    const std::vector<uint8_t> blocks(48, 0x5A);
    const auto write = [&](int64_t task, int64_t size) {
        // Five different values reveal a swapped column: size 10 gives 10 to 14, with
        // OriginReceiveSize first and VipReceiveSize last. The array is gone when the lambda
        // returns, so a gathered write has to keep its own copy.
        const int64_t sizes[5] = {size, size + 1, size + 2, size + 3, size + 4};
        ASSERT_EQ(m_submitter.UpdateTaskBaseBlockInfo(task, blocks, sizes), S_OK);
    };
    const auto stored = [&](int64_t task, const std::string& column) {
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return !m_host.executor().IsBusy(); }));
        return testing::QueryInt(
            m_database.db(),
            "SELECT " + column + " FROM TaskBase WHERE TaskId=" + std::to_string(task));
    };
    const int before = m_host.submitted();
    {
        const CTaskUpdateSubmitter::CRefreshPass outer(m_submitter);
        write(tasks[0], 10);
        {
            const CTaskUpdateSubmitter::CRefreshPass inner(m_submitter);
            write(tasks[1], 20);
            EXPECT_EQ(m_host.submitted(), before) << "nothing submitted while the pass runs";
        }
        // The end of the inner pass sends tasks[0] and tasks[1] in one command, although the outer
        // pass is still open.
        EXPECT_EQ(m_host.submitted(), before + 1) << "the inner pass stored both";
        write(tasks[2], 30);
        // Second write of the same task in the same pass; 40 has to win over 30.
        write(tasks[2], 40);
    }
    // The outer pass adds one command for both writes of tasks[2], which makes two in all.
    EXPECT_EQ(m_host.submitted(), before + 2);
    for (const auto& [task, size] :
         {std::pair{tasks[0], 10}, std::pair{tasks[1], 20}, std::pair{tasks[2], 40}}) {
        SCOPED_TRACE(task);
        EXPECT_EQ(stored(task, "length(BlockInfo)"), 48);
        EXPECT_EQ(stored(task, "OriginReceiveSize"), size) << "the last write of the pass";
        EXPECT_EQ(stored(task, "VipReceiveSize"), size + 4);
    }
    write(tasks[0], 50);
    write(tasks[1], 60);
    // With no pass open the two writes above are submitted singly, so 2 + 2 = 4.
    EXPECT_EQ(m_host.submitted(), before + 4);
    EXPECT_EQ(stored(tasks[1], "P2pReceiveSize"), 61);
    EXPECT_TRUE(m_host.failed().empty());
}

}  // namespace
}  // namespace ZkTorvane
