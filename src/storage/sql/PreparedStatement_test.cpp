/*
 * Exercises the bind, step and read calls against in-memory SQLite databases and checks the bytes
 * stored, the result codes and the cursor's position. Fixture tests share one connection and the
 * table T, made anew for each test, while the savepoint test opens a connection of its own. Stored
 * values are mostly examined through SQL functions such as hex and typeof, so that GetText, which
 * strips the terminator, cannot mask a wrong stored form.
 */
#include "storage/sql/PreparedStatement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "storage/StorageTestSupport.h"
#include "storage/sql/SqliteDatabase.h"

namespace ZkTorvane {
namespace {

class PreparedStatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // UTF-16 storage, as sqlite3_open16 makes "TaskDb.dat".
        ASSERT_EQ(sqlite3_open16(u":memory:", &m_db), SQLITE_OK);
        // V has no declared type and so no affinity: a value keeps the storage class it was bound
        // with, which the typeof checks rely on. Id as primary key makes a repeated insert fail.
        ASSERT_TRUE(testing::Exec(m_db, "CREATE TABLE T(Id INTEGER PRIMARY KEY, V)"));
    }
    // The test body's statements are locals, finalised before this runs; sqlite3_close would
    // answer SQLITE_BUSY with one still open.
    void TearDown() override { sqlite3_close(m_db); }

    // Inserts one row with ?2 bound by `bind`; answers the stored value's bytes in hex.
    template <class Bind>
    std::string StoreText(int id, Bind bind) {
        CPreparedStatement insert;
        EXPECT_TRUE(insert.Prepare(m_db, u"INSERT INTO T VALUES(?1, ?2)"));
        EXPECT_TRUE(insert.BindInt32(1, id));
        EXPECT_TRUE(bind(insert));
        EXPECT_TRUE(insert.ExecuteNonQuery());
        // The cast exposes the text's bytes in the database encoding, four hex digits per UTF-16
        // unit, including a trailing NUL that length(V) would not count.
        return testing::QueryRows(
            m_db, "SELECT hex(CAST(V AS BLOB)) FROM T WHERE Id=" + std::to_string(id));
    }

    sqlite3* m_db = nullptr;
};

TEST_F(PreparedStatementTest, TextFormsStoreWhatTheyPromise) {
    // "abc" with its length stores a fourth unit, 0, built from exactly three characters.
    const char16_t longer[] = u"abcdef";
    const std::string withNul = "6100620063000000";  // UTF-16LE "abc" and a 0 unit
    EXPECT_EQ(StoreText(1, [&](CPreparedStatement& s) { return s.BindText(2, longer, 3); }),
              withNul);
    EXPECT_EQ(
        StoreText(2, [](CPreparedStatement& s) { return s.BindText(2, std::u16string(u"abc")); }),
        withNul);
    // Measured and exact forms store no terminator.
    EXPECT_EQ(StoreText(3, [](CPreparedStatement& s) { return s.BindText(2, u"abc", -1); }),
              "610062006300");
    EXPECT_EQ(StoreText(4, [](CPreparedStatement& s) { return s.BindExactText(2, u"abc"); }),
              "610062006300");
    // Length 0 wins over the non-null pointer, and no lone NUL is stored: that would read "0000".
    EXPECT_EQ(StoreText(5, [](CPreparedStatement& s) { return s.BindText(2, u"abc", 0); }), "");
    // NULL also gives an empty hex string, so the type has to be checked separately.
    EXPECT_EQ(testing::QueryInt(m_db, "SELECT typeof(V)='text' FROM T WHERE Id=5"), 1);

    // Reading back drops the stored terminator; comparing in the same form matches.
    CQueryCursor cursor;
    // The comparison covers every byte: the operand bound below has 8 bytes, so the 6-byte values
    // of rows 3 and 4 differ from it.
    ASSERT_TRUE(cursor.Prepare(m_db, u"SELECT V FROM T WHERE V=?1 ORDER BY Id"));
    ASSERT_TRUE(cursor.BindText(1, u"abc", 3));
    ASSERT_TRUE(cursor.Step());
    std::u16string_view text;
    ASSERT_TRUE(cursor.GetText(0, &text));
    EXPECT_EQ(text, u"abc");
    // Next is true on a row and at the end alike; only IsDone tells them apart.
    ASSERT_TRUE(cursor.Next());
    ASSERT_FALSE(cursor.IsDone());  // row 2, same stored form
    ASSERT_TRUE(cursor.Next());
    EXPECT_TRUE(cursor.IsDone());  // rows 3 and 4 hold the other form
}

TEST_F(PreparedStatementTest, NullColumnLeavesValueAndBadIndexIsRefused) {
    ASSERT_TRUE(testing::Exec(m_db, "INSERT INTO T VALUES(1, NULL)"));
    CQueryCursor cursor;
    // Open has already stepped onto the first row, so the columns can be read at once.
    ASSERT_TRUE(cursor.Open(m_db, u"SELECT V FROM T"));
    // A marker: SQLite's own conversion of NULL would have written 0 here.
    int64_t value = 42;
    EXPECT_EQ(cursor.GetColumnType(0), SQLITE_NULL);
    EXPECT_FALSE(cursor.GetInt64(0, &value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(cursor.GetColumnType(1), -1);
    EXPECT_FALSE(cursor.GetInt64(1, &value));
    EXPECT_EQ(cursor.GetColumnName(1), nullptr);
}

TEST_F(PreparedStatementTest, FailedStepResetsForReuse) {
    CPreparedStatement insert;
    ASSERT_TRUE(insert.Prepare(m_db, u"INSERT INTO T VALUES(?1, 0)"));
    ASSERT_TRUE(insert.BindInt32(1, 1));
    ASSERT_TRUE(insert.ExecuteNonQuery());
    // A reset keeps the bindings, so this run inserts Id 1 again.
    EXPECT_FALSE(insert.ExecuteNonQuery());  // the same key again
    // The low byte is the primary code: an extended 1555 (6 * 256 + 19) reduces to 19,
    // SQLITE_CONSTRAINT.
    EXPECT_EQ(insert.GetLastResult() & 0xFF, SQLITE_CONSTRAINT);
    // SQLite refuses to bind on a statement that is still running, so success here shows that the
    // failed step was reset.
    ASSERT_TRUE(insert.BindInt32(1, 2));
    int changed = 0;
    EXPECT_TRUE(insert.ExecuteNonQuery(&changed));
    EXPECT_EQ(changed, 1);
}

TEST_F(PreparedStatementTest, BlobFormsAndUnpreparedStatement) {
    CPreparedStatement insert;
    EXPECT_FALSE(insert.BindInt32(1, 1));  // nothing prepared
    EXPECT_FALSE(insert.Prepare(nullptr, u"SELECT 1"));
    EXPECT_EQ(insert.GetLastResult(), 0);
    ASSERT_TRUE(insert.Prepare(m_db, u"INSERT INTO T VALUES(?1, ?2)"));
    const uint8_t bytes[] = {1, 2};
    // The pointer, not the count, chooses between an empty blob and NULL; length(NULL) is itself
    // NULL, printed as "~".
    struct Case {
        int id;
        const void* bytes;
        size_t count;
        const char* stored;
    } cases[] = {{1, bytes, 2, "blob|2"}, {2, bytes, 0, "blob|0"}, {3, nullptr, 0, "null|~"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(insert.BindInt32(1, c.id));
        ASSERT_TRUE(insert.BindBlob(2, c.bytes, c.count));
        ASSERT_TRUE(insert.ExecuteNonQuery());
        EXPECT_EQ(testing::QueryRows(
                      m_db, "SELECT typeof(V), length(V) FROM T WHERE Id=" + std::to_string(c.id)),
                  c.stored);
    }
}

TEST(SqliteDatabaseTest, RollbackUndoesAndReleasesTheSavepoint) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &handle), SQLITE_OK);
    CSqliteDatabase db(handle);
    ASSERT_TRUE(db.Exec(u"CREATE TABLE T(V)"));
    ASSERT_TRUE(db.BeginSavepoint(7));
    int changed = 0;
    ASSERT_TRUE(db.Exec(u"INSERT INTO T VALUES(1)", &changed));
    EXPECT_EQ(changed, 1);
    ASSERT_TRUE(db.RollbackSavepoint(7));
    EXPECT_EQ(testing::QueryInt(handle, "SELECT COUNT(*) FROM T"), 0);
    EXPECT_FALSE(db.ReleaseSavepoint(7));  // already released by the rollback
    // A savepoint opened outside a transaction starts one, and ROLLBACK TO alone would leave it
    // open; autocommit returns only with the release.
    EXPECT_TRUE(sqlite3_get_autocommit(handle));
    db.Close();
    EXPECT_EQ(db.GetHandle(), nullptr);
    EXPECT_FALSE(db.Exec(u"SELECT 1"));
    EXPECT_EQ(db.GetLastResult(), 0);
}

TEST_F(PreparedStatementTest, LengthsPastSqlitesLimitAreRefusedNotCut) {
    CPreparedStatement insert;
    ASSERT_TRUE(insert.Prepare(m_db, u"INSERT INTO T VALUES(1, ?1)"));
    // The lengths lie about a short buffer: SQLite refuses them before it reads a
    // byte, where an int would have wrapped them to 4 bytes and stored those.
    const char16_t text[] = u"abcd";
    // 4294967300, whose low 32 bits are 4.
    const size_t wrapsToFour = (size_t{1} << 32) + 4;
    EXPECT_FALSE(insert.BindBlob(1, text, wrapsToFour));
    EXPECT_EQ(insert.GetLastResult(), SQLITE_TOOBIG);
    // Half as many characters, 2147483650, at two bytes each come to the same byte count.
    EXPECT_FALSE(insert.BindExactText(1, std::u16string_view(text, wrapsToFour / 2)));
    EXPECT_EQ(insert.GetLastResult(), SQLITE_TOOBIG);
}

}  // namespace
}  // namespace ZkTorvane
