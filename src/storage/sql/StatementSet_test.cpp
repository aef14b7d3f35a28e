#include "storage/sql/StatementSet.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "storage/StorageTestSupport.h"
#include "storage/schema/Schema.h"
#include "storage/sql/NumbersStatement.h"
#include "storage/sql/SqlRowReader.h"
#include "storage/sql/StatementBinder.h"
#include "storage/sql/StorageStatement.h"

namespace ZkTorvane {
namespace {

// The test table's statements.
constexpr StatementId kInsert{0};
constexpr StatementId kDeleteList{1};
constexpr StatementId kFewerColumns{2};
constexpr StatementId kFreeColumns{3};
constexpr StatementId kFailsAtThree{4};
constexpr StatementId kCount{5};
constexpr StatementId kIds{6};

const StatementTemplate kTable[] = {
    {kInsert, u"INSERT INTO $:T$(Id) VALUES(?1)", 0},
    {kDeleteList, u"DELETE FROM $:T$ WHERE Id IN ($?1$)", 0},
    {kFewerColumns, u"SELECT Id, Id, Id, Id, Id, Id FROM $:T$", 7},
    {kFreeColumns, u"SELECT $?1$ FROM $:T$ ORDER BY Id", -1},
    // Fails at the row whose Id is 3.
    {kFailsAtThree,
     u"SELECT Id, CASE WHEN Id=3 THEN abs(-9223372036854775807-1) ELSE Id END FROM $:T$ "
     u"ORDER BY Id",
     2},
    {kCount, u"SELECT COUNT(*) FROM $:T$", 1},
    {kIds, u"SELECT Id FROM $:T$ ORDER BY Id", 1},
    {StatementId::kNone, nullptr, 0},
};

// A statement set whose verification hook the test supplies.
class TestSet final : public CStatementSet {
public:
    std::function<bool(TestSet*)> onLoad = [](TestSet*) { return true; };
    int loads = 0;
    void Map(const std::u16string& name, const std::u16string& sqlName) {
        SetTableName(name, sqlName);
    }

protected:
    bool Load() override {
        ++loads;
        return onLoad(this);
    }
};

class StatementSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open16(u":memory:", &m_db), SQLITE_OK);
        ASSERT_TRUE(testing::Exec(m_db, "CREATE TABLE T(Id INTEGER PRIMARY KEY)"));
        m_set.Open(m_db, true, kTable, SqlMacroTable);
    }
    int PreparedOnConnection() const {
        int count = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(m_db, nullptr); s;
             s = sqlite3_next_stmt(m_db, s)) {
            ++count;
        }
        return count;
    }
    bool Insert(int64_t id) {
        CStorageStatement insert(kInsert);
        insert.SetInt64Param(0, id);
        return m_set.Execute(&insert);
    }

    sqlite3* m_db = nullptr;
    TestSet m_set;
};

TEST_F(StatementSetTest, PlainTemplatesStayPreparedSplicedOnesAreRebuilt) {
    for (int64_t id = 1; id <= 4; ++id) ASSERT_TRUE(Insert(id));
    EXPECT_EQ(PreparedOnConnection(), 1);  // the insert, kept
    CStorageStatement remove(kDeleteList);
    const uint64_t first[] = {1, 2, 3};
    remove.SetTextParam(1, CSqlFragment().AppendIdList(first));
    ASSERT_TRUE(m_set.Execute(&remove));
    EXPECT_EQ(remove.GetChangedRows(), 3);
    EXPECT_EQ(PreparedOnConnection(), 1);  // finalised after its run
    const uint64_t second[] = {4};
    remove.SetTextParam(1, CSqlFragment().AppendIdList(second));
    ASSERT_TRUE(m_set.Execute(&remove));
    EXPECT_EQ(remove.GetChangedRows(), 1);
    EXPECT_EQ(testing::QueryInt(m_db, "SELECT COUNT(*) FROM T"), 0);
}

TEST_F(StatementSetTest, RefusesWhatItCannotRun) {
    ASSERT_TRUE(Insert(1));
    m_set.Verify();
    struct Case {
        const char* name;
        std::function<void(CStorageStatement*)> build;
        StatementId id;
    } cases[] = {
        {"query yields fewer columns than declared", [](CStorageStatement*) {}, kFewerColumns},
        {"missing fragment", [](CStorageStatement*) {}, kDeleteList},
        {"unknown id", [](CStorageStatement*) {}, StatementId{99}},
        {"too many values", [](CStorageStatement* s) { s->SetInt32Param(1, 2); }, kInsert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStorageStatement statement(c.id);
        c.build(&statement);
        EXPECT_FALSE(m_set.Execute(&statement));
        EXPECT_EQ(statement.GetResult(), 0);
    }
    // A fragment cannot add a statement of its own to a spliced template.
    CStorageStatement chained(kDeleteList);
    chained.SetTextParam(1, CSqlFragment(u"1); DELETE FROM T WHERE (1"));
    EXPECT_FALSE(m_set.Execute(&chained));
    EXPECT_EQ(testing::QueryInt(m_db, "SELECT COUNT(*) FROM T"), 1);
    CStorageStatement bad(kDeleteList);
    EXPECT_FALSE(bad.SetTextParam(1, SchemaColumn(u"Id) OR (1")));
    EXPECT_EQ(bad.GetText(1), nullptr);
}

TEST_F(StatementSetTest, RunTimeColumnsComeFromTheQuery) {
    ASSERT_TRUE(Insert(5));
    CStorageStatement select(kFreeColumns);
    select.SetTextParam(1, CSqlFragment(u"Id, 'x', NULL, 2.5, x'00'"));
    ASSERT_TRUE(m_set.Execute(&select));
    ASSERT_EQ(select.GetColumnCount(), 5);
    const CSqlRow row = select.GetRow(0);
    EXPECT_EQ(row.GetType(0), SqlValueType::Int64);
    EXPECT_EQ(row.GetType(1), SqlValueType::Text);
    EXPECT_EQ(row.GetType(2), SqlValueType::Empty);
    EXPECT_EQ(row.GetType(3), SqlValueType::Double);
    EXPECT_EQ(row.GetType(4), SqlValueType::Blob);
}

TEST_F(StatementSetTest, RetryAfterVerificationStartsFromEmptyRows) {
    for (int64_t id = 1; id <= 3; ++id) ASSERT_TRUE(Insert(id));
    // The first run reads rows 1 and 2, then fails; the hook repairs the data.
    m_set.onLoad = [this](TestSet*) { return testing::Exec(m_db, "DELETE FROM T WHERE Id=3"); };
    CStorageStatement select(kFailsAtThree);
    ASSERT_TRUE(m_set.Execute(&select));
    EXPECT_EQ(m_set.loads, 1);
    EXPECT_EQ(m_set.GetState(), CStatementSet::kVerified);
    EXPECT_EQ(select.GetRowCount(), 2u);
    // Once verified, a failure is final: no second verification.
    ASSERT_TRUE(Insert(3));
    EXPECT_FALSE(m_set.Execute(&select));
    EXPECT_EQ(select.GetRowCount(), 0u);
    EXPECT_EQ(m_set.loads, 1);
}

TEST_F(StatementSetTest, FailedVerificationIsFinal) {
    m_set.onLoad = [](TestSet*) { return false; };
    CStorageStatement insert(kInsert);
    ASSERT_TRUE(testing::Exec(m_db, "DROP TABLE T"));
    EXPECT_FALSE(m_set.Execute(&insert));
    EXPECT_EQ(m_set.GetState(), CStatementSet::kVerifyFailed);
    EXPECT_FALSE(m_set.Execute(&insert));
    EXPECT_EQ(m_set.loads, 1);
}

TEST_F(StatementSetTest, MappedNamesReachStatementsPreparedBefore) {
    ASSERT_TRUE(testing::Exec(m_db,
                              "CREATE TABLE T5(Id INTEGER PRIMARY KEY);"
                              "INSERT INTO T5 VALUES(1),(2)"));
    ASSERT_TRUE(Insert(9));
    CStorageStatement count(kCount);
    ASSERT_TRUE(m_set.Execute(&count));
    int64_t rows = 0;
    count.GetRow(0).GetInt64(0, &rows);
    EXPECT_EQ(rows, 1);
    m_set.onLoad = [](TestSet* set) {
        set->Map(u"T", u"T5");
        return true;
    };
    m_set.Verify();
    ASSERT_NE(m_set.GetTableName(u"T"), nullptr);
    ASSERT_TRUE(m_set.Execute(&count));
    count.GetRow(0).GetInt64(0, &rows);
    EXPECT_EQ(rows, 2);
}

// Collects what a streamed read shows, as text, and stops after `limit` rows.
class CollectingVisitor final : public ISqlRowVisitor {
public:
    explicit CollectingVisitor(size_t limit = SIZE_MAX) : m_limit(limit) {}
    bool OnRow(const CSqlRowReader& row) override {
        for (int i = 0; i < row.GetColumnCount(); ++i) {
            int64_t integer = 0;
            std::u16string_view text;
            const uint8_t* bytes = nullptr;
            size_t count = 0;
            if (row.GetInt64(i, &integer)) {
                seen += std::to_string(integer);
            } else if (row.GetText(i, &text)) {
                seen += os::ToUtf8(text);
            } else if (row.GetBlob(i, &bytes, &count)) {
                seen += "blob" + std::to_string(count);
            } else {
                seen += row.GetType(i) == SqlValueType::Empty ? "~" : "?";
            }
            seen += i + 1 < row.GetColumnCount() ? "|" : ";";
        }
        return ++rows < m_limit;
    }
    std::string seen;
    size_t rows = 0;

private:
    size_t m_limit;
};

TEST_F(StatementSetTest, RowsStreamToAVisitorAndNoneIsKept) {
    ASSERT_TRUE(Insert(5));
    ASSERT_TRUE(Insert(6));
    CStorageStatement select(kFreeColumns);
    select.SetTextParam(1, CSqlFragment(u"Id, 'x', NULL, 2.9, x'0001', 1e300"));
    CollectingVisitor all;
    ASSERT_TRUE(m_set.Execute(&select, &all));
    // A REAL reads as SQLite converts it: truncated, clamped.
    EXPECT_EQ(all.seen, "5|x|~|2|blob2|9223372036854775807;6|x|~|2|blob2|9223372036854775807;");
    EXPECT_EQ(select.GetRowCount(), 0u);
    EXPECT_EQ(select.GetResult(), 1);
    // A visitor that stops the read fails it.
    CollectingVisitor first(1);
    EXPECT_FALSE(m_set.Execute(&select, &first));
    EXPECT_EQ(first.rows, 1u);
    EXPECT_EQ(select.GetResult(), 0);
}

// Runs `nested` through the set at the first row and keeps its result.
class NestingVisitor final : public ISqlRowVisitor {
public:
    NestingVisitor(CStatementSet* set, CStorageStatement* nested) : m_set(set), m_nested(nested) {}
    bool OnRow(const CSqlRowReader& row) override {
        int64_t id = 0;
        row.GetInt64(0, &id);
        seen += std::to_string(id) + ";";
        if (!ran) nestedOk = m_set->Execute(m_nested);
        ran = true;
        return true;
    }
    std::string seen;
    bool ran = false;
    bool nestedOk = true;

private:
    CStatementSet* m_set;
    CStorageStatement* m_nested;
};

TEST_F(StatementSetTest, AStatementStreamingItsRowsIsNotRunAgainFromItsVisitor) {
    for (int64_t id = 1; id <= 3; ++id) ASSERT_TRUE(Insert(id));
    for (StatementId id : {kIds, kFreeColumns}) {  // kept, and rebuilt per execution
        SCOPED_TRACE(StatementIndex(id));
        CStorageStatement outer(id);
        CStorageStatement inner(id);
        outer.SetTextParam(1, CSqlFragment(u"Id"));
        inner.SetTextParam(1, CSqlFragment(u"Id"));
        NestingVisitor visitor(&m_set, &inner);
        EXPECT_TRUE(m_set.Execute(&outer, &visitor));
        EXPECT_EQ(visitor.seen, "1;2;3;") << "every row once";
        EXPECT_FALSE(visitor.nestedOk);
        EXPECT_EQ(inner.GetFailure(), SQLITE_MISUSE);
        // Once the read is done the id runs again.
        ASSERT_TRUE(m_set.Execute(&inner));
        EXPECT_EQ(inner.GetRowCount(), 3u);
    }
}

TEST_F(StatementSetTest, AKeptStatementLeftByAFailureRunsAfreshNextTime) {
    for (int64_t id = 1; id <= 3; ++id) ASSERT_TRUE(Insert(id));
    // A read stopped by its visitor after one row, and an insert that broke the key.
    CStorageStatement select(kIds);
    CollectingVisitor first(1);
    EXPECT_FALSE(m_set.Execute(&select, &first));
    EXPECT_FALSE(Insert(2));
    // The same kept statements: the read from its first row, the insert bound anew.
    ASSERT_TRUE(m_set.Execute(&select));
    EXPECT_EQ(select.GetRowCount(), 3u);
    EXPECT_TRUE(Insert(4));
    EXPECT_EQ(PreparedOnConnection(), 2) << "both kept, none rebuilt";
}

// The connection's savepoint statements are kept with the statement set's and
// go with them: a connection the set does not own closes cleanly afterwards.
TEST_F(StatementSetTest, CloseFinalisesEveryKeptStatementOfAConnectionItDoesNotOwn) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open16(u":memory:", &db), SQLITE_OK);
    ASSERT_TRUE(testing::Exec(db, "CREATE TABLE T(Id INTEGER PRIMARY KEY)"));
    {
        TestSet set;
        set.Open(db, false, kTable, SqlMacroTable);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(set.BeginSavepoint(0));
            CStorageStatement insert(kInsert);
            insert.SetInt64Param(0, round + 1);
            ASSERT_TRUE(set.Execute(&insert));
            ASSERT_TRUE(set.EndSavepoint(0, true, true));
        }
        int kept = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
            ++kept;
        EXPECT_EQ(kept, 3) << "the insert, SAVEPOINT and RELEASE, each prepared once";
        set.Close();
        EXPECT_EQ(sqlite3_next_stmt(db, nullptr), nullptr);
    }
    EXPECT_EQ(testing::QueryInt(db, "SELECT COUNT(*) FROM T"), 2);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

TEST_F(StatementSetTest, StreamedReadVerifiesFirstSoNoRowIsSeenTwice) {
    for (int64_t id = 1; id <= 3; ++id) ASSERT_TRUE(Insert(id));
    // The read fails at row 3 unless the check has repaired the data first.
    m_set.onLoad = [this](TestSet*) { return testing::Exec(m_db, "DELETE FROM T WHERE Id=3"); };
    CStorageStatement select(kFailsAtThree);
    CollectingVisitor visitor;
    ASSERT_TRUE(m_set.Execute(&select, &visitor));
    EXPECT_EQ(visitor.seen, "1|1;2|2;");
    EXPECT_EQ(m_set.loads, 1);
}

TEST_F(StatementSetTest, ValuesBoundInPlaceDoNotOutliveTheirStatement) {
    testing::TestDatabase file;
    ASSERT_TRUE(file.OpenVerified());
    {
        // Bound without a copy: the text lives in this statement only.
        CStorageStatement first(kInsert);
        first.SetInt64Param(0, 1);
        first.SetTextValueFromString(16, std::u16string(64, u'n'));
        first.SetInt32Param(45, 0);
        ASSERT_TRUE(file.set.Execute(&first));
    }
    // The same kept statement, the name never set: NULL, not what the first one bound.
    CStorageStatement second(kInsert);
    second.SetInt64Param(0, 2);
    second.SetInt32Param(45, 0);
    ASSERT_TRUE(file.set.Execute(&second));
    EXPECT_EQ(testing::QueryRows(file.db(), "SELECT TaskId, length(Name) FROM TaskBase ORDER BY 1"),
              "1|64;2|~");
}

// Numbers stay bound between executions of a kept statement; one that the next
// execution leaves unset is NULL again, as is every value of a failed bind.
TEST_F(StatementSetTest, AValueLeftUnsetIsNullWhateverTheLastExecutionBound) {
    testing::TestDatabase file;
    ASSERT_TRUE(file.OpenVerified());
    const auto insert = [&](int64_t id, bool code, const std::u16string* name) {
        CStorageStatement statement(kInsert);
        statement.SetInt64Param(0, id);
        if (code) statement.SetInt32Param(12, 7);
        if (name) statement.SetTextValueFromString(16, *name);
        statement.SetInt32Param(45, 0);
        return file.set.Execute(&statement);
    };
    const std::u16string tooLong(1000, u'n');
    ASSERT_TRUE(insert(1, true, nullptr));
    // Now that the insert is prepared (its SQL is longer), texts past 1,000 bytes
    // fail to bind, after the numbers before them.
    sqlite3_limit(file.db(), SQLITE_LIMIT_LENGTH, 1000);
    ASSERT_TRUE(insert(2, false, nullptr));
    EXPECT_FALSE(insert(3, true, &tooLong));
    ASSERT_TRUE(insert(4, false, nullptr));
    EXPECT_EQ(testing::QueryRows(file.db(),
                                 "SELECT TaskId, FailureErrorCode FROM TaskBase "
                                 "ORDER BY 1"),
              "1|7;2|~;4|~");
}

// A statement holding its numbers binds them straight; one more than the SQL
// takes fails the execution, which writes nothing.
TEST_F(StatementSetTest, NumbersAStatementHoldsItselfAreBoundInOrder) {
    CNumbersStatement<int64_t> five(kInsert, 5);
    ASSERT_TRUE(m_set.Execute(&five));
    EXPECT_EQ(five.GetChangedRows(), 1);
    CNumbersStatement<int32_t, int64_t> tooMany(kInsert, 6, 7);
    EXPECT_FALSE(m_set.Execute(&tooMany));
    EXPECT_EQ(tooMany.GetFailure(), SQLITE_RANGE);
    ASSERT_TRUE(Insert(8));
    EXPECT_EQ(testing::QueryRows(m_db, "SELECT Id FROM T ORDER BY Id"), "5;8");
}

// A statement binding whatever the test asks through the binder.
class OwnValuesStatement final : public CStorageStatement {
public:
    explicit OwnValuesStatement(std::function<bool(IStatementBinder&)> bind)
        : CStorageStatement(kInsert), m_bind(std::move(bind)) {}
    bool BindOwnValues(IStatementBinder& binder) const override { return m_bind(binder); }

private:
    std::function<bool(IStatementBinder&)> m_bind;
};

// Runs of one kept statement by statements of different kinds: whatever a run
// leaves unbound is NULL, whether the last run bound it as a number, in place
// (its buffer gone since), or failed half-way; numbers keep their full range.
TEST_F(StatementSetTest, RunsOfDifferentKindsLeaveNothingBoundForTheNext) {
    testing::TestDatabase file;
    ASSERT_TRUE(file.OpenVerified());
    const auto own = [&](std::function<bool(IStatementBinder&)> bind) {
        OwnValuesStatement statement(std::move(bind));
        return file.set.Execute(&statement);
    };
    {
        auto name = std::make_unique<std::u16string>(u"name");
        ASSERT_TRUE(own([&](IStatementBinder& b) {
            return b.BindInt64(1, 1) && b.BindInt64(13, 7) &&
                   b.BindText(17, name->c_str(), name->size()) && b.BindBlob(29, nullptr, 0) &&
                   b.BindText(20, u"", 0) && b.BindInt64(46, 0);
        }));
    }
    ASSERT_TRUE(own([](IStatementBinder& b) { return b.BindInt64(1, 2) && b.BindInt64(46, 0); }));
    CNumbersStatement<int64_t, int32_t, int32_t, int64_t, int64_t, uint64_t> extremes(
        kInsert, 3, -1, 0, INT64_MIN, INT64_MAX, (uint64_t{1} << 63) + 5);
    ASSERT_TRUE(file.set.Execute(&extremes));
    EXPECT_FALSE(own([](IStatementBinder& b) {
        return b.BindInt64(1, 4) && b.BindInt64(13, 9) && b.BindInt64(99, 1);
    }));
    ASSERT_TRUE(own([](IStatementBinder& b) { return b.BindInt64(1, 5) && b.BindInt64(46, 0); }));
    ASSERT_TRUE(own([](IStatementBinder& b) {
        return b.BindInt64(1, 6) && b.BindInt64(13, 11) && b.BindInt64(46, 0);
    }));
    CStorageStatement plain(kInsert);
    plain.SetInt64Param(0, 7);
    plain.SetInt32Param(45, 0);
    ASSERT_TRUE(file.set.Execute(&plain));
    ASSERT_TRUE(own([](IStatementBinder& b) { return b.BindInt64(1, 8) && b.BindInt64(46, 0); }));
    EXPECT_EQ(testing::QueryRows(file.db(),
                                 "SELECT TaskId, Type, FailureErrorCode, typeof(Name), "
                                 "typeof(BlockInfo), length(BlockInfo), typeof(Description), "
                                 "TotalReceiveSize, TotalSendSize FROM TaskBase ORDER BY 1"),
              "1|~|7|text|blob|0|text|~|~;2|~|~|null|null|~|null|~|~;"
              "3|-1|~|null|null|~|null|9223372036854775807|-9223372036854775803;"
              "5|~|~|null|null|~|null|~|~;6|~|11|null|null|~|null|~|~;"
              "7|~|~|null|null|~|null|~|~;8|~|~|null|null|~|null|~|~");
}

// A number a kept statement holds from its last run is not bound again; one
// that a text, a blob, a NULL or a value list replaced since is.
TEST_F(StatementSetTest, TheSameNumberRunAfterAnotherBindingIsBoundAgain) {
    testing::TestDatabase file;
    ASSERT_TRUE(file.OpenVerified());
    const std::u16string text = u"x";
    const std::function<bool(IStatementBinder&, int64_t)> runs[] = {
        [](IStatementBinder& b, int64_t) { return b.BindInt64(13, 7); },
        [](IStatementBinder& b, int64_t) { return b.BindInt64(13, 7); },
        [&](IStatementBinder& b, int64_t) { return b.BindText(13, text.c_str(), text.size()); },
        [](IStatementBinder& b, int64_t) { return b.BindInt64(13, 7); },
        [](IStatementBinder& b, int64_t) { return b.BindBlob(13, nullptr, 0); },
        [](IStatementBinder& b, int64_t) { return b.BindInt64(13, 7); },
        [](IStatementBinder&, int64_t) { return true; },  // ?13 left NULL
        [](IStatementBinder& b, int64_t) { return b.BindInt64(13, 7); },
        [](IStatementBinder& b, int64_t id) { return b.BindInt64(99, id); },  // fails
        [](IStatementBinder& b, int64_t) { return b.BindInt64(13, 7); },
        [](IStatementBinder& b, int64_t) { return b.BindInt64(13, 8); },
    };
    int64_t id = 0;
    for (const auto& run : runs) {
        ++id;
        OwnValuesStatement statement(
            [&](IStatementBinder& b) { return b.BindInt64(1, id) && run(b, id); });
        EXPECT_EQ(file.set.Execute(&statement), id != 9) << id;
    }
    CStorageStatement plain(kInsert);
    plain.SetInt64Param(0, 12);
    plain.SetInt32Param(12, 9);
    ASSERT_TRUE(file.set.Execute(&plain));
    OwnValuesStatement last(
        [](IStatementBinder& b) { return b.BindInt64(1, 13) && b.BindInt64(13, 9); });
    ASSERT_TRUE(file.set.Execute(&last));
    EXPECT_EQ(testing::QueryRows(file.db(),
                                 "SELECT TaskId, quote(FailureErrorCode) FROM TaskBase "
                                 "ORDER BY 1"),
              "1|7;2|7;3|'x';4|7;5|X'';6|7;7|NULL;8|7;10|7;11|8;12|9;13|9");
}

// A change of schema has SQLite prepare a kept statement again at its next
// step, with the bindings it holds: a number not bound again keeps its value,
// and a text the last run bound in place (its buffer gone) is NULL.
TEST_F(StatementSetTest, HeldBindingsSurviveTheAutomaticPrepareAfterASchemaChange) {
    testing::TestDatabase file;
    ASSERT_TRUE(file.OpenVerified());
    const auto run = [&](int64_t id, const std::u16string* name) {
        OwnValuesStatement statement([&](IStatementBinder& b) {
            return b.BindInt64(1, id) && b.BindInt64(13, 7) &&
                   (!name || b.BindText(17, name->c_str(), name->size())) && b.BindInt64(46, 0);
        });
        return file.set.Execute(&statement);
    };
    {
        const auto name = std::make_unique<std::u16string>(u"name");
        ASSERT_TRUE(run(1, name.get()));
    }
    ASSERT_TRUE(testing::Exec(file.db(), "ALTER TABLE TaskBase ADD COLUMN Extra INTEGER"));
    ASSERT_TRUE(run(2, nullptr));
    int reprepared = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(file.db(), nullptr); s;
         s = sqlite3_next_stmt(file.db(), s)) {
        reprepared += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0);
    }
    EXPECT_GT(reprepared, 0);
    EXPECT_EQ(testing::QueryRows(file.db(),
                                 "SELECT TaskId, FailureErrorCode, quote(Name) FROM TaskBase "
                                 "ORDER BY 1"),
              "1|7|'name';2|7|NULL");
}

TEST_F(StatementSetTest, WaitsABoundedTimeForAnotherConnectionsLock) {
    EXPECT_EQ(testing::QueryInt(m_db, "PRAGMA busy_timeout"), CStatementSet::kBusyTimeoutMs);
}

TEST_F(StatementSetTest, TwoTableUpdateThatCannotCommitLeavesNoTransaction) {
    testing::TestDatabase file;
    ASSERT_TRUE(file.OpenVerified());
    ASSERT_TRUE(testing::InsertTask(file.set, 1));
    sqlite3_busy_timeout(file.db(), 1);
    testing::ReadLock reader(file.path);
    CStorageStatement update(StatementId::kUpdateResourceQueryCidAndSize);
    update.SetBlobValue(0, nullptr, 0);
    update.SetInt64Param(1, 10);
    update.SetInt64Param(2, 1);
    EXPECT_FALSE(file.set.Execute(&update));
    EXPECT_FALSE(file.set.IsInTransaction());
    reader.Release();
    EXPECT_TRUE(file.set.Execute(&update));
    EXPECT_FALSE(file.set.IsInTransaction());
}

TEST_F(StatementSetTest, SavepointNumbersAreNonZeroAndNotReusedAtOnce) {
    const uint32_t a = m_set.AllocateSavepointId();
    const uint32_t b = m_set.AllocateSavepointId();
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(m_set.FreeSavepointId(a));
    EXPECT_FALSE(m_set.FreeSavepointId(a));
    EXPECT_FALSE(m_set.FreeSavepointId(0));
    EXPECT_NE(m_set.AllocateSavepointId(), a);
    EXPECT_TRUE(m_set.BeginSavepoint(a));
    EXPECT_TRUE(m_set.RollbackSavepoint(a));
}

}  // namespace
}  // namespace ZkTorvane
