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
    for (int64_t id : {100, 101, 102}) ASSERT_TRUE(testing::InsertTask(db.set, id));

    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.db(),
                                 "INSERT INTO P2spTask(TaskId, Cookie, HttpRequestHeader) "
                                 "VALUES (?1, ?2, ?3)",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    const auto row = [&](int64_t id, const std::u16string* cookie,
                         const std::vector<uint8_t>* blob) {
        sqlite3_reset(insert);
        sqlite3_bind_int64(insert, 1, id);
        if (cookie)
            sqlite3_bind_text16(insert, 2, cookie->data(), int(cookie->size() * 2),
                                SQLITE_TRANSIENT);
        else
            sqlite3_bind_blob(insert, 2, "ab", 2, SQLITE_STATIC);  // a value of the wrong type
        if (blob)
            sqlite3_bind_blob(insert, 3, blob->data(), int(blob->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(insert, 3);
        return sqlite3_step(insert) == SQLITE_DONE;
    };
    const std::u16string clearCookie = u"plain=1";
    ASSERT_TRUE(row(100, &sealedCookie, &sealedHeader));
    ASSERT_TRUE(row(101, &clearCookie, &header));
    ASSERT_TRUE(row(102, nullptr, nullptr));
    sqlite3_finalize(insert);

    CTaskLoadStatement statement(kP2spTableGroup, kDetailColumns);
    const uint64_t ids[] = {100, 101, 102};
    statement.SetTaskIds(ids);
    ASSERT_TRUE(db.set.Execute(&statement));
    ASSERT_EQ(statement.GetRowCount(), 3u);
    const int cookie = FindResultColumn(statement.GetId(), u"Cookie");
    const int request = FindResultColumn(statement.GetId(), u"HttpRequestHeader");
    struct Case {
        HRESULT textResult;
        std::u16string text;
        HRESULT blobResult;
        std::vector<uint8_t> bytes;
    } expected[] = {
        {S_OK, u"sid=secret", S_OK, header},
        {S_OK, u"plain=1", S_OK, header},
        {S_FALSE, u"", S_FALSE, {}},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        int64_t id = 0;
        ASSERT_TRUE(statement.GetRow(i).GetInt64(0, &id));
        const Case& c = expected[id - 100];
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
    for (size_t i = 0; i < 3; ++i) {
        int64_t id = 0;
        ASSERT_TRUE(statement.GetRow(i).GetInt64(0, &id));
        if (id == 100) {
            EXPECT_EQ(ReadSecretText(otherKey, statement.GetRow(i), cookie, &text),
                      kSecretUnavailable);
        }
    }
}

}  // namespace
}  // namespace ZkTorvane
