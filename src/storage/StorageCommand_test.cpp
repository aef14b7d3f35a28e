#include "storage/StorageCommand.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/KernelResults.h"
#include "storage/StorageTestSupport.h"
#include "storage/sql/StatementSet.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

// The test table's statements.
constexpr StatementId kInsert{0};
constexpr StatementId kSelect{1};
constexpr StatementId kInsertTwo{2};

const StatementTemplate kTable[] = {
    {kInsert, u"INSERT INTO T(Id) VALUES(?1)", 0},
    {kSelect, u"SELECT Id FROM T ORDER BY Id", 1},
    {kInsertTwo, u"INSERT INTO T(Id) VALUES(?1);INSERT INTO T(Id) VALUES(?2)", 0},
    {StatementId::kNone, nullptr, 0},
};

class TestSet final : public CStatementSet {
public:
    std::atomic<bool> passes{true};
    std::atomic<int> loads{0};
    std::atomic<int> loadsInsideTransaction{0};

protected:
    bool Load() override {
        ++loads;
        if (!sqlite3_get_autocommit(GetHandle())) ++loadsInsideTransaction;
        return passes;
    }
};

// What a command saw; lives in the test, the command is deleted by the executor.
struct Record {
    std::vector<size_t> ran;  // positions, on the worker
    std::vector<bool> insideTransaction;
    bool completed = false;
    HRESULT result = 12345;
    std::vector<int64_t> ids;        // rows of kSelect, read on the interface thread
    std::string storedAtCompletion;  // T as another connection saw it then
};

class TestCommand final : public CStorageCommand {
public:
    TestCommand(Record* record, sqlite3* db) : m_record(record), m_db(db) {}
    TestCommand* Insert(int64_t id) {
        auto statement = std::make_unique<CStorageStatement>(kInsert);
        statement->SetInt64Param(0, id);
        AddStatement(std::move(statement));
        return this;
    }
    TestCommand* InsertTwo(int64_t first, int64_t second) {
        auto statement = std::make_unique<CStorageStatement>(kInsertTwo);
        statement->SetInt64Param(0, first);
        statement->SetInt64Param(1, second);
        AddStatement(std::move(statement));
        return this;
    }
    TestCommand* Select() {
        AddStatement(std::make_unique<CStorageStatement>(kSelect));
        return this;
    }
    bool cancelled = false;
    bool shares = false;
    // While set, the first statement waits for it to be cleared.
    std::atomic<bool>* gate = nullptr;
    std::atomic<bool> started{false};
    // Where OnCompleted appends its name.
    std::string* completions = nullptr;
    const char* name = "";
    std::u16string file;  // read at completion when set

    int IsCancelled() override { return cancelled; }
    bool SharesWriteGroup() const override { return shares; }
    int BeforeStatement(size_t position) override {
        started = true;
        while (gate && *gate) std::this_thread::yield();
        m_record->ran.push_back(position);
        m_record->insideTransaction.push_back(!sqlite3_get_autocommit(m_db));
        return 1;
    }
    bool OnStatementDone(CStorageStatement* statement) override {
        for (size_t i = 0; statement->GetId() == kSelect && i < statement->GetRowCount(); ++i) {
            int64_t id = 0;
            statement->GetRow(i).GetInt64(0, &id);
            m_record->ids.push_back(id);
        }
        return true;
    }
    void OnCompleted(HRESULT result) override {
        m_record->completed = true;
        m_record->result = result;
        if (completions) *completions += name;
        if (!file.empty()) {
            sqlite3* other = testing::OpenRaw(file);
            m_record->storedAtCompletion =
                testing::QueryRows(other, "SELECT Id FROM T ORDER BY Id");
            sqlite3_close(other);
        }
    }

private:
    Record* m_record;
    sqlite3* m_db;
};

// Refuses the command savepoint "Transaction0" and nothing else.
int DenyCommandSavepoint(void*, int action, const char* op, const char* name, const char*,
                         const char*) {
    if (action == SQLITE_SAVEPOINT && op && std::strcmp(op, "BEGIN") == 0 && name &&
        std::strcmp(name, "Transaction0") == 0) {
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

class StorageCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open16(m_dir.File(u"TaskDb.dat").c_str(), &m_db), SQLITE_OK);
        ASSERT_TRUE(testing::Exec(m_db, "CREATE TABLE T(Id INTEGER PRIMARY KEY)"));
        m_set.Open(m_db, true, kTable, SqlMacroTable);
        m_host.SetStatementSet(&m_set);
        ASSERT_TRUE(m_host.Init());
    }
    // Submits and pumps until the executor has finished the command.
    void Run(TestCommand* command) {
        const size_t before = m_host.finished().size();
        const size_t failedBefore = m_host.failed().size();
        ASSERT_EQ(m_host.executor().Submit(command), S_OK);
        ASSERT_TRUE(zk::testing::PumpUntil([&] {
            return m_host.finished().size() > before || m_host.failed().size() > failedBefore;
        }));
    }
    TestCommand* New(Record* record) { return new TestCommand(record, m_db); }
    std::string Ids() { return testing::QueryRows(m_db, "SELECT Id FROM T ORDER BY Id"); }

    zk::testing::TempDir m_dir;
    sqlite3* m_db = nullptr;
    TestSet m_set;
    zk::testing::CommandHost m_host;
};

// A statement of two parts whose second part fails keeps neither, alone in its
// command (its own savepoint) and in a list (the command's savepoint).
TEST_F(StorageCommandTest, AStatementOfTwoPartsKeepsNeitherWhenOneFails) {
    ASSERT_TRUE(testing::Exec(m_db, "INSERT INTO T(Id) VALUES(1)"));
    Record alone;
    Run(New(&alone)->InsertTwo(5, 1));
    EXPECT_EQ(alone.result, E_FAIL);
    Record inList;
    Run(New(&inList)->Insert(6)->InsertTwo(7, 1));
    EXPECT_EQ(inList.result, E_FAIL);
    EXPECT_EQ(Ids(), "1");
}

TEST_F(StorageCommandTest, FailedStatementRollsBackTheListAndTheWorkerGoesOn) {
    Record failed;
    // The second insert repeats the key; the third must not run.
    Run(New(&failed)->Insert(1)->Insert(1)->Insert(2));
    EXPECT_EQ(failed.ran, (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(failed.completed);
    EXPECT_EQ(failed.result, E_FAIL);
    EXPECT_EQ(Ids(), "");

    Record next;
    Run(New(&next)->Insert(3)->Select());
    EXPECT_EQ(next.result, S_OK);
    EXPECT_EQ(next.ids, (std::vector<int64_t>{3}));
    EXPECT_TRUE(m_host.failed().empty());
}

TEST_F(StorageCommandTest, OnlySeveralStatementsTakeASavepoint) {
    Record one;
    Run(New(&one)->Insert(1));
    Record two;
    Run(New(&two)->Insert(2)->Insert(3));
    EXPECT_EQ(one.insideTransaction, (std::vector<bool>{false}));
    EXPECT_EQ(two.insideTransaction, (std::vector<bool>{true, true}));
    EXPECT_EQ(Ids(), "1;2;3");
}

TEST_F(StorageCommandTest, SchemaCheckRunsBeforeAndOutsideTheFirstSavepoint) {
    Record first;
    Run(New(&first)->Insert(1)->Insert(2));
    EXPECT_EQ(m_set.loads, 1);
    EXPECT_EQ(m_set.loadsInsideTransaction, 0);
    EXPECT_EQ(m_set.GetState(), CStatementSet::kVerified);
    Record second;
    Run(New(&second)->Insert(3));
    EXPECT_EQ(m_set.loads, 1);
    EXPECT_EQ(second.result, S_OK);
}

TEST_F(StorageCommandTest, SavepointThatCannotBeginRunsNothing) {
    sqlite3_set_authorizer(m_db, &DenyCommandSavepoint, nullptr);
    Record several;
    Run(New(&several)->Insert(1)->Insert(2));
    EXPECT_TRUE(several.ran.empty());
    EXPECT_EQ(several.result, E_FAIL);
    // One statement needs no savepoint and still runs.
    Record one;
    Run(New(&one)->Insert(3));
    EXPECT_EQ(one.result, S_OK);
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
    EXPECT_EQ(Ids(), "3");
}

TEST_F(StorageCommandTest, FailedCommitRollsBackAndTheNextCommandCommits) {
    sqlite3_busy_timeout(m_db, 1);  // the reader below does not let go: fail at once
    testing::ReadLock reader(m_dir.File(u"TaskDb.dat"));
    Record blocked;
    Run(New(&blocked)->Insert(1)->Insert(2));
    EXPECT_EQ(blocked.ran, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(blocked.result, kStorageBusy) << "a lock held elsewhere, not a bad file";
    EXPECT_FALSE(m_set.IsInTransaction());
    // A failed statement's rollback ends the transaction as well.
    Record failed;
    Run(New(&failed)->Insert(3)->Insert(3));
    EXPECT_EQ(failed.result, E_FAIL);
    EXPECT_FALSE(m_set.IsInTransaction());

    reader.Release();
    Record next;
    Run(New(&next)->Insert(4)->Insert(5));
    EXPECT_EQ(next.result, S_OK);
    EXPECT_FALSE(m_set.IsInTransaction());
    // Another connection sees exactly what was committed.
    sqlite3* other = testing::OpenRaw(m_dir.File(u"TaskDb.dat"));
    EXPECT_EQ(testing::QueryRows(other, "SELECT Id FROM T ORDER BY Id"), "4;5");
    sqlite3_close(other);
    EXPECT_TRUE(m_host.failed().empty());
}

// Saves queued behind a running command, each in its own savepoint inside one
// transaction, held until the group's commit returned; `first` runs first.
class WriteGroupTest : public StorageCommandTest {
protected:
    // Submits first, waits until its statement is about to run, then the rest
    // behind it; pumps until every one completed.
    void RunBehind(TestCommand* first, std::vector<std::pair<TestCommand*, Record*>> rest) {
        std::atomic<bool> gate{true};
        first->gate = &gate;
        ASSERT_EQ(m_host.executor().Submit(first), S_OK);
        ASSERT_TRUE(zk::testing::PumpUntil([&] { return first->started.load(); }));
        for (auto& [command, record] : rest) {
            command->shares = true;
            command->completions = &m_completions;
            command->file = m_dir.File(u"TaskDb.dat");
            ASSERT_EQ(m_host.executor().Submit(command), S_OK);
        }
        gate = false;
        ASSERT_TRUE(zk::testing::PumpUntil([&] {
            for (auto& entry : rest)
                if (!entry.second->completed) return false;
            return true;
        }));
    }
    std::string m_completions;
};

TEST_F(WriteGroupTest, MembersCommitTogetherEachWithItsOwnOutcomeAndCompleteInOrder) {
    Record first, a, b, c;
    TestCommand* ca = New(&a)->Insert(1)->Insert(2);
    TestCommand* cb = New(&b)->Insert(1);  // a duplicate: fails alone
    TestCommand* cc = New(&c)->Insert(4);
    ca->name = "a";
    cb->name = "b";
    cc->name = "c";
    RunBehind(New(&first)->Insert(100), {{ca, &a}, {cb, &b}, {cc, &c}});
    EXPECT_EQ(a.result, S_OK);
    EXPECT_EQ(b.result, E_FAIL);
    EXPECT_EQ(c.result, S_OK);
    EXPECT_EQ(m_completions, "abc");
    // One transaction: even the single statements ran inside it.
    for (const Record* r : {&a, &b, &c})
        EXPECT_EQ(r->insideTransaction, std::vector<bool>(r->ran.size(), true));
    // Each heard of its save once every member's rows were on the file.
    EXPECT_EQ(a.storedAtCompletion, "1;2;4;100");
    EXPECT_EQ(Ids(), "1;2;4;100");
    EXPECT_FALSE(m_set.IsInTransaction());

    // Commands that do not share groups run alone, as before.
    Record alone;
    Run(New(&alone)->Insert(7));
    EXPECT_EQ(alone.insideTransaction, std::vector<bool>{false});
}

TEST_F(WriteGroupTest, AFailedCommitFailsEveryMemberAndKeepsNothing) {
    sqlite3_busy_timeout(m_db, 1);  // the reader below does not let go: fail at once
    Record first, a, c;
    TestCommand* ca = New(&a)->Insert(1)->Insert(2);
    TestCommand* cc = New(&c)->Insert(3);
    {
        testing::ReadLock reader(m_dir.File(u"TaskDb.dat"));
        // A read runs first beside the reader; the writes behind it group.
        RunBehind(New(&first)->Select(), {{ca, &a}, {cc, &c}});
    }
    EXPECT_EQ(a.result, kStorageBusy);
    EXPECT_EQ(c.result, kStorageBusy);
    EXPECT_EQ(c.insideTransaction, std::vector<bool>{true});
    EXPECT_EQ(Ids(), "");
    EXPECT_FALSE(m_set.IsInTransaction());
    // The worker goes on: the next save commits.
    Record next;
    Run(New(&next)->Insert(5));
    EXPECT_EQ(next.result, S_OK);
    EXPECT_EQ(Ids(), "5");
    EXPECT_TRUE(m_host.failed().empty());
}

TEST_F(StorageCommandTest, ReadThatMeetsDamageReportsTheFileCorrupt) {
    const std::u16string path = m_dir.File(u"TaskDb.dat");
    sqlite3* writer = testing::OpenRaw(path);
    ASSERT_TRUE(testing::Exec(writer,
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < 5000) INSERT INTO T SELECT i FROM n"));
    sqlite3_close(writer);
    testing::DamageLeafPage(path, "T");
    Record read;
    Run(New(&read)->Select());
    EXPECT_EQ(read.result, kStorageFileCorrupt);
    EXPECT_TRUE(read.ids.empty());
    EXPECT_TRUE(m_set.IsFileDamaged());
    // Behind a statement that succeeded, in a rolled-back list, the damage is still what is
    // answered.
    Record batch;
    Run(New(&batch)->Insert(0)->Select());
    EXPECT_EQ(batch.result, kStorageFileCorrupt);
}

TEST_F(StorageCommandTest, CancelledCommandDoesNotReportSuccess) {
    Record record;
    TestCommand* command = New(&record)->Insert(1);
    command->cancelled = true;
    Run(command);
    EXPECT_TRUE(record.ran.empty());
    EXPECT_TRUE(record.completed);
    EXPECT_EQ(record.result, E_ABORT);
}

TEST_F(StorageCommandTest, EmptyCommandCompletesWithFalse) {
    Record record;
    Run(New(&record));
    EXPECT_EQ(record.result, S_FALSE);
}

TEST_F(StorageCommandTest, FailedSchemaCheckFailsTheSerialProcessor) {
    m_set.passes = false;
    Record record;
    Run(New(&record)->Insert(1));
    ASSERT_EQ(m_host.failed().size(), 1u);
    EXPECT_FALSE(record.completed);  // deleted without completion
    EXPECT_TRUE(record.ran.empty());
    EXPECT_EQ(m_host.executor().Submit(New(&record)->Insert(2)), E_UNEXPECTED);
    EXPECT_EQ(Ids(), "");
}

}  // namespace
}  // namespace ZkTorvane
