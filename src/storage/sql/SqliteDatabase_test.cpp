/*
 * Opens real files in a temporary folder through CSqliteDatabase and checks what the connection
 * and the disk show afterwards: text encoding, mutex mode and which file name was used.
 */
#include "storage/sql/SqliteDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/base/LastError.h"
#include "platform/file/File.h"
#include "platform/text/Text.h"
#include "storage/StorageTestSupport.h"

namespace ZkTorvane {
namespace {

TEST(SqliteDatabaseTest, NewFileStoresUtf16AndTheConnectionHasNoPerCallMutex) {
    zk::testing::TempDir dir;
    CSqliteDatabase db;
    ASSERT_TRUE(db.Open(dir.File(u"TaskDb.dat")));
    // SQLite fixes a database's encoding when its first content is written, so the table comes
    // before the encoding is read.
    ASSERT_TRUE(db.Exec(u"CREATE TABLE T(V)"));
    // The suffix is the machine's byte order: this expects a little-endian host.
    EXPECT_EQ(testing::QueryRows(db.GetHandle(), "PRAGMA encoding"), "UTF-16le");
    // SQLite returns a null mutex for a connection that is not in serialized mode.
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

TEST(SqliteDatabaseTest, OpensByTheNativeNameAndRefusesAPathWithANul) {
    zk::testing::TempDir dir;
    CSqliteDatabase db;
    // A folder whose name is not UTF-8 (byte 0xFF) is reachable through its escaped form.
    const std::u16string folder = dir.File(os::FromNativePath("\xFF"));
    ASSERT_TRUE(os::CreateDirectory(folder));
    ASSERT_TRUE(db.Open(folder + u"/TaskDb.dat"));
    // SQLite may put off creating the file until it is first used; this write puts it on disk for
    // the check below.
    ASSERT_TRUE(db.Exec(u"CREATE TABLE T(V)"));
    db.Close();
    EXPECT_TRUE(os::FileExists(folder + u"/TaskDb.dat"));

    const std::u16string victim = dir.File(u"victim");
    // Read as a C string, this path would end at the NUL and name "victim", hence the check that
    // no such file appears.
    EXPECT_FALSE(db.Open(victim + std::u16string(1, u'\0') + u".dat"));
    EXPECT_EQ(os::GetLastError(), os::kErrorInvalidName);
    EXPECT_FALSE(os::FileExists(victim));
}

}  // namespace
}  // namespace ZkTorvane
