/*
 * Checks the column lookup against real statement templates, then sends cookies and headers
 * through a test database and reads them back. The second test seals one value of each kind,
 * writes four P2spTask rows with raw SQLite calls so that it controls the stored type, and loads
 * them with the task-load statement. The lookup gives the column indexes for the readers, and a
 * sealer with another key is tried last on the same rows.
 */
#include "storage/secret/SecretColumns.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "storage/StorageTestSupport.h"
#include "storage/task/TaskLoadStatement.h"

namespace ZkTorvane {
namespace {

TEST(SecretColumnsTest, FindsTheSealedColumnsOfTheLoadStatements) {
    const int cookie = FindResultColumn(StatementId::kLoadP2spDetail, u"Cookie");
    EXPECT_GT(cookie, 0);
    EXPECT_EQ(FindResultColumn(StatementId::kLoadP2spDetailList, u"Cookie"), cookie)
        << "the list form selects the same";
    EXPECT_GT(FindResultColumn(StatementId::kLoadP2spDetail, u"HttpRequestHeader"), cookie);
    EXPECT_GT(FindResultColumn(StatementId::kLoadP2spDetail, u"Proxy"), 0);
    EXPECT_EQ(FindResultColumn(StatementId::kSelectTaskList, u"TaskId"), 0);
    EXPECT_EQ(FindResultColumn(StatementId::kSelectTaskList, u"Cookie"), -1);
    // No template has this id, so the search reaches the kNone entry with no SQL text and answers
    // -1.
    EXPECT_EQ(FindResultColumn(StatementId{999}, u"Cookie"), -1);
}

TEST(SecretColumnsTest, OpensSealedValuesAndLoadsClearOnes) {
    testing::TestDatabase db;
    ASSERT_TRUE(db.OpenVerified());
    CSecretSealer& sealer = db.set.GetSealer();
    std::u16string sealedCookie;
    ASSERT_EQ(sealer.SealText(u"sid=secret", &sealedCookie), S_OK);
    const std::vector<uint8_t> header = {'X', '-', 'A', ':', ' ', 'b'};
    std::vector<uint8_t> sealedHeader;
    ASSERT_EQ(sealer.SealBlob(header, &sealedHeader), S_OK);
    // The ids run on from 100 because the expected results are indexed by id - 100.
    for (int64_t id : {100, 101, 102, 103}) ASSERT_TRUE(testing::InsertTask(db.set, id));

    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.db(),
                                 "INSERT INTO P2spTask(TaskId, Cookie, HttpRequestHeader) "
                                 "VALUES (?1, ?2, ?3)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    // Each value bound as the type it names, whatever the column's seal writes.
    enum Kind { kText, kBlob, kNull };
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the temporaries given to
    // row may end with it.
    const auto bind = [&](int index, Kind kind, const void* bytes, size_t count) {
        if (kind == kText)
            sqlite3_bind_text16(insert, index, bytes, int(count), SQLITE_TRANSIENT);
        else if (kind == kBlob)
            sqlite3_bind_blob(insert, index, bytes, int(count), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(insert, index);
    };
    const auto row = [&](int64_t id, Kind cookieKind, const std::u16string& cookie, Kind headerKind,
                         const std::vector<uint8_t>& blob) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset. Before
        // the first row this has no effect.
        sqlite3_reset(insert);
        sqlite3_bind_int64(insert, 1, id);
        // The count is in bytes, two per UTF-16 unit, with no terminator included.
        bind(2, cookieKind, cookie.data(), cookie.size() * 2);
        bind(3, headerKind, blob.data(), blob.size());
        return sqlite3_step(insert) == SQLITE_DONE;
    };
    const std::u16string clearCookie = u"plain=1";
    ASSERT_TRUE(row(100, kText, sealedCookie, kBlob, sealedHeader));
    ASSERT_TRUE(row(101, kText, clearCookie, kBlob, header));
    // The wrong type for the seal: the cookie's text as a blob, the header's bytes as text.
    ASSERT_TRUE(row(102, kBlob, sealedCookie, kNull, {}));
    ASSERT_TRUE(row(103, kNull, {}, kText, sealedHeader));
    sqlite3_finalize(insert);

    CTaskLoadStatement statement(kP2spTableGroup, kDetailColumns);
    const uint64_t ids[] = {100, 101, 102, 103};
    statement.SetTaskIds(ids);
    ASSERT_TRUE(db.set.Execute(&statement));
    ASSERT_EQ(statement.GetRowCount(), 4u);
    const int cookie = FindResultColumn(statement.GetId(), u"Cookie");
    const int request = FindResultColumn(statement.GetId(), u"HttpRequestHeader");
    // Each entry pairs the cookie's result with the header's. Task 102 has its cookie refused as a
    // blob and its header NULL; task 103 is the reverse, a NULL cookie and a header refused as
    // text.
    struct Case {
        HRESULT textResult;
        std::u16string text;
        HRESULT blobResult;
        std::vector<uint8_t> bytes;
    } expected[] = {
        {S_OK, u"sid=secret", S_OK, header},
        {S_OK, u"plain=1", S_OK, header},
        {kSecretUnavailable, u"", S_FALSE, {}},
        {S_FALSE, u"", kSecretUnavailable, {}},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        int64_t id = 0;
        ASSERT_TRUE(statement.GetRow(i).GetInt64(0, &id));
        // Chosen by the id read from the row, so the test does not depend on the order in which
        // the rows come back.
        const Case& c = expected[id - 100];
        // The old text here, and the old byte below, show that the output is cleared even when the
        // result is S_FALSE or kSecretUnavailable.
        std::u16string text = u"old";
        EXPECT_EQ(ReadSecretText(sealer, statement.GetRow(i), cookie, &text), c.textResult);
        EXPECT_EQ(text, c.text);
        std::vector<uint8_t> bytes = {1};
        EXPECT_EQ(ReadSecretBlob(sealer, statement.GetRow(i), request, &bytes), c.blobResult);
        EXPECT_EQ(bytes, c.bytes);
    }

    CSecretSealer otherKey;
    const uint8_t key[CSecretSealer::kKeySize] = {9};
    ASSERT_TRUE(otherKey.SetKey(key));
    std::u16string text;
    for (size_t i = 0; i < 4; ++i) {
        int64_t id = 0;
        ASSERT_TRUE(statement.GetRow(i).GetInt64(0, &id));
        // Only task 100 holds a sealed cookie stored as text, the one value here that a different
        // key must fail to open.
        if (id == 100) {
            EXPECT_EQ(ReadSecretText(otherKey, statement.GetRow(i), cookie, &text),
                      kSecretUnavailable);
        }
    }
}

}  // namespace
}  // namespace ZkTorvane
