/*
 * Exercises the store against a test database, checking both sides of each write: the cache
 * through Get or a null statement, and the table through Stored. Statements built by the store go
 * through Save, which runs them in one storage command and pumps until it completes, so the cache
 * is up to date when Save returns. The fixture gives each test its own database, store and host; a
 * test calls Load itself, some after first changing the table directly.
 */
#include "storage/ConfigurationStore.h"

#include <gtest/gtest.h>

#include "storage/StorageCommand.h"
#include "storage/StorageTestSupport.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

using testing::QueryRows;

// Reports its result through a pointer, so the variable behind it must live until OnCompleted has
// run.
class SaveCommand final : public CStorageCommand {
public:
    explicit SaveCommand(HRESULT* pResult) : m_pResult(pResult) {}
    void OnCompleted(HRESULT result) override { *m_pResult = result; }

private:
    HRESULT* m_pResult;
};

class ConfigurationStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_db.Open());
        // The store and the host get the same statement set, so the load and the saved commands
        // work on one database.
        ASSERT_TRUE(m_store.Init(&m_db.set, StatementId::kSelectConfiguration,
                                 StatementId::kInsertConfiguration,
                                 StatementId::kUpdateConfiguration));
        m_host.SetStatementSet(&m_db.set);
        ASSERT_TRUE(m_host.Init());
    }
    // Runs the statements in one storage command on the serial worker.
    HRESULT Save(std::vector<std::unique_ptr<CStorageStatement>> statements) {
        // A marker for "not completed yet": the pump below waits for it to change, so it must
        // differ from any result a command reports.
        HRESULT result = 12345;
        auto* command = new SaveCommand(&result);
        for (auto& s : statements) command->AddStatement(std::move(s));
        // EXPECT rather than ASSERT, because the fatal form can only be used in a function
        // returning void.
        EXPECT_EQ(m_host.executor().Submit(command), S_OK);
        EXPECT_TRUE(zk::testing::PumpUntil([&] { return result != 12345; }));
        return result;
    }
    HRESULT Save(std::unique_ptr<CStorageStatement> statement) {
        std::vector<std::unique_ptr<CStorageStatement>> list;
        list.push_back(std::move(statement));
        return Save(std::move(list));
    }
    std::string Stored() {
        // SQLite's length() stops at the first NUL, so substr cuts the key there. ValueString is
        // read uncut and may show a trailing NUL.
        return QueryRows(m_db.db(),
                         "SELECT substr(KeyName, 1, length(KeyName)), ValueBigint, "
                         "ValueString FROM Configuration ORDER BY KeyName");
    }

    // Members are destroyed in reverse order: the host goes first, while the store and database
    // its commands use still exist.
    testing::TestDatabase m_db;
    CConfigurationStore m_store;
    zk::testing::CommandHost m_host;
};

TEST_F(ConfigurationStoreTest, WritesOnlyWhatChanged) {
    // A marker value, to show that a failed Get leaves the output alone.
    int64_t value = -7;
    EXPECT_FALSE(m_store.Get(u"MaxTaskId", &value));  // before Load
    // On a fresh file the load statement verifies the schema and runs again.
    ASSERT_TRUE(m_store.Load());
    EXPECT_FALSE(m_store.Load());  // only once
    EXPECT_FALSE(m_store.Get(u"MaxTaskId", &value));
    EXPECT_EQ(value, -7);

    auto insert = m_store.BuildSetStatement(u"MaxTaskId", 5, u"");
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->GetId(), StatementId::kInsertConfiguration);
    ASSERT_EQ(Save(std::move(insert)), S_OK);
    EXPECT_TRUE(m_store.Get(u"MaxTaskId", &value));
    EXPECT_EQ(value, 5);
    // Null because the save put exactly {5, ""} in the cache; with 6 the key is cached but the
    // value differs, so the update is built.
    EXPECT_EQ(m_store.BuildSetStatement(u"MaxTaskId", 5, u""), nullptr);
    auto update = m_store.BuildSetStatement(u"MaxTaskId", 6, u"");
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->GetId(), StatementId::kUpdateConfiguration);
    ASSERT_EQ(Save(std::move(update)), S_OK);
    EXPECT_EQ(Stored(), "MaxTaskId|6|");
}

TEST_F(ConfigurationStoreTest, AHighWaterMarkOnlyRises) {
    ASSERT_TRUE(m_store.Load());
    auto first = m_store.BuildRaiseStatement(u"MaxTaskId", 5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId(), StatementId::kInsertConfiguration);
    ASSERT_EQ(Save(std::move(first)), S_OK);
    // The cache holds 5, and a raise needs more than that: 5 and 4 build nothing, while 9 goes
    // through, as an update since the key is now cached.
    EXPECT_EQ(m_store.BuildRaiseStatement(u"MaxTaskId", 5), nullptr);
    EXPECT_EQ(m_store.BuildRaiseStatement(u"MaxTaskId", 4), nullptr);
    auto higher = m_store.BuildRaiseStatement(u"MaxTaskId", 9);
    ASSERT_NE(higher, nullptr);
    EXPECT_EQ(higher->GetId(), StatementId::kUpdateConfiguration);
    ASSERT_EQ(Save(std::move(higher)), S_OK);
    EXPECT_EQ(Stored(), "MaxTaskId|9|");
}

// Raises built before either has run (tasks committed in quick succession,
// out of order): the one that runs last must not lower what the first stored.
TEST_F(ConfigurationStoreTest, ARaiseBuiltBeforeAHigherOneRanDoesNotLowerIt) {
    ASSERT_TRUE(m_store.Load());
    // The first pass has no cached key, so both raises are inserts. The second starts with 6
    // cached, so both are updates; the base of 10 keeps 16 and 15 above that 6, or the builds
    // would return null.
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached);
        const int64_t base = cached ? 10 : 0;
        auto higher = m_store.BuildRaiseStatement(u"MaxTaskId", base + 6);
        auto lower = m_store.BuildRaiseStatement(u"MaxTaskId", base + 5);
        ASSERT_NE(higher, nullptr);
        ASSERT_NE(lower, nullptr);
        ASSERT_EQ(Save(std::move(higher)), S_OK);
        // The statement built for the lower value carries the higher one, taken from m_raised: 6
        // in the first pass, 16 in the second.
        ASSERT_EQ(Save(std::move(lower)), S_OK);
        EXPECT_EQ(Stored(), "MaxTaskId|" + std::to_string(base + 6) + "|");
        int64_t value = 0;
        EXPECT_TRUE(m_store.Get(u"MaxTaskId", &value));
        EXPECT_EQ(value, base + 6);
    }
}

TEST_F(ConfigurationStoreTest, NullStringIsCachedAsEmpty) {
    // This test writes before any load, so the schema has to be put in place first.
    m_db.set.Verify();
    CStorageStatement insert(StatementId::kInsertConfiguration);
    // These setters count parameters from 0 while the SQL counts from 1: index 0 is ?1, and index
    // 2 would be ?3.
    insert.SetTextValueFromString(0, u"MaxCategoryId");
    insert.SetInt64Param(1, 12);
    ASSERT_TRUE(m_db.set.Execute(&insert));  // ?3 never set: NULL
    ASSERT_TRUE(m_store.Load());
    int64_t value = 0;
    EXPECT_TRUE(m_store.Get(u"MaxCategoryId", &value));
    EXPECT_EQ(value, 12);
    // Null needs both the value and the string to match, so this is what shows that the NULL
    // became an empty string.
    EXPECT_EQ(m_store.BuildSetStatement(u"MaxCategoryId", 12, u""), nullptr);
}

TEST_F(ConfigurationStoreTest, RolledBackWriteIsBuiltAgain) {
    ASSERT_TRUE(m_store.Load());
    std::vector<std::unique_ptr<CStorageStatement>> list;
    list.push_back(m_store.BuildSetStatement(u"MaxTaskId", 9, u""));
    list.push_back(
        std::make_unique<CStorageStatement>(StatementId::kUnused52));  // an id with no statement
    // The second statement fails the whole command, so the insert before it is rolled back and the
    // store is not told of it.
    EXPECT_EQ(Save(std::move(list)), E_FAIL);
    int64_t value = 0;
    EXPECT_FALSE(m_store.Get(u"MaxTaskId", &value));  // the file never got it
    EXPECT_EQ(Stored(), "");
    auto again = m_store.BuildSetStatement(u"MaxTaskId", 9, u"");
    // The cache still lacks the key, so the same value is not taken for already stored.
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(Save(std::move(again)), S_OK);
    EXPECT_EQ(Stored(), "MaxTaskId|9|");
}

TEST_F(ConfigurationStoreTest, InsertOfARowTheCacheMissedStillLands) {
    ASSERT_TRUE(m_store.Load());
    // A row written after the load: the store still thinks the key is new.
    CStorageStatement other(StatementId::kInsertConfiguration);
    other.SetTextValueFromString(0, u"MaxCategoryViewId");
    other.SetInt64Param(1, 3);
    other.SetTextValueFromString(2, u"");
    ASSERT_TRUE(m_db.set.Execute(&other));
    // The cache has no such key, so this is an insert over the existing row with 3; the single row
    // with 4 afterwards shows that it replaced the value.
    ASSERT_EQ(Save(m_store.BuildSetStatement(u"MaxCategoryViewId", 4, u"x")), S_OK);
    // The length is given because the text ends in a NUL, which a plain literal would lose: 17 for
    // the key, then "|4|x" and the NUL make 22.
    EXPECT_EQ(Stored(), std::string("MaxCategoryViewId|4|x\0", 22));
}

TEST_F(ConfigurationStoreTest, TableWithoutItsKeyStillTakesWrites) {
    m_db.set.Verify();
    // The new table has no key or unique constraint, so SQLite itself would accept two rows of one
    // name. The one row expected after both saves shows that the second changed the first.
    ASSERT_TRUE(testing::Exec(m_db.db(),
                              "DROP TABLE Configuration; CREATE TABLE Configuration(KeyName "
                              "NVARCHAR, ValueBigint BIGINT, ValueString NVARCHAR)"));
    ASSERT_TRUE(m_store.Load());
    ASSERT_EQ(Save(m_store.BuildSetStatement(u"MaxTaskId", 5, u"")), S_OK);
    ASSERT_EQ(Save(m_store.BuildSetStatement(u"MaxTaskId", 6, u"")), S_OK);
    EXPECT_EQ(Stored(), "MaxTaskId|6|");
    // A restart reads the high-water mark back and does not hand its ids out again.
    CConfigurationStore restarted;
    // A second store starts with an empty cache, so the 6 it returns can only come from the table.
    ASSERT_TRUE(restarted.Init(&m_db.set, StatementId::kSelectConfiguration,
                               StatementId::kInsertConfiguration,
                               StatementId::kUpdateConfiguration));
    ASSERT_TRUE(restarted.Load());
    int64_t value = 0;
    EXPECT_TRUE(restarted.Get(u"MaxTaskId", &value));
    EXPECT_EQ(value, 6);
}

}  // namespace
}  // namespace ZkTorvane
