/*
 * Drives the registry's schema check against real database files in a temporary folder. Many cases
 * follow one pattern: a first check builds a current file, a raw connection or a byte edit makes
 * it older, newer or damaged, and a second check must repair it, work beside it or refuse it.
 * Results are read back with plain SQL on an open connection, or by comparing the file's bytes
 * once the set is closed. In the expected strings a bar separates columns, a semicolon separates
 * rows and a tilde stands for NULL.
 */
#include "storage/schema/TableVersionRegistry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <random>

#include "storage/StorageTestSupport.h"
#include "storage/sql/SqliteDatabase.h"
#include "storage/sql/StatementTable.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

using testing::Exec;
using testing::QueryInt;
using testing::QueryRows;

// The default file system, except that no rollback journal can be created: what
// a folder that cannot be written does to SQLite (root writes through file modes,
// so the test cannot use them).
sqlite3_vfs* NoJournalFileSystem() {
    static sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs copy = *real;
        copy.zName = "zk-no-journal";
        copy.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* file, int flags,
                        int* pOutFlags) {
            // SQLite passes this flag only when it opens a rollback journal, so the database file
            // itself still opens and reads as usual; the refusal appears with the first write that
            // needs a journal.
            if (flags & SQLITE_OPEN_MAIN_JOURNAL) return SQLITE_CANTOPEN;
            return real->xOpen(real, name, file, flags, pOutFlags);
        };
        sqlite3_vfs_register(&copy, 0);
        return copy;
    }();
    return &vfs;
}

class TableVersionRegistryTest : public ::testing::Test {
public:  // the damage cases below reach the file through the fixture
    // Opens the file as the kernel does and runs the check; the set stays open.
    bool Check() {
        // Each call starts with a new set, so no flag, failure text or numbered name from an
        // earlier check carries over. The result is true only for kVerified: a refused file and
        // one locked by another connection both give false, and IsSchemaFailed or WasVerifyBusy
        // tells them apart.
        m_set = std::make_unique<CTableVersionRegistry>();
        CSqliteDatabase db;
        if (!db.Open(m_path)) return false;
        m_set->Open(db.Detach(), true, StatementTable, SqlMacroTable);
        m_set->Verify();
        return m_set->GetState() == CStatementSet::kVerified;
    }
    // A checked file, closed again, with `rows` task rows.
    void CreateFile(int rows = 0) {
        // A failed ASSERT leaves only this function, not the test that called it. The ids run from
        // 1 to rows, so CreateFile(3) leaves tasks 1, 2 and 3.
        ASSERT_TRUE(Check());
        for (int id = 1; id <= rows; ++id) ASSERT_TRUE(testing::InsertTask(*m_set, id));
        m_set.reset();
    }
    // Changes the closed file through a connection of its own.
    void Alter(const std::string& sql) {
        sqlite3* db = testing::OpenRaw(m_path);
        ASSERT_NE(db, nullptr);
        EXPECT_TRUE(Exec(db, sql)) << sqlite3_errmsg(db) << "\n" << sql;
        sqlite3_close(db);
    }
    sqlite3* db() const { return m_set->GetHandle(); }
    std::string Version(const char* table) {
        return QueryRows(db(), std::string("SELECT Version, CompatibleVersion FROM Module WHERE "
                                           "Name='") +
                                   table + "'");
    }

    // The order of these members matters: m_path is built from m_dir, and m_set, declared last, is
    // destroyed before the folder object.
    zk::testing::TempDir m_dir;
    std::u16string m_path = m_dir.File(u"TaskDb.dat");
    std::unique_ptr<CTableVersionRegistry> m_set;
};

// Ten rows stand against eight tables besides Module, because CategoryViewTaskOrderData and
// TaskBlockInfo are version markers with a row and no table of their own.
TEST_F(TableVersionRegistryTest, FreshFileGetsEveryTableAndTenVersionRows) {
    ASSERT_TRUE(Check());
    EXPECT_EQ(
        QueryRows(db(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
        "BtFile;BtTask;Category;CategoryView;Configuration;EmuleTask;Module;P2spTask;TaskBase");
    EXPECT_EQ(QueryRows(db(), "SELECT sql FROM sqlite_master WHERE name='TaskBaseIndex'"),
              "CREATE INDEX TaskBaseIndex ON TaskBase(TaskId, Type, Status, CategoryId)");
    EXPECT_EQ(QueryRows(db(), "SELECT Name, Version, CompatibleVersion FROM Module ORDER BY Name"),
              "BtFile|2|0;BtTask|0|0;Category|3|0;CategoryView|0|0;CategoryViewTaskOrderData|0|0;"
              "Configuration|0|0;EmuleTask|1|0;P2spTask|3|0;TaskBase|5|0;TaskBlockInfo|0|0");
    // Module names are stored as SQLite measures them, with no trailing NUL.
    EXPECT_EQ(QueryInt(db(),
                       "SELECT COUNT(*) FROM Module WHERE instr(CAST(Name AS BLOB), x'0000')"
                       " % 2 = 1"),
              0);
    EXPECT_FALSE(m_set->IsSchemaFailed());
    // Autocommit is on only while no transaction is open, so this shows that the SchemaCheck
    // savepoint was ended and not left behind.
    EXPECT_TRUE(sqlite3_get_autocommit(db()));
}

TEST_F(TableVersionRegistryTest, BtFileRowsAreIndexedByTaskOnNewAndOlderFiles) {
    struct Case {
        const char* name;
        const char* older;  // what makes the closed file an older one
    } cases[] = {{"new file", ""},
                 {"older file", "DROP INDEX BtFileBtTaskIdIndex"},
                 {"older file with rows",
                  "DROP INDEX BtFileBtTaskIdIndex; INSERT INTO BtFile(BtTaskId, FileIndex) "
                  "VALUES(7, 0), (7, 1), (8, 0)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(testing::Narrow(m_path).c_str());
        CreateFile();
        if (*c.older) Alter(c.older);
        ASSERT_TRUE(Check()) << os::ToUtf8(m_set->GetSchemaFailure());
        // Load only logs a lookup index it cannot create, so a passing check does not prove that
        // this one is there. Origin c limits the list to indexes made by CREATE INDEX and leaves
        // out those SQLite makes for a key.
        EXPECT_EQ(QueryRows(db(), "SELECT name FROM pragma_index_list('BtFile') WHERE origin='c'"),
                  "BtFileBtTaskIdIndex");
        EXPECT_EQ(QueryRows(db(), "SELECT name FROM pragma_index_info('BtFileBtTaskIdIndex')"),
                  "BtTaskId");
        // The file rows of one task are found through it, not by a scan.
        EXPECT_NE(QueryRows(db(),
                            "EXPLAIN QUERY PLAN SELECT FileIndex FROM BtFile WHERE "
                            "BtTaskId=7")
                      .find("USING INDEX BtFileBtTaskIdIndex"),
                  std::string::npos);
        m_set.reset();
    }
}

TEST_F(TableVersionRegistryTest, ReopeningChangesNothing) {
    CreateFile(3);
    const std::vector<char> before = testing::ReadFileBytes(m_path);
    ASSERT_TRUE(Check());
    // This counts inserted, updated and deleted rows but not schema changes, so the byte
    // comparison after the close covers the rest, including the write probe, which must leave no
    // trace.
    EXPECT_EQ(sqlite3_total_changes(db()), 0);
    m_set.reset();
    EXPECT_EQ(testing::ReadFileBytes(m_path), before);
}

TEST_F(TableVersionRegistryTest, AFileWithoutTheCategoryIndexGetsItAndKeepsItsRows) {
    CreateFile(3);
    Alter("DROP INDEX TaskBaseCategoryIndex");
    ASSERT_TRUE(Check());
    // SQLite stores the statement from the index name onward behind a plain CREATE INDEX, so the
    // IF NOT EXISTS that Load writes does not show here.
    EXPECT_EQ(QueryRows(db(), "SELECT sql FROM sqlite_master WHERE name='TaskBaseCategoryIndex'"),
              "CREATE INDEX TaskBaseCategoryIndex ON TaskBase(CategoryId)");
    EXPECT_EQ(QueryInt(db(), "SELECT COUNT(*) FROM TaskBase"), 3);
}

TEST_F(TableVersionRegistryTest, MissingColumnIsAddedAndRowsAreKept) {
    // Version 4 is below the schema's 5, while version 5 is equal, so there only the comparison of
    // columns can reveal the gap. Both must end with the column added, NULL in the two old rows,
    // and 5|0 in Module.
    struct Case {
        const char* name;
        int storedVersion;
    } cases[] = {{"older version", 4}, {"same version", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(testing::Narrow(m_path).c_str());
        CreateFile(2);
        Alter(
            "ALTER TABLE TaskBase DROP COLUMN StatisticsReferenceUrlCodePage;"
            "UPDATE Module SET Version=" +
            std::to_string(c.storedVersion) + " WHERE Name='TaskBase'");
        ASSERT_TRUE(Check()) << os::ToUtf8(m_set->GetSchemaFailure());
        // length() stops at the stored trailing NUL, so substr shows the text alone.
        EXPECT_EQ(
            QueryRows(
                db(),
                "SELECT TaskId, substr(Name, 1, length(Name)), StatisticsReferenceUrlCodePage FROM "
                "TaskBase ORDER BY TaskId"),
            "1|file.bin|~;2|file.bin|~");
        EXPECT_EQ(Version("TaskBase"), "5|0");
        m_set.reset();
    }
}

TEST_F(TableVersionRegistryTest, DeclaredTypeDifferenceMigratesEveryRow) {
    // Module keeps the 5|0 written by this first check while the table is then replaced by one of
    // another shape, so the migration is set off by the declared types and not by a version
    // difference.
    CreateFile();
    // Url declared INT, and a column only the file knows.
    Alter(
        "DROP TABLE TaskBase;"
        "CREATE TABLE TaskBase(TaskId BIGINT PRIMARY KEY, Url INT, Name NVARCHAR, Extra TEXT);"
        "INSERT INTO TaskBase VALUES(1, 'http://x', 'a', 'keep'), (2, 42, 'b', NULL);");
    ASSERT_TRUE(Check()) << os::ToUtf8(m_set->GetSchemaFailure());
    EXPECT_EQ(QueryRows(db(), "SELECT TaskId, Url, Name, Extra, Status FROM TaskBase"),
              "1|http://x|a|keep|~;2|42|b|~|~");
    EXPECT_EQ(QueryRows(db(), "SELECT type FROM pragma_table_info('TaskBase') WHERE name='Url'"),
              "NVARCHAR");
    EXPECT_EQ(QueryInt(db(), "SELECT COUNT(*) FROM sqlite_master WHERE name='TaskBaseIndex'"), 1);
    EXPECT_EQ(Version("TaskBase"), "5|0");
    // The migrated table serves the statements.
    ASSERT_TRUE(testing::InsertTask(*m_set, 3));
}

TEST_F(TableVersionRegistryTest, NewerIncompatibleFileGetsANumberedTableOnce) {
    CreateFile(2);
    // The entry's version 5 is below the stored compatible version 6, so the check must leave
    // TaskBase alone. It appends its own version to the name and works in TaskBase5.
    Alter("UPDATE Module SET Version=7, CompatibleVersion=6 WHERE Name='TaskBase'");
    ASSERT_TRUE(Check());
    ASSERT_NE(m_set->GetTableName(u"TaskBase"), nullptr);
    EXPECT_EQ(*m_set->GetTableName(u"TaskBase"), u"TaskBase5");
    ASSERT_TRUE(testing::InsertTask(*m_set, 10));
    EXPECT_EQ(QueryRows(db(), "SELECT TaskId FROM TaskBase5"), "10");
    EXPECT_EQ(QueryRows(db(), "SELECT TaskId FROM TaskBase ORDER BY TaskId"), "1;2");
    // The row stays at 7|6 because it describes the newer program's table, which this check did
    // not change.
    EXPECT_EQ(Version("TaskBase"), "7|6");
    m_set.reset();
    // The next start keeps what this program wrote beside the newer table.
    ASSERT_TRUE(Check());
    EXPECT_EQ(QueryRows(db(), "SELECT TaskId FROM TaskBase5"), "10");
    EXPECT_EQ(Version("TaskBase"), "7|6");
}

TEST_F(TableVersionRegistryTest, ShortModuleTableKeepsItsRows) {
    CreateFile(1);
    Alter(
        "CREATE TABLE Old AS SELECT Name, Version FROM Module; DROP TABLE Module;"
        "ALTER TABLE Old RENAME TO Module; UPDATE Module SET Version=4 WHERE Name='TaskBase'");
    ASSERT_TRUE(Check()) << os::ToUtf8(m_set->GetSchemaFailure());
    EXPECT_EQ(Version("TaskBase"), "5|0");  // read as 4, upgraded, written back
    EXPECT_EQ(QueryInt(db(), "SELECT COUNT(*) FROM Module"), 10);
    EXPECT_EQ(QueryInt(db(), "SELECT COUNT(*) FROM TaskBase"), 1);
}

TEST_F(TableVersionRegistryTest, DamagedOrStrangeFilesFailClearlyAndStayAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(TableVersionRegistryTest*)> damage;
        const char* failureMentions;
    } cases[] = {
        {"not a database",
         [](TableVersionRegistryTest* t) {
             testing::WriteFileBytes(t->m_path, std::vector<char>(8192, 'x'));
         },
         "not a database"},
        {"truncated",
         [](TableVersionRegistryTest* t) {
             std::vector<char> bytes = testing::ReadFileBytes(t->m_path);
             bytes.resize(bytes.size() / 3);
             testing::WriteFileBytes(t->m_path, bytes);
         },
         "malformed"},
        {"damaged Module page",
         [](TableVersionRegistryTest* t) {
             sqlite3* db = testing::OpenRaw(t->m_path);
             const int64_t page = QueryInt(db, "PRAGMA page_size");
             const int64_t root =
                 QueryInt(db, "SELECT rootpage FROM sqlite_master WHERE name='Module'");
             sqlite3_close(db);
             std::vector<char> bytes = testing::ReadFileBytes(t->m_path);
             // Pages are numbered from 1, so page n fills the bytes from (n - 1) * size up to n *
             // size: with 4096-byte pages, root 3 is bytes 8192 to 12287.
             std::fill(bytes.begin() + (root - 1) * page, bytes.begin() + root * page, '\x7F');
             testing::WriteFileBytes(t->m_path, bytes);
         },
         "damaged"},
        {"damaged task page the check does not otherwise read",
         [](TableVersionRegistryTest* t) {
             // These 301 rows, with ids 100 to 400 clear of the 40 already there, spread TaskBase
             // over several leaf pages, so one can be damaged while the others stay readable.
             t->Alter(
                 "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                 "INSERT INTO TaskBase(TaskId, Url, Name) SELECT i, 'http://a/' || i, 'f' FROM n");
             testing::DamageLeafPage(t->m_path, "TaskBase");
         },
         "damaged"},
        {"column name damaged in the stored schema",
         [](TableVersionRegistryTest* t) {
             // The UTF-16 file stores ",Url NVARCHAR" once; one character changes, as damage would.
             const std::u16string from = u",Url NVARCHAR";
             std::vector<char> bytes = testing::ReadFileBytes(t->m_path);
             const std::string needle(reinterpret_cast<const char*>(from.data()), from.size() * 2);
             const auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
             ASSERT_NE(at, bytes.end());
             // Bytes 0 and 1 hold the comma, so byte 2 is the low byte of U in little-endian
             // UTF-16, and the name becomes Trl. The stored statement is still valid SQL, so only
             // the comparison of column names can give the damage away.
             at[2] = 'T';
             testing::WriteFileBytes(t->m_path, bytes);
         },
         "column Trl stands where column Url belongs"},
        {"Module missing", [](TableVersionRegistryTest* t) { t->Alter("DROP TABLE Module"); },
         "Module is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(testing::Narrow(m_path).c_str());
        CreateFile(40);
        c.damage(this);
        // Taken after the damage, because the check must leave even a broken file byte for byte as
        // it found it.
        const std::vector<char> before = testing::ReadFileBytes(m_path);
        EXPECT_FALSE(Check());
        EXPECT_TRUE(m_set->IsSchemaFailed());
        EXPECT_NE(os::ToUtf8(m_set->GetSchemaFailure()).find(c.failureMentions), std::string::npos)
            << os::ToUtf8(m_set->GetSchemaFailure());
        m_set.reset();
        EXPECT_EQ(testing::ReadFileBytes(m_path), before);
    }
}

TEST_F(TableVersionRegistryTest, CheckNeverWritesIntoRandomDamage) {
    CreateFile(40);
    const std::vector<char> intact = testing::ReadFileBytes(m_path);
    std::mt19937 random(20261219);
    for (int trial = 0; trial < 55; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<char> bytes = intact;
        // Four runs of 16 random bytes past the file header.
        for (int run = 0; run < 4; ++run) {
            // Keeps each run inside the file: for 8192 bytes the offset is at most 100 + 8075 =
            // 8175, and the last byte written is 8190.
            const size_t at = 100 + random() % (bytes.size() - 116);
            for (size_t j = 0; j < 16; ++j) bytes[at + j] = static_cast<char>(random());
        }
        testing::WriteFileBytes(m_path, bytes);
        // Damage the check cannot see (a changed value) may pass; none is written into.
        Check();
        m_set.reset();
        EXPECT_EQ(testing::ReadFileBytes(m_path), bytes);
    }
}

TEST_F(TableVersionRegistryTest, ReopenedSetChecksTheNextFileAfresh) {
    CreateFile(1);
    Alter("UPDATE Module SET Version=7, CompatibleVersion=6 WHERE Name='TaskBase'");
    CTableVersionRegistry set;
    // A failed check, then the same set on the file that needs a numbered table...
    set.Open(testing::OpenRaw(m_path, SQLITE_OPEN_READONLY), true, StatementTable, SqlMacroTable);
    set.Verify();
    ASSERT_TRUE(set.IsSchemaFailed());
    set.Close();
    set.Open(testing::OpenRaw(m_path), true, StatementTable, SqlMacroTable);
    set.Verify();
    // Load clears the flag and the text at its start; otherwise the read-only refusal would still
    // be reported for a file that passed.
    EXPECT_FALSE(set.IsSchemaFailed());
    EXPECT_TRUE(set.GetSchemaFailure().empty());
    ASSERT_NE(set.GetTableName(u"TaskBase"), nullptr);
    set.Close();
    // ...then on a fresh file, whose rows go to the plain table.
    const std::u16string fresh = m_dir.File(u"Other.dat");
    set.Open(testing::OpenRaw(fresh), true, StatementTable, SqlMacroTable);
    set.Verify();
    ASSERT_EQ(set.GetState(), CStatementSet::kVerified);
    // A mapping left over from the earlier file would send the insert below to TaskBase5, a table
    // this file does not have.
    EXPECT_EQ(set.GetTableName(u"TaskBase"), nullptr);
    ASSERT_TRUE(testing::InsertTask(set, 4)) << sqlite3_errmsg(set.GetHandle());
    EXPECT_EQ(QueryRows(set.GetHandle(), "SELECT TaskId FROM TaskBase"), "4");
}

// A lock another connection holds is no judgement on the file: the check stops,
// keeps nothing, and runs again once the lock is gone.
TEST_F(TableVersionRegistryTest, CheckThatCannotCommitLeavesNoTransactionAndNoTable) {
    // The reader's shared lock still lets another connection read and prepare a write, but in
    // rollback-journal mode it blocks the exclusive lock needed to write into the database file.
    testing::ReadLock reader(m_path);
    m_set = std::make_unique<CTableVersionRegistry>();
    m_set->Open(testing::OpenRaw(m_path), true, StatementTable, SqlMacroTable);
    sqlite3_busy_timeout(db(), 1);
    m_set->Verify();
    EXPECT_EQ(m_set->GetState(), CStatementSet::kNotVerified);
    EXPECT_TRUE(m_set->WasVerifyBusy());
    EXPECT_FALSE(m_set->IsSchemaFailed());
    EXPECT_FALSE(m_set->IsInTransaction());
    // A separate connection sees only what was committed, so zero entries show that no table
    // reached the file.
    sqlite3* other = testing::OpenRaw(m_path);
    EXPECT_EQ(QueryInt(other, "SELECT COUNT(*) FROM sqlite_master"), 0);
    sqlite3_close(other);
    reader.Release();
    m_set->Verify();
    EXPECT_EQ(m_set->GetState(), CStatementSet::kVerified);
    m_set.reset();
    EXPECT_TRUE(Check());
}

TEST_F(TableVersionRegistryTest, FolderThatRefusesTheJournalFailsAtOpen) {
    CreateFile(1);
    // The journal kept by the earlier check is deleted, so the write probe has to open a new one
    // through the file system that refuses it.
    std::remove(testing::Narrow(m_path + u"-journal").c_str());
    const std::vector<char> before = testing::ReadFileBytes(m_path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(testing::Narrow(m_path).c_str(), &db, SQLITE_OPEN_READWRITE,
                              NoJournalFileSystem()->zName),
              SQLITE_OK);
    CTableVersionRegistry set;
    set.Open(db, true, StatementTable, SqlMacroTable);
    set.Verify();
    // A journal that cannot be opened is not a lock error, so the file is refused instead of being
    // left for another try.
    EXPECT_EQ(set.GetState(), CStatementSet::kVerifyFailed);
    EXPECT_NE(os::ToUtf8(set.GetSchemaFailure()).find("cannot be written"), std::string::npos)
        << os::ToUtf8(set.GetSchemaFailure());
    EXPECT_FALSE(set.IsInTransaction());
    set.Close();
    EXPECT_EQ(testing::ReadFileBytes(m_path), before);
}

TEST_F(TableVersionRegistryTest, ReadOnlyFileFailsClearly) {
    CreateFile(1);
    const std::vector<char> before = testing::ReadFileBytes(m_path);
    // As root a file mode would not stop writes; a read-only connection does.
    sqlite3* db = testing::OpenRaw(m_path, SQLITE_OPEN_READONLY);
    ASSERT_NE(db, nullptr);
    CTableVersionRegistry set;
    set.Open(db, true, StatementTable, SqlMacroTable);
    set.Verify();
    EXPECT_EQ(set.GetState(), CStatementSet::kVerifyFailed);
    // The exact text holds because Load tests for a read-only file ahead of the integrity check
    // and the write probe.
    EXPECT_EQ(set.GetSchemaFailure(), u"the database file is read-only");
    set.Close();
    EXPECT_EQ(testing::ReadFileBytes(m_path), before);
}

}  // namespace
}  // namespace ZkTorvane
