/*
 * Checks the text encoding of new and existing files, and the threading mode of a connection.
 */
#include "storage/SqliteDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "storage/StorageTestSupport.h"

namespace ZkTorvane {
namespace {

TEST(SqliteDatabaseTest, NewFileStoresUtf16AndTheConnectionHasNoPerCallMutex) {
    zk::testing::TempDir dir;
    CSqliteDatabase db;
    ASSERT_TRUE(db.Open(dir.File(u"TaskDb.dat")));
    // SQLite fixes a file's encoding when its first content is created, so a table comes before
    // the query.
    ASSERT_TRUE(db.Exec(u"CREATE TABLE T(V)"));
    EXPECT_EQ(testing::QueryRows(db.GetHandle(), "PRAGMA encoding"), "UTF-16le");
    // A null mutex means SQLite does not serialize calls on this connection.
    EXPECT_EQ(sqlite3_db_mutex(db.GetHandle()), nullptr);
    db.Close();
    // An existing file keeps its encoding.
    sqlite3* utf8 = testing::OpenRaw(dir.File(u"Other.dat"));
    ASSERT_TRUE(testing::Exec(utf8, "CREATE TABLE T(V)"));
    sqlite3_close(utf8);
    ASSERT_TRUE(db.Open(dir.File(u"Other.dat")));
    EXPECT_EQ(testing::QueryRows(db.GetHandle(), "PRAGMA encoding"), "UTF-8");
    db.Close();
}

}  // namespace
}  // namespace ZkTorvane
