#include "storage/sql/SecretCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/crypto/SecretSealer.h"
#include "platform/file/File.h"
#include "storage/StorageTestSupport.h"

namespace ZkTorvane {
namespace {

class SecretCheckTest : public ::testing::Test {
protected:
    std::u16string KeyPath() const { return m_db.dir.File(u"TaskDb.key"); }
    std::u16string JournalPath() const { return m_db.dir.File(u"TaskDb.dat-journal"); }
    bool KeyExists() const { return os::FileExists(KeyPath()); }

    // Writes the cookie of task 1 through the set, sealed as every update seals it.
    bool WriteCookie(const std::u16string& cookie) {
        CStorageStatement update(StatementId::kUpdateP2spTaskCookie);
        update.SetTextValueFromString(0, cookie);
        update.SetInt64Param(1, 1);
        update.MarkSecret(0);
        return m_db.set.Execute(&update);
    }
    std::string Rows(const std::string& sql) { return testing::QueryRows(m_db.db(), sql); }

    testing::TestDatabase m_db;
};

// A file holding no sealed value gets its key and its check with the first
// sealed value, and not before.
TEST_F(SecretCheckTest, TheFirstSealedValueMakesTheKeyAndStoresTheCheck) {
    ASSERT_TRUE(m_db.OpenVerified());
    EXPECT_EQ(m_db.set.GetKeyResult(), S_FALSE);
    ASSERT_TRUE(testing::InsertTask(m_db.set, 1));
    ASSERT_TRUE(testing::Exec(m_db.db(), "INSERT INTO P2spTask(TaskId) VALUES(1)"));
    ASSERT_TRUE(WriteCookie(u""));
    EXPECT_FALSE(KeyExists());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Configuration"), "0");

    ASSERT_TRUE(WriteCookie(u"SID=1"));
    EXPECT_TRUE(KeyExists());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Configuration WHERE KeyName LIKE 'SecretCheck%'"), "1");
    ASSERT_TRUE(WriteCookie(u"SID=2"));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Configuration"), "1");
    m_db.set.Close();
    ASSERT_TRUE(m_db.OpenVerified());
    EXPECT_EQ(m_db.set.GetKeyResult(), S_OK);
}

// The leave to make a key file holds only while the file holds no sealed value:
// one stored meanwhile by another writer keeps it from being made.
TEST_F(SecretCheckTest, NoKeyFileIsMadeOnceAnotherWriterStoredSealedValues) {
    ASSERT_TRUE(m_db.OpenVerified());
    ASSERT_EQ(m_db.set.GetKeyResult(), S_FALSE);
    ASSERT_TRUE(testing::InsertTask(m_db.set, 1));
    ASSERT_TRUE(testing::Exec(m_db.db(), "INSERT INTO P2spTask(TaskId) VALUES(1)"));
    sqlite3* other = testing::OpenRaw(m_db.path);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(testing::Exec(other, "UPDATE P2spTask SET Cookie = char(127) || 'ZKS1:AAAA'"));
    sqlite3_close(other);
    EXPECT_FALSE(WriteCookie(u"SID=1"));
    EXPECT_FALSE(KeyExists());
}

// The same holds for a sealed value written past the sealer on the set's own
// connection, which moves no data version.
TEST_F(SecretCheckTest, NoKeyFileIsMadeOnceTheSetsOwnConnectionStoredSealedValues) {
    ASSERT_TRUE(m_db.OpenVerified());
    ASSERT_EQ(m_db.set.GetKeyResult(), S_FALSE);
    ASSERT_TRUE(testing::InsertTask(m_db.set, 1));
    ASSERT_TRUE(testing::Exec(m_db.db(),
                              "INSERT INTO P2spTask(TaskId, Cookie) VALUES(1, char(127) || "
                              "'ZKS1:AAAA')"));
    EXPECT_FALSE(WriteCookie(u"SID=1"));
    EXPECT_FALSE(KeyExists());
}

// A transaction rolled back takes the check it stored with it; the next sealed
// value stores it again.
TEST_F(SecretCheckTest, ACheckTakenAwayByARollbackIsStoredAgain) {
    ASSERT_TRUE(m_db.OpenVerified());
    ASSERT_TRUE(testing::InsertTask(m_db.set, 1));
    ASSERT_TRUE(testing::Exec(m_db.db(), "INSERT INTO P2spTask(TaskId) VALUES(1)"));
    const uint32_t transaction = m_db.set.AllocateSavepointId();
    ASSERT_TRUE(m_db.set.BeginTransaction(transaction));
    ASSERT_TRUE(WriteCookie(u"SID=1"));
    ASSERT_EQ(m_db.set.RollbackTransaction(transaction), S_OK);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Configuration"), "0");
    ASSERT_TRUE(WriteCookie(u"SID=2"));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Configuration WHERE KeyName LIKE 'SecretCheck%'"), "1");
}

// A file whose sealed values the key at hand does not open is refused, left
// byte for byte as it was, and gets no key file; the right key opens it.
TEST_F(SecretCheckTest, AFileUnderAnotherKeyOrWithoutItsKeyIsRefusedAndLeftAsItWas) {
    ASSERT_TRUE(m_db.OpenVerified());
    ASSERT_TRUE(testing::InsertTask(m_db.set, 1));
    ASSERT_TRUE(testing::Exec(m_db.db(), "INSERT INTO P2spTask(TaskId) VALUES(1)"));
    ASSERT_TRUE(WriteCookie(u"SID=secret"));
    m_db.set.Close();
    const std::vector<char> file = testing::ReadFileBytes(m_db.path);
    const std::vector<char> key = testing::ReadFileBytes(KeyPath());
    const std::vector<uint8_t> otherKey(CSecretSealer::kKeySize, 0x5A);

    const auto dropCheck = [&] {
        sqlite3* db = testing::OpenRaw(m_db.path);
        testing::Exec(db, "DELETE FROM Configuration");
        sqlite3_close(db);
    };
    struct Case {
        const char* name;
        std::function<void()> before;  // what happened to the files since
        bool hostKey;                  // the host gives otherKey
        HRESULT keyResult;
        const char* keyFileAfter;  // "none", "same" (as it was left), "ours"
    } cases[] = {
        {"the right key", [] {}, false, S_OK, "ours"},
        {"another key file",
         [&] { testing::WriteFileBytes(KeyPath(), std::vector<char>(32, 'k')); }, false,
         kSecretKeyRefused, "same"},
        {"empty key file", [&] { testing::WriteFileBytes(KeyPath(), {}); }, false,
         kSecretKeyRefused, "same"},
        {"5-byte key file",
         [&] {
             testing::WriteFileBytes(KeyPath(), {1, 2, 3, 4, 5});
         },
         false, kSecretKeyRefused, "same"},
        {"the host's other key", [] {}, true, kSecretKeyRefused, "ours"},
        // A file written before checks were kept: its sealed values decide.
        {"no check, the right key", dropCheck, false, S_OK, "ours"},
        // Last: the key file restored after a deletion is not closed to others.
        {"key file deleted", [&] { os::DeleteFile(KeyPath()); }, false, kSecretKeyRefused, "none"},
        {"no check, key file deleted",
         [&] {
             dropCheck();
             os::DeleteFile(KeyPath());
         },
         false, kSecretKeyRefused, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WriteFileBytes(m_db.path, file);
        testing::WriteFileBytes(KeyPath(), key);
        c.before();
        (void)os::DeleteFile(JournalPath());
        const std::vector<char> fileBefore = testing::ReadFileBytes(m_db.path);
        const std::vector<char> keyBefore = testing::ReadFileBytes(KeyPath());
        ASSERT_TRUE(m_db.Open());
        if (c.hostKey) {
            ASSERT_TRUE(m_db.set.GetSealer().SetKey(otherKey));
        }
        m_db.set.Verify();
        const bool refused = c.keyResult == kSecretKeyRefused;
        EXPECT_EQ(m_db.set.GetState(),
                  refused ? CStatementSet::kVerifyFailed : CStatementSet::kVerified);
        EXPECT_EQ(m_db.set.IsSchemaFailed(), refused);
        EXPECT_EQ(m_db.set.GetKeyResult(), c.keyResult);
        // A refused file takes no sealed value either.
        EXPECT_EQ(WriteCookie(u"SID=new"), !refused);
        m_db.set.Close();
        const std::string after = c.keyFileAfter;
        EXPECT_EQ(KeyExists(), after != "none");
        if (after == "same") {
            EXPECT_EQ(testing::ReadFileBytes(KeyPath()), keyBefore);
        }
        if (after == "ours") {
            EXPECT_EQ(testing::ReadFileBytes(KeyPath()), key);
        }
        if (refused) {
            EXPECT_EQ(testing::ReadFileBytes(m_db.path), fileBefore);
            EXPECT_FALSE(os::FileExists(JournalPath()));
        }
    }
}

// In a file without its check, a sealed category password alone is enough to
// refuse a key that does not open it.
TEST_F(SecretCheckTest, ASealedCategoryPasswordAloneDecidesAFileWithoutItsCheck) {
    ASSERT_TRUE(m_db.OpenVerified());
    ASSERT_TRUE(testing::Exec(m_db.db(), "INSERT INTO Category(CategoryId) VALUES(1)"));
    CStorageStatement update(StatementId::kUpdateCategoryPassword);
    update.SetTextValueFromString(0, u"secret");
    update.SetInt32Param(1, 1);
    update.MarkSecret(0);
    ASSERT_TRUE(m_db.set.Execute(&update));
    ASSERT_TRUE(testing::Exec(m_db.db(), "DELETE FROM Configuration"));
    m_db.set.Close();
    ASSERT_TRUE(os::DeleteFile(KeyPath()));
    ASSERT_TRUE(m_db.Open());
    m_db.set.Verify();
    EXPECT_EQ(m_db.set.GetKeyResult(), kSecretKeyRefused);
    EXPECT_FALSE(WriteCookie(u"SID=new"));
    m_db.set.Close();
    EXPECT_FALSE(KeyExists());
}

// A key file that is not a key beside a file without sealed values is
// reported at open; the file still works, but no secret is stored with it and
// the key file is never replaced.
TEST_F(SecretCheckTest, AKeyFileThatIsNotAKeyIsReportedAndNeverReplaced) {
    testing::WriteFileBytes(KeyPath(), {});
    ASSERT_TRUE(m_db.OpenVerified());
    EXPECT_EQ(m_db.set.GetKeyResult(), kSecretUnavailable);
    ASSERT_TRUE(testing::InsertTask(m_db.set, 1));
    ASSERT_TRUE(testing::Exec(m_db.db(), "INSERT INTO P2spTask(TaskId) VALUES(1)"));
    EXPECT_TRUE(WriteCookie(u""));
    EXPECT_FALSE(WriteCookie(u"SID=1"));
    EXPECT_EQ(Rows("SELECT length(Cookie) FROM P2spTask"), "0");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Configuration"), "0");
    EXPECT_EQ(os::GetFileSize(KeyPath()), 0u);
}

}  // namespace
}  // namespace ZkTorvane
