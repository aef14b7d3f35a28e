#include "storage/task/TaskStorageCommand.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KernelResults.h"
#include "platform/DebugOutput.h"
#include "storage/StorageTransaction.h"
#include "storage/task/TaskStorageTestSupport.h"

namespace ZkTorvane {
namespace {

using testing::kTask;

// A status update that records how it completed.
class RecordedStatus final : public CTaskStorageCommand {
public:
    RecordedStatus(int32_t status, HRESULT* pResult)
        : CTaskStorageCommand(1, 1), m_result(pResult) {
        (void)UpdateTaskBaseStatus(kTask, status, 0);
    }
    uint32_t GetAbsorbedRunFlags() const override { return 64; }
    void OnCompleted(HRESULT result) override { *m_result = result; }

private:
    HRESULT* m_result;
};

// A name update whose statement records whether it was told it succeeded.
class RecordedName final : public CStorageStatement {
public:
    RecordedName(const char16_t* name, bool* pSucceeded)
        : CStorageStatement(StatementId::kUpdateTaskBaseName), m_succeeded(pSucceeded) {
        SetTextValue(0, name, -1);
        SetInt64Param(1, kTask);
    }
    void OnSucceeded() override { *m_succeeded = true; }

private:
    bool* m_succeeded;
};

CTaskPropertyUpdateCommand* NameRecorded(const char16_t* name, bool* pSucceeded) {
    auto* command = new CTaskPropertyUpdateCommand(0);
    (void)command->UpdateTaskBaseNamingType(kTask, 1);  // sets the task
    command->AddStatement(std::make_unique<RecordedName>(name, pSucceeded));
    return command;
}

// What the write observers heard, "name:kept" or "name:lost", in order.
template <class Command>
Command* Observed(Command* command, std::vector<std::string>* heard, std::string name) {
    command->SetOnWritten(
        [heard, name](bool kept) { heard->push_back(name + (kept ? ":kept" : ":lost")); });
    return command;
}

class TaskStorageCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_f.Init());
        // Every status write, in the order it reaches the table.
        ASSERT_TRUE(testing::Exec(m_f.db.db(),
                                  "CREATE TABLE Log(Status INT);"
                                  "CREATE TRIGGER LogStatus AFTER UPDATE OF Status ON TaskBase "
                                  "BEGIN INSERT INTO Log VALUES(NEW.Status); END;"));
    }
    static CTaskUpdateCommand* Status(int32_t status, int64_t task = kTask) {
        auto* command = new CTaskUpdateCommand(1);
        (void)command->UpdateTaskBaseStatus(task, status, 0);
        return command;
    }
    static CTaskPropertyUpdateCommand* Name(const char16_t* name) {
        auto* command = new CTaskPropertyUpdateCommand(0);
        (void)command->UpdateTaskBaseName(kTask, name);
        return command;
    }
    HRESULT Submit(CCommand* command) { return m_f.host.executor().Submit(command); }
    std::string Log() { return m_f.Rows("SELECT group_concat(Status) FROM Log"); }

    testing::TaskStorageFixture m_f;
};

TEST_F(TaskStorageCommandTest, LaterUpdatesOfATaskRunInsideTheQueuedOneAndTheLastOfAKindWins) {
    ASSERT_TRUE(m_f.CloseGate());
    HRESULT result = E_PENDING;
    std::vector<std::string> heard;
    auto* first = Observed(new RecordedStatus(3, &result), &heard, "3");
    CTaskUpdateCommand* second = Observed(Status(4), &heard, "4");
    auto* sizes = new CTaskUpdateCommand(2);
    (void)sizes->UpdateTaskBaseTotalReceiveSize(kTask, 10, 9, 8, 7);
    ASSERT_EQ(Submit(first), S_OK);
    ASSERT_EQ(Submit(second), E_PENDING);
    ASSERT_EQ(Submit(sizes), E_PENDING);
    ASSERT_EQ(Submit(Observed(Status(5), &heard, "5")), E_PENDING);
    EXPECT_TRUE(second->IsAbsorbed());
    EXPECT_TRUE(second->IsSuperseded());
    EXPECT_FALSE(sizes->IsSuperseded());
    // Another task's update is never merged.
    ASSERT_EQ(Submit(Status(9, 8)), S_OK);
    m_f.OpenGate();
    ASSERT_TRUE(m_f.WaitFinished(3));
    // The queued command's own status first, the superseded one never.
    EXPECT_EQ(Log(), "3,5");
    EXPECT_EQ(m_f.Rows("SELECT Status,TotalReceiveSize FROM TaskBase WHERE TaskId=7"), "5|10");
    EXPECT_EQ(result, S_OK);
    // A superseded write is no failure.
    EXPECT_EQ(m_f.host.finished()[1].result, S_OK);
    // In submission order; the superseded write never reached the file.
    EXPECT_EQ(heard, (std::vector<std::string>{"3:kept", "4:lost", "5:kept"}));
}

TEST_F(TaskStorageCommandTest, NothingIsAbsorbedAcrossATransactionBoundary) {
    os::ComPtr<IStorageTransaction> transaction;
    ASSERT_EQ(
        CStorageTransaction::CreateInstance(&m_f.host.executor(), &m_f.db.set, transaction.Put()),
        S_OK);
    ASSERT_TRUE(m_f.CloseGate());
    ASSERT_EQ(Submit(Status(3)), S_OK);
    ASSERT_EQ(transaction->Begin(), S_OK);
    ASSERT_EQ(Submit(Status(4)), S_OK);
    ASSERT_EQ(Submit(Status(5)), E_PENDING);
    ASSERT_EQ(transaction->Commit(), S_OK);
    m_f.OpenGate();
    ASSERT_TRUE(m_f.WaitFinished(5));
    EXPECT_EQ(Log(), "3,4,5");
}

// A storage command of another class answers the storage kinds too, but has no
// task to compare: it is never taken over.
TEST_F(TaskStorageCommandTest, OtherStorageCommandsAreNeverAbsorbed) {
    class Plain final : public CStorageCommand {
    public:
        uint32_t GetFlags() override { return 84; }
    };
    ASSERT_TRUE(m_f.CloseGate());
    ASSERT_EQ(Submit(Status(3)), S_OK);
    ASSERT_EQ(Submit(new Plain), S_OK);
    m_f.OpenGate();
    ASSERT_TRUE(m_f.WaitFinished(3));
}

TEST_F(TaskStorageCommandTest, WhileStoppingAbsorbedPropertyUpdatesAreSkipped) {
    ASSERT_TRUE(m_f.CloseGate());
    ASSERT_EQ(Submit(Status(3)), S_OK);
    ASSERT_EQ(Submit(Name(u"skipped")), E_PENDING);
    auto* created = new CTaskUpdateCommand(0);
    (void)created->UpdateTaskBaseFileCreated(kTask, 1);
    ASSERT_EQ(Submit(created), E_PENDING);
    m_f.host.executor().SignalStop();
    m_f.OpenGate();
    m_f.host.executor().Shutdown();
    EXPECT_EQ(m_f.Rows("SELECT Status,FileCreated,Name FROM TaskBase WHERE TaskId=7"),
              std::string("3|1|file.bin") + '\0');
}

TEST_F(TaskStorageCommandTest, AFailedAbsorbedCommandUndoesOnlyItselfAndIsTraced) {
    std::vector<std::u16string> trace;
    const os::DebugSink previous =
        os::SetDebugSink([&](std::u16string_view line) { trace.emplace_back(line); });
    ASSERT_TRUE(testing::Exec(m_f.db.db(),
                              "CREATE TRIGGER NoBadName BEFORE UPDATE OF Name ON TaskBase "
                              "WHEN NEW.Name LIKE 'bad%' BEGIN SELECT RAISE(ABORT,'no'); END;"));
    ASSERT_TRUE(m_f.CloseGate());
    HRESULT result = E_PENDING;
    ASSERT_EQ(Submit(new RecordedStatus(3, &result)), S_OK);
    bool badTold = false;
    bool goodTold = false;
    std::vector<std::string> heard;
    ASSERT_EQ(Submit(Observed(NameRecorded(u"bad", &badTold), &heard, "bad")), E_PENDING);
    ASSERT_EQ(Submit(Observed(NameRecorded(u"good", &goodTold), &heard, "good")), E_PENDING);
    m_f.OpenGate();
    ASSERT_TRUE(m_f.WaitFinished(2));
    EXPECT_EQ(result, S_OK);
    // Each absorbed command keeps its own outcome.
    EXPECT_FALSE(badTold);
    EXPECT_TRUE(goodTold);
    EXPECT_EQ(heard, (std::vector<std::string>{"bad:lost", "good:kept"}));
    // The listener hears that a write was lost.
    EXPECT_EQ(m_f.host.finished()[1].result, E_FAIL);
    EXPECT_EQ(m_f.Rows("SELECT Status,substr(Name,1,length(Name)) FROM TaskBase WHERE TaskId=7"),
              "3|good");
    os::SetDebugSink(previous);
    EXPECT_NE(std::find(trace.begin(), trace.end(),
                        u"CTaskStorageCommand : the write of task 7 was not kept : 0x80004005"),
              trace.end());
}

// The outer savepoint of an absorber is the commit when no transaction is open:
// when a reader blocks it, nothing stays half-done and the absorber says so.
TEST_F(TaskStorageCommandTest, AFailedOuterCommitUndoesEverythingAndReportsIt) {
    sqlite3_busy_timeout(m_f.db.db(), 1);  // the reader does not let go: fail at once
    sqlite3* reader = testing::OpenRaw(m_f.db.path);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(testing::Exec(reader, "BEGIN; SELECT COUNT(*) FROM TaskBase;"));
    ASSERT_EQ(testing::QueryInt(reader, "SELECT COUNT(*) FROM TaskBase"), 1);
    ASSERT_TRUE(m_f.CloseGate());
    HRESULT result = E_PENDING;
    std::vector<std::string> heard;
    ASSERT_EQ(Submit(Observed(new RecordedStatus(3, &result), &heard, "status")), S_OK);
    ASSERT_EQ(Submit(Observed(Name(u"renamed"), &heard, "name")), E_PENDING);
    m_f.OpenGate();
    ASSERT_TRUE(m_f.WaitFinished(2));
    EXPECT_EQ(result, kStorageBusy);
    EXPECT_EQ(heard, (std::vector<std::string>{"status:lost", "name:lost"}));
    testing::Exec(reader, "COMMIT");
    sqlite3_close(reader);
    EXPECT_FALSE(m_f.db.set.IsInTransaction());
    EXPECT_EQ(m_f.Rows("SELECT Status FROM TaskBase WHERE TaskId=7"), "7");
    // The next command commits.
    ASSERT_EQ(Submit(new RecordedStatus(4, &result)), S_OK);
    ASSERT_TRUE(m_f.WaitFinished(3));
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(m_f.Rows("SELECT Status FROM TaskBase WHERE TaskId=7"), "4");
}

// Updates of several tasks queued behind a running one commit together: one
// durable transaction, not one each.
TEST_F(TaskStorageCommandTest, UpdatesQueuedBehindARunningOneCommitTogether) {
    for (int64_t task = 1; task <= 5; ++task) ASSERT_TRUE(testing::InsertTask(m_f.db.set, task));
    std::atomic<int> commits{0};
    sqlite3_commit_hook(
        m_f.db.db(),
        [](void* count) {
            ++*static_cast<std::atomic<int>*>(count);
            return 0;
        },
        &commits);
    ASSERT_TRUE(m_f.CloseGate());
    for (int32_t status = 1; status <= 5; ++status) ASSERT_EQ(Submit(Status(status, status)), S_OK);
    m_f.OpenGate();
    ASSERT_TRUE(m_f.WaitFinished(6));
    sqlite3_commit_hook(m_f.db.db(), nullptr, nullptr);
    EXPECT_EQ(commits.load(), 1);
    EXPECT_EQ(Log(), "1,2,3,4,5");
    EXPECT_TRUE(m_f.host.failed().empty());
}

// A write group whose commit fails keeps none of its members' writes: the
// commands it absorbed hear it too, and so does every member's listener.
TEST_F(TaskStorageCommandTest, AFailedGroupCommitLosesEveryMemberAndWhatEachAbsorbed) {
    sqlite3_busy_timeout(m_f.db.db(), 1);  // the reader does not let go: fail at once
    sqlite3* reader = testing::OpenRaw(m_f.db.path);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(testing::Exec(reader, "BEGIN; SELECT COUNT(*) FROM TaskBase;"));
    ASSERT_EQ(testing::QueryInt(reader, "SELECT COUNT(*) FROM TaskBase"), 1);
    ASSERT_TRUE(m_f.CloseGate());
    std::vector<std::string> heard;
    bool nameTold = false;
    ASSERT_EQ(Submit(Observed(Status(3), &heard, "status")), S_OK);
    ASSERT_EQ(Submit(Observed(NameRecorded(u"renamed", &nameTold), &heard, "name")), E_PENDING);
    ASSERT_EQ(Submit(Observed(Status(4, 8), &heard, "other")), S_OK);
    m_f.OpenGate();
    ASSERT_TRUE(m_f.WaitFinished(3));
    testing::Exec(reader, "COMMIT");
    sqlite3_close(reader);
    EXPECT_EQ(heard, (std::vector<std::string>{"status:lost", "name:lost", "other:lost"}));
    EXPECT_FALSE(nameTold);
    EXPECT_EQ(m_f.host.finished()[1].result, kStorageBusy);
    EXPECT_EQ(m_f.host.finished()[2].result, kStorageBusy);
    EXPECT_FALSE(m_f.db.set.IsInTransaction());
    EXPECT_EQ(m_f.Rows("SELECT Status,substr(Name,1,length(Name)) FROM TaskBase WHERE TaskId=7"),
              "7|file.bin");
}

}  // namespace
}  // namespace ZkTorvane
