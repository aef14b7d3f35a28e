/*
 * Runs the statement table against real SQLite databases and checks what its statements do. One
 * test walks the table up to the kNone entry, expands and prepares each template that has SQL and
 * then executes it by id; another pins the sizes of the schema and macro tables. The remaining
 * tests share a fixture that opens its own database with tasks 1 to 3 in it, fill a
 * CStorageStatement with bound values or spliced fragments, execute it through the statement set
 * and check its results or read the tables back with plain SQL.
 */
#include "storage/sql/StatementTable.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "storage/StorageTestSupport.h"
#include "storage/schema/Schema.h"
#include "storage/sql/PreparedStatement.h"
#include "storage/sql/StatementSet.h"

namespace ZkTorvane {
namespace {

using testing::QueryInt;
using testing::QueryRows;

// The fragments every splice point of the table gets when a test only needs the
// statement to run: a column for the free selection, "1" everywhere else.
void SetAnyFragments(CStorageStatement* statement) {
    if (statement->GetId() == StatementId::kSelectTaskColumns) {
        statement->SetTextParam(1, SchemaColumn(u"Name"));
        statement->SetTextParam(2, CSqlFragment(u"1"));
        return;
    }
    // This loop and the splice loop of the table walk both stop at 3, so a template with a $?4$
    // point needs both widened.
    for (int n = 1; n <= 3; ++n) statement->SetTextParam(n, CSqlFragment(u"1"));
}

TEST(StatementTableTest, EveryStatementRunsAgainstAFreshSchema) {
    testing::TestDatabase db;
    ASSERT_TRUE(db.OpenVerified());
    int ids = 0;
    // The header advances ids even when an entry without SQL is skipped, so ids stays the position
    // and ends as the number of entries, 167 for ids 0 to 166.
    for (const StatementTemplate* e = StatementTable; e->id != StatementId::kNone; ++e, ++ids) {
        ASSERT_EQ(StatementIndex(e->id), ids) << "the id is the position";
        if (!e->sql) continue;
        SCOPED_TRACE(StatementIndex(e->id));
        // Each SQL statement of the template prepares and yields exactly the
        // declared columns.
        std::u16string text = e->sql;
        for (int n = 1; n <= 3; ++n) {
            const std::u16string marker = u"$?" + std::u16string(1, u'0' + n) + u"$";
            const std::u16string fragment =
                e->id == StatementId::kSelectTaskColumns && n == 1 ? u"Name" : u"1";
            // The search restarts at the front after each replacement and ends because neither
            // Name nor 1 contains a marker.
            for (size_t at; (at = text.find(marker)) != std::u16string::npos;) {
                text.replace(at, marker.size(), fragment);
            }
        }
        std::u16string frame;
        ExpandSqlTemplate(text, SqlMacroTable, nullptr, &frame, nullptr);
        std::u16string_view rest(frame);
        size_t consumed = 0;
        CPreparedStatement part;
        ASSERT_TRUE(part.Prepare(db.db(), rest, &consumed)) << sqlite3_errmsg(db.db());
        const int columns = sqlite3_column_count(part.GetHandle());
        // A -1 entry has no fixed width, so the 2 holds only for the fragments spliced above; a
        // longer column list would change it.
        EXPECT_EQ(columns, e->resultColumns == -1 ? 2 : e->resultColumns);
        // And the statement runs by its id, with every parameter NULL.
        CStorageStatement statement(e->id);
        SetAnyFragments(&statement);
        EXPECT_TRUE(db.set.Execute(&statement)) << sqlite3_errmsg(db.db());
        EXPECT_EQ(statement.GetResult(), 1);
    }
    EXPECT_EQ(ids, kStatementCount);
}

TEST(StatementTableTest, SchemaAndMacroTablesHaveTheirSize) {
    struct Case {
        const char16_t* name;
        int columns;
    } cases[] = {{u"TaskBase", 49}, {u"Category", 13}, {u"CategoryView", 7}, {u"P2spTask", 19},
                 {u"BtTask", 6},    {u"EmuleTask", 5}, {u"BtFile", 16},      {u"Configuration", 3}};
    for (const Case& c : cases) {
        const TableSchemaEntry* e = TableSchemaList;
        while (e->name && std::u16string_view(e->name) != c.name) ++e;
        // A missing table leaves e on the null name that ends the list, and this stops the test
        // before e->info is read.
        ASSERT_NE(e->name, nullptr);
        int count = 0;
        for (const TableColumn* col = e->info->columns; col->name; ++col) ++count;
        EXPECT_EQ(count, c.columns) << os::ToUtf8(c.name);
    }
    int macros = 0;
    while (SqlMacroTable[macros].name) ++macros;
    EXPECT_EQ(macros, 19);
}

class StatementBehaviourTest : public ::testing::Test {
protected:
    // Googletest skips the test body when an assertion here fails, so each test can rely on tasks
    // 1 to 3 being present.
    void SetUp() override {
        ASSERT_TRUE(m_db.OpenVerified());
        for (int64_t id = 1; id <= 3; ++id) ASSERT_TRUE(testing::InsertTask(m_db.set, id));
    }
    testing::TestDatabase m_db;
};

TEST_F(StatementBehaviourTest, ListDeleteRemovesExactlyTheListedRows) {
    CStorageStatement remove(StatementId::kDeleteTaskBaseList);
    const uint64_t ids[] = {1, 2};
    ASSERT_TRUE(remove.SetTextParam(1, CSqlFragment().AppendIdList(ids)));
    ASSERT_TRUE(m_db.set.Execute(&remove));
    EXPECT_EQ(remove.GetChangedRows(), 2);
    EXPECT_EQ(QueryRows(m_db.db(), "SELECT TaskId FROM TaskBase"), "3");
}

TEST_F(StatementBehaviourTest, ListFindsIdsWithTheTopBitSet) {
    // Cast to int64_t this id is -9223372036854775803, the signed form SQLite stores. Written in
    // SQL as the unsigned 9223372036854775813 it would exceed the integer range, be read as a
    // floating-point value and miss the row.
    const uint64_t high = 0x8000000000000005ull;
    ASSERT_TRUE(testing::InsertTask(m_db.set, static_cast<int64_t>(high)));
    CStorageStatement remove(StatementId::kDeleteTaskBaseList);
    const uint64_t ids[] = {high, 2};
    ASSERT_TRUE(remove.SetTextParam(1, CSqlFragment().AppendIdList(ids)));
    ASSERT_TRUE(m_db.set.Execute(&remove));
    EXPECT_EQ(remove.GetChangedRows(), 2);
    EXPECT_EQ(QueryRows(m_db.db(), "SELECT TaskId FROM TaskBase ORDER BY TaskId"), "1;3");
}

TEST_F(StatementBehaviourTest, RedownloadResetClearsProgress) {
    // All three rows get progress, so rows 1 and 3 show that the reset stays within its list.
    ASSERT_TRUE(testing::Exec(m_db.db(),
                              "UPDATE TaskBase SET BlockInfo=x'01', "
                              "OptionalChannelDataSize=x'02', UserRead=1"));
    CStorageStatement reset(StatementId::kResetTaskBaseList);
    const uint64_t ids[] = {2};
    reset.SetTextParam(1, CSqlFragment().AppendIdList(ids));
    ASSERT_TRUE(m_db.set.Execute(&reset));
    EXPECT_EQ(QueryRows(m_db.db(),
                        "SELECT TaskId,Status,BlockInfo IS NULL,"
                        "OptionalChannelDataSize IS NULL,UserRead FROM TaskBase"),
              "1|7|0|0|1;2|1|1|1|0;3|7|0|0|1");
}

TEST_F(StatementBehaviourTest, ViewInsertWritesVisibleThroughTheMacro) {
    // None of the four bound values is 1, so the Visible read back must come from the statement
    // itself.
    CStorageStatement insert(StatementId::kInsertCategoryView);
    insert.SetInt32Param(0, 4);
    insert.SetInt32Param(1, 0);
    insert.SetInt32Param(2, -1);
    insert.SetInt64Param(3, -1);
    ASSERT_TRUE(m_db.set.Execute(&insert));
    EXPECT_EQ(QueryRows(m_db.db(), "SELECT CategoryViewId,Visible FROM CategoryView"), "4|1");
}

TEST_F(StatementBehaviourTest, UrlLookupIgnoresLetterCase) {
    ASSERT_TRUE(testing::Exec(m_db.db(), "INSERT INTO P2spTask(TaskId) VALUES(1),(2)"));
    ASSERT_TRUE(testing::InsertTask(m_db.set, 9, u"HTTP://Example/File"));
    ASSERT_TRUE(testing::Exec(m_db.db(), "INSERT INTO P2spTask(TaskId) VALUES(9)"));
    CStorageStatement lookup(StatementId::kLookupP2spByUrl);
    lookup.SetInt32Param(0, 1);
    lookup.SetInt32Param(1, 0);
    lookup.SetInt32Param(2, 0);
    lookup.SetTextValueFromString(3, u"http://example/file");
    ASSERT_TRUE(m_db.set.Execute(&lookup));
    ASSERT_EQ(lookup.GetRowCount(), 1u);
    int64_t id = 0;
    EXPECT_TRUE(lookup.GetRow(0).GetInt64(0, &id));
    EXPECT_EQ(id, 9);
    std::u16string_view url;
    // Column 16 returns the URL in its stored spelling: letter case is ignored for the comparison
    // only.
    EXPECT_TRUE(lookup.GetRow(0).GetText(16, &url));
    EXPECT_EQ(url, u"HTTP://Example/File");
}

TEST_F(StatementBehaviourTest, TwoTableUpdateSetsBothColumns) {
    ASSERT_TRUE(testing::Exec(m_db.db(), "INSERT INTO P2spTask(TaskId) VALUES(2)"));
    CStorageStatement update(StatementId::kUpdateResourceQueryCidAndSize);
    const uint8_t cid[] = {0xAB};
    update.SetBlobValue(0, cid, 1);
    update.SetInt64Param(1, 77);
    update.SetInt64Param(2, 2);
    ASSERT_TRUE(m_db.set.Execute(&update));
    // One row in TaskBase and one in P2spTask: the count adds up the changes of both updates.
    EXPECT_EQ(update.GetChangedRows(), 2);
    EXPECT_EQ(QueryRows(m_db.db(), "SELECT hex(ResourceQueryCid) FROM TaskBase WHERE TaskId=2"),
              "AB");
    EXPECT_EQ(QueryInt(m_db.db(), "SELECT ResourceQuerySize FROM P2spTask WHERE TaskId=2"), 77);
    // Without the P2spTask table the second half fails and the first is undone.
    ASSERT_TRUE(testing::Exec(m_db.db(), "ALTER TABLE P2spTask RENAME TO Elsewhere"));
    // Only ?1 and ?2 get new values; ?3 still holds task 2 from the first run.
    update.SetInt64Param(1, 78);
    const uint8_t other[] = {0xCD};
    update.SetBlobValue(0, other, 1);
    EXPECT_FALSE(m_db.set.Execute(&update));
    EXPECT_EQ(QueryRows(m_db.db(), "SELECT hex(ResourceQueryCid) FROM TaskBase WHERE TaskId=2"),
              "AB");
    // Autocommit is on only while no transaction is open, so the failed run has ended its own.
    EXPECT_TRUE(sqlite3_get_autocommit(m_db.db()));
}

TEST_F(StatementBehaviourTest, KeywordStaysABoundPatternWithItsWildcards) {
    ASSERT_TRUE(testing::InsertTask(m_db.set, 10, u"u", u"report_2024.pdf", 3));
    ASSERT_TRUE(testing::InsertTask(m_db.set, 11, u"u", u"it's $:BtFile$; DROP TABLE TaskBase", 3));
    struct Case {
        const char16_t* pattern;
        const char* ids;
    } cases[] = {
        {u"%rep_rt%", "10"},                // "_" matches one character
        {u"%it's $:BtFile$; DROP%", "11"},  // quote and marker are plain data
        {u"%$TS_Seeding$%", ""},
        {u"%", "10;11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::ToUtf8(c.pattern));
        CStorageStatement search(StatementId::kSearchByName);
        search.SetInt32Param(0, 0);
        search.SetInt32Param(1, 3);
        // Bound as ?3, the pattern is not part of the SQL text, so its quote cannot end a literal
        // and its markers are not expanded. LIKE still reads its wildcards: in %rep_rt% the
        // underscore stands for the o of report.
        search.SetTextValueFromString(2, c.pattern);
        search.SetTextParam(1, CSqlFragment(u"1"));
        ASSERT_TRUE(m_db.set.Execute(&search));
        std::string ids;
        for (size_t i = 0; i < search.GetRowCount(); ++i) {
            int64_t id = 0;
            search.GetRow(i).GetInt64(0, &id);
            ids += (i ? ";" : "") + std::to_string(id);
        }
        EXPECT_EQ(ids, c.ids);
    }
    // The fixture's three rows and the two added here are still there, so the DROP TABLE inside
    // the second name was not executed.
    EXPECT_EQ(QueryInt(m_db.db(), "SELECT COUNT(*) FROM TaskBase"), 5);
}

}  // namespace
}  // namespace ZkTorvane
