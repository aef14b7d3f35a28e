/*
 * Tests the proxy column from list to database and back. Store builds the update and runs its
 * statements, and Reload reads the sealed blob, opens it and loads it into a fresh list, so
 * comparisons are made on what was really stored. One test also closes the database to look at its
 * files as raw bytes.
 */
#include "task/extra/ProxyColumnUpdate.h"

#include <sqlite3.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/task/TaskStorageTestSupport.h"

namespace ZkTorvane {
namespace {

using testing::kTask;

os::ComPtr<CProxyInfo> MakeProxy(uint32_t type, std::u16string password) {
    CProxyRecord record{type, u"proxy.example", 3128, u"me", std::move(password)};
    os::ComPtr<CProxyInfo> proxy;
    EXPECT_EQ(CProxyInfo::CreateFromProxyRecord(&record, proxy.Put()), S_OK);
    return proxy;
}

// Starts from a verified database that already holds the task rows, since the column is changed by
// an update.
class ProxyColumnUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_db.OpenVerified());
        ASSERT_TRUE(testing::InsertTaskRows(m_db));
    }
    void Store(const CProtocolProxyList& proxies) {
        CTaskPropertyUpdateCommand command(0);
        ASSERT_EQ(AppendProxyColumnUpdate(kTask, proxies, &command), S_OK);
        // Building the command does not touch the database; the update takes effect when its
        // statements run here.
        for (const auto& statement : command.GetStatements())
            ASSERT_TRUE(m_db.set.Execute(statement.get()));
    }
    // The column opened from its seal and read into a new list.
    void Reload(CProtocolProxyList* pList) {
        sqlite3_stmt* st = nullptr;
        std::vector<uint8_t> stored;
        ASSERT_EQ(sqlite3_prepare_v2(m_db.db(), "SELECT Proxy FROM TaskBase WHERE TaskId=7", -1,
                                     &st, nullptr),
                  SQLITE_OK);
        if (sqlite3_step(st) == SQLITE_ROW) {
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
            // Copied before the finalize below, because SQLite's blob pointer is not valid after
            // it. Without a row, stored stays empty.
            stored.assign(p, p + sqlite3_column_bytes(st, 0));
        }
        sqlite3_finalize(st);
        std::vector<uint8_t> column;
        ASSERT_EQ(m_db.set.GetSealer().OpenBlob(stored, &column), S_OK);
        pList->LoadColumn(column);
    }

    testing::TestDatabase m_db;
};

TEST_F(ProxyColumnUpdateTest, ProxiesRoundTripSealedAndACanaryNeverReachesTheFile) {
    CProtocolProxyList proxies;
    // Mask 0x9 is 0x1 | 0x8, so one call sets the proxy of kinds 0 and 3, and both are looked up
    // after the reload.
    ASSERT_EQ(proxies.SetProxyByTypeMask(0x9, MakeProxy(kProxyTypeHttp, u"canary-pass").Get()), 1);
    Store(proxies);
    m_db.set.Close();
    for (const std::u16string& file : {m_db.path, m_db.path + u"-journal"}) {
        const std::vector<char> bytes = testing::ReadFileBytes(file);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("canary"), std::string::npos);
    }
    ASSERT_TRUE(m_db.Open());
    CProtocolProxyList loaded;
    Reload(&loaded);
    ASSERT_NE(loaded.GetProxyByTypeMask(0x8), nullptr);
    EXPECT_TRUE(loaded.GetProxyByTypeMask(0x1)->IsEqual(proxies.GetProxyByTypeMask(0x1)));
    EXPECT_EQ(loaded.GetProxyByTypeMask(0x1)->Password(), u"canary-pass");
}

TEST_F(ProxyColumnUpdateTest, AClearedProxyStaysClearedAfterAReload) {
    CProtocolProxyList proxies;
    ASSERT_EQ(proxies.SetProxyByTypeMask(0x3, MakeProxy(kProxyTypeSocks, u"pw").Get()), 1);
    Store(proxies);
    // Mask 0x3 filled kinds 0 and 1; this clears kind 0 alone. The second Store must replace the
    // column as a whole, or the old entry for 0x1 would come back in Reload.
    ASSERT_EQ(proxies.SetProxyByTypeMask(0x1, nullptr), 1);
    Store(proxies);
    CProtocolProxyList loaded;
    Reload(&loaded);
    EXPECT_EQ(loaded.GetProxyByTypeMask(0x1), nullptr);
    ASSERT_NE(loaded.GetProxyByTypeMask(0x2), nullptr);
    EXPECT_EQ(loaded.GetProxyByTypeMask(0x2)->Type(), kProxyTypeSocks);
}

}  // namespace
}  // namespace ZkTorvane
