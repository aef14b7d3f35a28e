/*
 * Runs redownloads against a real SQLite store and checks the order of their effects: row reads,
 * reset, file deletion, then the start. Each test makes a task with Given, calls ReDownload and
 * waits for the command to finish, which leaves room to change the task while the command is
 * queued. The evidence comes from four places: the remover double's log, the stored rows, the
 * operations recorded by the task manager, and the results the callback received. The tests share
 * one stored task, id 7, whatever its type.
 */
#include "task/request/TaskReDownloadCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/task/TaskStorageTestSupport.h"
#include "task/request/TaskRequestTestSupport.h"

namespace ZkTorvane {
namespace {

using ZkTorvane::testing::kTask;
using CStartCallback = CRecordingCallback<ITaskStartCallback>;

// Logs what the command asks of it; at deletion it notes the task's stored status.
class CRemoverDouble : public IReDownloadFileRemover {
public:
    CRemoverDouble(std::vector<std::string>* log, sqlite3* db, int fillsFromTask,
                   HRESULT deleteResult)
        : m_log(log), m_db(db), m_fillsFromTask(fillsFromTask), m_deleteResult(deleteResult) {}
    int FillFromTask() override {
        m_log->push_back("fill task");
        return m_fillsFromTask;
    }
    // One entry is logged for each row handed over, with the statement it came from and not the
    // row's content.
    void FillFromRow(StatementId statementId, const CSqlRow&) override {
        m_log->push_back("row " + std::to_string(StatementIndex(statementId)));
    }
    HRESULT DeleteFiles() override {
        // The query runs at the moment of deletion, so a logged status of 1, not the 7 written by
        // SetUp, shows that the reset had already been executed.
        m_log->push_back("delete, stored status " +
                         std::to_string(ZkTorvane::testing::QueryInt(
                             m_db, "SELECT Status FROM TaskBase WHERE TaskId=7")));
        return m_deleteResult;
    }

private:
    std::vector<std::string>* m_log;
    sqlite3* m_db;
    int m_fillsFromTask;
    HRESULT m_deleteResult;
};

class CRemoverFactory : public IReDownloadFileRemoverFactory {
public:
    std::unique_ptr<IReDownloadFileRemover> CreateRemover(CTaskBasic* basic) override {
        // Types outside 1 to 3 get no remover, which Prepare answers with E_FAIL.
        if (basic->GetTypeValue() < 1 || basic->GetTypeValue() > 3) return nullptr;
        // The double writes into the factory's log, so a test can still read the entries after the
        // command has deleted its remover.
        return std::make_unique<CRemoverDouble>(&log, db, fillsFromTask, deleteResult);
    }
    std::vector<std::string> log;
    sqlite3* db = nullptr;
    int fillsFromTask = 0;
    HRESULT deleteResult = S_OK;
};

class TaskReDownloadCommandTest : public ::testing::Test {
protected:
    // The columns a reset clears are first given nonzero values such as 900 and 5, so a later 0
    // can only come from the reset and a later 5 shows that it was undone.
    void SetUp() override {
        ASSERT_TRUE(m_storage.Init());
        m_removers.db = m_storage.db.db();
        ASSERT_TRUE(ZkTorvane::testing::Exec(
            m_storage.db.db(),
            "UPDATE TaskBase SET Status=7,TotalReceiveSize=900 WHERE TaskId=7;"
            "UPDATE P2spTask SET ReceiveOriginResourceSize=5 WHERE TaskId=7;"
            "UPDATE BtFile SET ReceivedSize=5 WHERE BtTaskId=7;"
            "UPDATE EmuleTask SET VideoHeadFirstStatus=5 WHERE TaskId=7;"));
    }
    // A stored task of type, not loaded, Stopped.
    void Given(uint32_t type) {
        // Each call puts a new basic in m_basic, so the tests that loop start every pass with
        // fresh memory over the same stored rows.
        ASSERT_EQ(CTaskBasic::Create(&m_manager, &m_basic), S_OK);
        m_basic->SetTaskId(kTask);
        m_basic->SetType(type);
        m_basic->SetStatusBits(TS_Stopped);
    }
    // The cookie 3 is what the failed-reset test expects back with the result.
    HRESULT ReDownload() {
        return m_basic->ReDownloadAsync(false, static_cast<ITaskStartCallback*>(m_callback.Get()),
                                        3);
    }
    // Waits for the first finished command. The count runs over the whole fixture, so tests that
    // run several commands call m_storage.WaitFinished with a growing number.
    bool WaitFinished() { return m_storage.WaitFinished(1); }
    std::string Rows(const std::string& sql) { return m_storage.Rows(sql); }

    ZkTorvane::testing::TaskStorageFixture m_storage;
    CRemoverFactory m_removers;
    // Declared after m_storage and m_removers because its initializer takes the address of the
    // executor and of the factory.
    CCommandTaskManager m_manager{&m_storage.host.executor(), &m_removers};
    os::ComPtr<CTaskBasic> m_basic;
    os::ComPtr<CStartCallback> m_callback = os::ComObject<CStartCallback>::Create();
};

// The expected logs follow Prepare and AfterStatement: P2sp and Emule have one row statement that
// yields one row, while Bt has two, giving one row from 145 and ten from 147. In each case the
// deletion comes after the rows.
TEST_F(TaskReDownloadCommandTest, EachFamilyReadsItsRowsThenResetsThenDeletesThenStarts) {
    struct Case {
        uint32_t type;
        std::vector<std::string> removerLog;
        const char* resetColumn;
    } cases[] = {
        {kTaskTypeP2sp,
         {"fill task", "row 141", "delete, stored status 1"},
         "SELECT ReceiveOriginResourceSize FROM P2spTask WHERE TaskId=7"},
        {kTaskTypeBt,
         {"fill task", "row 145", "row 147", "row 147", "row 147", "row 147", "row 147", "row 147",
          "row 147", "row 147", "row 147", "row 147", "delete, stored status 1"},
         "SELECT MAX(ReceivedSize) FROM BtFile WHERE BtTaskId=7"},
        {kTaskTypeEmule,
         {"fill task", "row 143", "delete, stored status 1"},
         "SELECT VideoHeadFirstStatus FROM EmuleTask WHERE TaskId=7"},
    };
    size_t finished = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_removers.log.clear();
        m_manager.operations.clear();
        // The case before left the shared row at status 1; without putting 7 back, the logged
        // status would no longer prove that this case's reset ran.
        ASSERT_TRUE(ZkTorvane::testing::Exec(m_storage.db.db(),
                                             "UPDATE TaskBase SET Status=7 WHERE TaskId=7"));
        Given(c.type);
        ASSERT_EQ(ReDownload(), S_OK);
        ASSERT_TRUE(m_storage.WaitFinished(++finished));
        EXPECT_EQ(m_removers.log, c.removerLog);
        EXPECT_EQ(Rows(c.resetColumn), "0");
        EXPECT_EQ(Rows("SELECT Status, TotalReceiveSize FROM TaskBase WHERE TaskId=7"), "1|0");
        EXPECT_EQ(m_basic->GetStatusValue(), TS_StandBy);
        // The trailing word shows that the caller's callback was handed to the start; the
        // cancelled case below records the same start without it.
        const char* start =
            c.type == kTaskTypeBt ? "BtStart 0 -12 callback" : "Start 0 -12 callback";
        EXPECT_EQ(m_manager.operations, std::vector<std::string>{start});
        EXPECT_TRUE(m_callback->results.empty()) << "the start reports, not the redownload";
    }
}

// Cancelling takes the callback out of the queued command but does not stop its work: the task is
// still reset and started, only with no one to tell.
TEST_F(TaskReDownloadCommandTest, ACancelledCallbackIsNotHandedToTheStart) {
    Given(kTaskTypeP2sp);
    ASSERT_EQ(ReDownload(), S_OK);
    (void)m_storage.host.executor().CancelCommands(
        static_cast<ITaskStartCallback*>(m_callback.Get()));
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(m_manager.operations, std::vector<std::string>{"Start 0 -12"});
    EXPECT_TRUE(m_callback->results.empty());
}

// When FillFromTask returns nonzero, Prepare adds no row statements, so the log goes straight from
// the fill to the deletion.
TEST_F(TaskReDownloadCommandTest, ALoadedTaskThatFillsItsRemoverReadsNoRows) {
    m_removers.fillsFromTask = 1;
    Given(kTaskTypeP2sp);
    ASSERT_EQ(ReDownload(), S_OK);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(m_removers.log, (std::vector<std::string>{"fill task", "delete, stored status 1"}));
}

// The trigger refuses the update of TaskBase, which is the last statement. By then the file row
// has been read and P2spTask has been reset, so the log holds row 141, and the 5 found afterwards
// shows the rollback of the whole savepoint.
TEST_F(TaskReDownloadCommandTest, AFailedResetDeletesNothingResetsNothingAndReportsTheFailure) {
    ASSERT_TRUE(ZkTorvane::testing::Exec(
        m_storage.db.db(),
        "CREATE TRIGGER refuse BEFORE UPDATE ON TaskBase BEGIN SELECT RAISE(ABORT,'no'); END"));
    Given(kTaskTypeP2sp);
    ASSERT_EQ(ReDownload(), S_OK);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(m_removers.log, (std::vector<std::string>{"fill task", "row 141"}));
    EXPECT_EQ(Rows("SELECT ReceiveOriginResourceSize FROM P2spTask WHERE TaskId=7"), "5")
        << "the family reset was rolled back with it";
    EXPECT_EQ(m_basic->GetStatusValue(), TS_Stopped);
    EXPECT_TRUE(m_manager.operations.empty()) << "nothing started";
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_FAIL});
    EXPECT_EQ(m_callback->cookies, std::vector<uint32_t>{3});
}

// The refusal comes back from QueueStart, after rows and files are done. OnCompleted passes it on
// itself, and the single entry shows that the callback is told once.
TEST_F(TaskReDownloadCommandTest, AStartRefusedAfterTheResetIsToldToTheCallback) {
    m_manager.prepareResult = kPreDownloadTask;
    Given(kTaskTypeEmule);
    ASSERT_EQ(ReDownload(), S_OK);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kPreDownloadTask});
}

// OnCompleted resets memory before it looks at the deletion's result, so the task ends in StandBy
// even though the start is withheld and the callback hears E_ACCESSDENIED.
TEST_F(TaskReDownloadCommandTest, ARefusedDeletionResetsTheTaskButStartsNothing) {
    m_removers.deleteResult = E_ACCESSDENIED;
    Given(kTaskTypeBt);
    ASSERT_EQ(ReDownload(), S_OK);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(Rows("SELECT Status FROM TaskBase WHERE TaskId=7"), "1");
    EXPECT_EQ(m_basic->GetStatusValue(), TS_StandBy) << "memory follows the reset rows";
    EXPECT_TRUE(m_manager.operations.empty());
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_ACCESSDENIED});
}

TEST_F(TaskReDownloadCommandTest, ATaskDestroyedWhileQueuedIsNeitherResetInMemoryNorStarted) {
    // A destroy accepted after the redownload was queued marks the task with a
    // status outside TaskStatus (and purges it later): the reset must not turn it
    // back into a StandBy task, nor start an engine download for it.
    constexpr uint32_t kBeingDestroyed = 11;
    for (const bool purged : {false, true}) {
        SCOPED_TRACE(purged ? "purged" : "being destroyed");
        m_manager.operations.clear();
        m_callback->results.clear();
        Given(kTaskTypeP2sp);
        ASSERT_EQ(ReDownload(), S_OK);
        // OnCompleted runs on this same thread, so a status set before the wait is in place when
        // the completion checks it.
        m_basic->SetStatusBits(kBeingDestroyed);
        if (purged) m_basic->SetDestroyed();
        // Both passes use one fixture, so the second waits for a total of two finished commands.
        ASSERT_TRUE(m_storage.WaitFinished(purged ? 2 : 1));
        EXPECT_EQ(m_basic->GetStatusValue(), kBeingDestroyed);
        EXPECT_TRUE(m_manager.operations.empty()) << "nothing started";
        EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kEngineRequestTaskGone});
    }
}

TEST_F(TaskReDownloadCommandTest, AStartAcceptedWhileQueuedKeepsItsStatus) {
    // A start (or an earlier redownload's start) taken while this command was
    // queued runs behind it on the serial queue: the reset must not turn its
    // StartPending back into StandBy under it, and the caller hears that start.
    Given(kTaskTypeP2sp);
    ASSERT_EQ(ReDownload(), S_OK);
    m_basic->SetStatusBits(TS_StartPending);
    ASSERT_TRUE(WaitFinished());
    // The stored row is reset all the same; only the status in memory keeps the value set while
    // the command was queued.
    EXPECT_EQ(Rows("SELECT Status FROM TaskBase WHERE TaskId=7"), "1");
    EXPECT_EQ(m_basic->GetStatusValue(), TS_StartPending);
    EXPECT_EQ(m_manager.operations, std::vector<std::string>{"Start 0 -12 callback"});
}

TEST_F(TaskReDownloadCommandTest, ATaskBeingOrAlreadyDestroyedIsRefused) {
    Given(kTaskTypeP2sp);
    m_basic->SetStatusBits(11);
    EXPECT_EQ(ReDownload(), kRefusedInStatus);
    // The status goes back to Stopped so that the second refusal can only come from SetDestroyed.
    m_basic->SetStatusBits(TS_Stopped);
    m_basic->SetDestroyed();
    EXPECT_EQ(ReDownload(), kRefusedInStatus);
    zk::testing::PumpReady();
    // An empty log means no remover was even asked to fill itself, and the stored 7 means no reset
    // statement ran.
    EXPECT_TRUE(m_removers.log.empty());
    EXPECT_EQ(Rows("SELECT Status FROM TaskBase WHERE TaskId=7"), "7");
}

// StatementsOf has no entry for type 0, so Prepare would return E_FAIL before it asks the factory
// or adds a statement; the stored status stays 7.
TEST_F(TaskReDownloadCommandTest, ATypeWithoutRemoverIsRefusedAndNothingRuns) {
    Given(0);
    EXPECT_EQ(ReDownload(), E_FAIL);
    zk::testing::PumpReady();
    EXPECT_TRUE(m_removers.log.empty());
    EXPECT_EQ(Rows("SELECT Status FROM TaskBase WHERE TaskId=7"), "7");
}

}  // namespace
}  // namespace ZkTorvane
