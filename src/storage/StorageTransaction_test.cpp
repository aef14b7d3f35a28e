/*
 * Drives a transaction against a running executor and a database file, checking the answers given
 * at once and the outcomes that reach the sink later. Outcomes are expected in queue order, so
 * where a test queues one begin, index 0 is that begin and index 1 the commit or rollback. What
 * was kept is mostly read over a separate connection, because the executor's own connection also
 * sees writes that are not committed yet.
 */
#include "storage/StorageTransaction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/sql/StatementSet.h"
#include "storage/task/TaskStorageCommand.h"
#include "storage/task/TaskStorageTestSupport.h"

namespace ZkTorvane {
namespace {

using testing::kTask;

class StorageTransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_f.Init());
        ASSERT_EQ(CStorageTransaction::CreateInstance(&m_f.host.executor(), &m_f.db.set,
                                                      m_transaction.Put()),
                  S_OK);
        // The null IID answers the implementation, as the kernel reaches it.
        void* impl = nullptr;
        ASSERT_EQ(m_transaction->QueryInterface(os::kNullGuid, &impl), S_OK);
        m_impl = static_cast<CStorageTransaction*>(impl);
        m_impl->SetOutcomeSink([this](const os::GUID& kind, HRESULT outcome) {
            m_outcomes.emplace_back(kind, outcome);
        });
    }
    // Answers a raw pointer the caller must take over, as the tests hand commands either to the
    // transaction's Submit or straight to the executor.
    static CTaskPropertyUpdateCommand* Name(const char16_t* name) {
        auto* command = new CTaskPropertyUpdateCommand(0);
        (void)command->UpdateTaskBaseName(kTask, name);
        return command;
    }
    static CTaskUpdateCommand* Status(int32_t status, int64_t task = kTask) {
        auto* command = new CTaskUpdateCommand(1);
        (void)command->UpdateTaskBaseStatus(task, status, 0);
        return command;
    }
    // The count runs from the start of the test and includes begins: 2 waits for one begin and the
    // operation that ends it.
    bool WaitOutcomes(size_t count) {
        return zk::testing::PumpUntil([&] { return m_outcomes.size() >= count; });
    }
    // An index not reached yet gives a value no test expects, so a missing outcome fails the
    // comparison instead of reading past the end.
    HRESULT Outcome(size_t i) const { return i < m_outcomes.size() ? m_outcomes[i].second : 12345; }
    // What another connection sees: only what was committed.
    std::string Committed() {
        // Opened anew for each call, so no earlier read transaction can hide a later commit. The
        // untouched row reads "7|file.bin", status first and then name.
        sqlite3* other = testing::OpenRaw(m_f.db.path);
        std::string rows = testing::QueryRows(
            other, "SELECT Status,substr(Name,1,length(Name)) FROM TaskBase WHERE TaskId=7");
        sqlite3_close(other);
        return rows;
    }

    // Declared first and so destroyed last: the transaction is made without an owner, and one
    // still begun at the end of a test calls this executor from its destructor.
    testing::TaskStorageFixture m_f;
    std::vector<std::pair<os::GUID, HRESULT>> m_outcomes;
    os::ComPtr<IStorageTransaction> m_transaction;
    // Borrowed, with no reference of its own: the release test needs m_transaction to hold the
    // last one.
    CStorageTransaction* m_impl = nullptr;
};

TEST_F(StorageTransactionTest, AnswersFollowTheState) {
    os::ComPtr<IStorageTransaction> other;
    EXPECT_EQ(CStorageTransaction::CreateInstance(&m_f.host.executor(), &m_f.db.set, nullptr),
              E_POINTER);
    EXPECT_EQ(CStorageTransaction::CreateInstance(nullptr, &m_f.db.set, other.Put()), E_INVALIDARG);
    EXPECT_EQ(CStorageTransaction::CreateInstance(&m_f.host.executor(), nullptr, other.Put()),
              E_INVALIDARG);
    EXPECT_EQ(m_transaction->Commit(), E_FAIL);
    EXPECT_EQ(m_transaction->Rollback(), E_FAIL);
    EXPECT_EQ(m_transaction->IsBegun(), S_FALSE);
    ASSERT_EQ(m_transaction->Begin(), S_OK);
    EXPECT_EQ(m_transaction->IsBegun(), S_OK);
    EXPECT_EQ(m_transaction->Begin(), E_FAIL);
    ASSERT_EQ(m_transaction->Rollback(), S_OK);
    EXPECT_EQ(m_transaction->IsBegun(), S_FALSE);
    // It can be begun again once ended.
    ASSERT_EQ(m_transaction->Begin(), S_OK);
    ASSERT_EQ(m_transaction->Commit(), S_OK);
    // Four operations were queued: begin, rollback, begin, commit. The refused Commit, Rollback
    // and second Begin queued nothing and so add no outcome, which puts the rollback at index 1.
    ASSERT_TRUE(WaitOutcomes(4));
    EXPECT_EQ(m_outcomes[1].first, RollbackTransactionKind);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Outcome(i), S_OK);
}

TEST_F(StorageTransactionTest, ABeginTheExecutorRefusesGivesItsNumberBack) {
    m_f.host.executor().Shutdown();
    EXPECT_EQ(m_transaction->Begin(), E_UNEXPECTED);
    EXPECT_EQ(m_transaction->IsBegun(), S_FALSE);
    ASSERT_TRUE(m_f.host.Init());
    ASSERT_EQ(m_transaction->Begin(), S_OK) << "once the executor takes work again";
    ASSERT_EQ(m_impl->Submit(std::unique_ptr<CStorageCommand>(Status(3))), S_OK);
    ASSERT_EQ(m_transaction->Commit(), S_OK);
    // The refused begin never reached the queue, so the two outcomes are those of the second begin
    // and its commit.
    ASSERT_TRUE(WaitOutcomes(2));
    EXPECT_EQ(Outcome(1), S_OK);
    EXPECT_EQ(Committed(), "3|file.bin");
}

TEST_F(StorageTransactionTest, CommitKeepsOwnAndOtherWritesTogether) {
    ASSERT_EQ(m_transaction->Begin(), S_OK);
    ASSERT_EQ(m_impl->Submit(std::unique_ptr<CStorageCommand>(Name(u"own"))), S_OK);
    // Another part's update of the task, taken over by the queued one or not.
    const HRESULT other = m_f.host.executor().Submit(Status(3));
    ASSERT_TRUE(other == S_OK || other == E_PENDING);
    // With S_OK the update is a command of its own, making three with the begin and the rename;
    // with E_PENDING the queued rename took it over, leaving two to finish.
    ASSERT_TRUE(m_f.WaitFinished(other == S_OK ? 3 : 2));
    // Inside the open savepoint: nothing is visible to another connection yet.
    EXPECT_EQ(Committed(), std::string("7|file.bin"));
    ASSERT_EQ(m_transaction->Commit(), S_OK);
    ASSERT_TRUE(WaitOutcomes(2));
    EXPECT_EQ(Outcome(1), S_OK);
    // The status comes from the other command and the name from the transaction's own, both made
    // visible by the one commit.
    EXPECT_EQ(Committed(), "3|own");
    EXPECT_FALSE(m_f.db.set.IsInTransaction());
}

TEST_F(StorageTransactionTest, RollbackUndoesItsOwnCommands) {
    ASSERT_EQ(m_transaction->Begin(), S_OK);
    ASSERT_EQ(m_impl->Submit(std::unique_ptr<CStorageCommand>(Name(u"own"))), S_OK);
    ASSERT_EQ(m_transaction->Rollback(), S_OK);
    ASSERT_TRUE(WaitOutcomes(2));
    // Only an own command wrote inside the savepoint, so the rollback is carried out and not
    // answered with kRollbackRefused.
    EXPECT_EQ(Outcome(1), S_OK);
    EXPECT_EQ(Committed(), "7|file.bin");
    EXPECT_FALSE(m_f.db.set.IsInTransaction());
}

// Another part's write ran inside and was reported as done: rolling it back would
// lose it, so the transaction commits and says it did.
TEST_F(StorageTransactionTest, RollbackIsRefusedWhenOtherCommandsWroteInside) {
    ASSERT_EQ(m_transaction->Begin(), S_OK);
    ASSERT_EQ(m_impl->Submit(std::unique_ptr<CStorageCommand>(Name(u"own"))), S_OK);
    // The connection is the worker's while it runs: write beside it only when it is idle.
    ASSERT_TRUE(m_f.WaitFinished(2));
    // Uses the connection that has the savepoint open, so task 8 is added inside the transaction
    // and is there for the next command to update.
    ASSERT_TRUE(testing::InsertTaskRows(m_f.db, 8));
    ASSERT_EQ(m_f.host.executor().Submit(Status(3, 8)), S_OK);
    ASSERT_EQ(m_transaction->Rollback(), S_OK);
    ASSERT_TRUE(WaitOutcomes(2));
    EXPECT_EQ(Outcome(1), kRollbackRefused);
    // Task 7 keeps the new name although a rollback was asked for, because the whole transaction
    // was committed; its status stays 7, as the other command changed task 8.
    EXPECT_EQ(Committed(), "7|own");
    EXPECT_EQ(testing::QueryInt(m_f.db.db(), "SELECT Status FROM TaskBase WHERE TaskId=8"), 3);
}

TEST_F(StorageTransactionTest, FailedCommitRollsBackAndLeavesNoTransactionOpen) {
    sqlite3_busy_timeout(m_f.db.db(), 1);  // the reader does not let go: fail at once
    // The open read transaction lets the writes inside the savepoint go ahead but blocks their
    // commit, so the failure shows up in the commit's outcome and not in Commit's answer.
    auto reader = std::make_unique<testing::ReadLock>(m_f.db.path);
    ASSERT_EQ(m_transaction->Begin(), S_OK);
    ASSERT_EQ(m_impl->Submit(std::unique_ptr<CStorageCommand>(Name(u"own"))), S_OK);
    ASSERT_EQ(m_transaction->Commit(), S_OK);
    ASSERT_TRUE(WaitOutcomes(2));
    EXPECT_EQ(Outcome(1), E_FAIL);
    // A transaction left open here would take in the later update too, which then would not commit
    // by itself.
    EXPECT_FALSE(m_f.db.set.IsInTransaction());
    reader.reset();
    EXPECT_EQ(Committed(), "7|file.bin");
    // Later writes commit again.
    ASSERT_EQ(m_f.host.executor().Submit(Status(3)), S_OK);
    // Counts from the start of the test: begin, rename, failed commit and this update.
    ASSERT_TRUE(m_f.WaitFinished(4));
    EXPECT_EQ(Committed(), "3|file.bin");
}

TEST_F(StorageTransactionTest, CommitQueuedBeforeTheStopStillRuns) {
    ASSERT_EQ(m_transaction->Begin(), S_OK);
    ASSERT_EQ(m_impl->Submit(std::unique_ptr<CStorageCommand>(Status(3))), S_OK);
    ASSERT_TRUE(m_f.WaitFinished(2));
    // The gate is closed before Commit so that the commit is still waiting in the queue when the
    // stop is signalled.
    ASSERT_TRUE(m_f.CloseGate());
    ASSERT_EQ(m_transaction->Commit(), S_OK);
    m_f.host.executor().SignalStop();
    m_f.OpenGate();
    m_f.host.executor().Shutdown();
    EXPECT_EQ(Committed(), "3|file.bin");
}

TEST_F(StorageTransactionTest, ATransactionStillOpenAtCloseIsCommitted) {
    ASSERT_EQ(m_transaction->Begin(), S_OK);
    ASSERT_EQ(m_impl->Submit(std::unique_ptr<CStorageCommand>(Status(3))), S_OK);
    ASSERT_TRUE(m_f.WaitFinished(2));
    // The transaction is still begun and referenced, so neither Commit nor its destructor has
    // queued a commit; the write has to be kept by the shutdown and the closing of the set.
    m_f.host.executor().Shutdown();
    m_f.db.set.Close();
    EXPECT_EQ(Committed(), "3|file.bin");
}

TEST_F(StorageTransactionTest, ReleasingABegunTransactionCommitsIt) {
    ASSERT_EQ(m_transaction->Begin(), S_OK);
    ASSERT_EQ(m_impl->Submit(std::unique_ptr<CStorageCommand>(Status(3))), S_OK);
    // Drops the last reference, so the destructor queues the commit and m_impl must not be used
    // afterwards. The outcome still arrives because the operation was given the sink when it was
    // made.
    m_transaction.Reset();
    ASSERT_TRUE(WaitOutcomes(2));
    EXPECT_EQ(m_outcomes[1].first, CommitTransactionKind);
    EXPECT_EQ(Committed(), "3|file.bin");
}

}  // namespace
}  // namespace ZkTorvane
