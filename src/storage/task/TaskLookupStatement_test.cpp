#include "storage/task/TaskLookupStatement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/StorageTestSupport.h"

namespace ZkTorvane {
namespace {

class TaskLookupStatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_db.OpenVerified());
        for (int id = 1; id <= 3; ++id) {
            ASSERT_TRUE(testing::InsertTask(m_db.set, id));
            ASSERT_TRUE(testing::Exec(
                m_db.db(), "INSERT INTO P2spTask(TaskId) VALUES(" + std::to_string(id) + ")"));
            // A 20-byte GCID ending in the task id.
            ASSERT_TRUE(testing::Exec(
                m_db.db(), "UPDATE TaskBase SET Gcid=x'" + std::string(38, '0') + "0" +
                               std::to_string(id) + "' WHERE TaskId=" + std::to_string(id)));
        }
    }
    // The task ids a lookup finds, with the recycle filter "all tasks".
    std::string Found(CStorageStatement& lookup) {
        lookup.SetInt32Param(0, 1);
        lookup.SetInt32Param(1, 0);
        lookup.SetInt32Param(2, 0);
        if (!m_db.set.Execute(&lookup)) return "<failed>";
        std::string ids;
        for (size_t i = 0; i < lookup.GetRowCount(); ++i) {
            int64_t id = 0;
            lookup.GetRow(i).GetInt64(0, &id);
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
        }
        return ids;
    }
    testing::TestDatabase m_db;
};

TEST_F(TaskLookupStatementTest, FindsByOneKeyOrByABoundListThatSkipsNullKeys) {
    uint8_t gcid1[20] = {};
    uint8_t gcid3[20] = {};
    gcid1[19] = 1;
    gcid3[19] = 3;
    CGcidLookupStatement one;
    const uint8_t* single[] = {gcid3};
    EXPECT_EQ(one.SetKeys(single), 1u);
    EXPECT_EQ(one.GetId(), StatementId::kLookupP2spByGcid);
    EXPECT_EQ(Found(one), "3");

    CGcidLookupStatement list;
    const uint8_t* keys[] = {gcid1, nullptr, gcid3};
    EXPECT_EQ(list.SetKeys(keys), 3u);
    EXPECT_EQ(list.GetId(), StatementId::kLookupP2spByGcidList);
    // The keys are bound, never written into the text.
    EXPECT_EQ(*list.GetText(1), u"?5,?6");
    EXPECT_EQ(Found(list), "1,3");
}

// A list longer than one statement binds takes what fits; the caller puts the
// rest into the next statement.
TEST_F(TaskLookupStatementTest, AListTakesAtMostItsLimitOfKeys) {
    uint8_t gcid3[20] = {};
    gcid3[19] = 3;
    std::vector<const uint8_t*> keys(CBlobLookupStatement::kMaxListKeys + 2, gcid3);
    CGcidLookupStatement list;
    EXPECT_EQ(list.SetKeys(keys), CBlobLookupStatement::kMaxListKeys);
    EXPECT_EQ(Found(list), "3");
}

TEST_F(TaskLookupStatementTest, UrlListFormAnswersEveryTask) {
    CUrlLookupStatement one;
    const std::u16string_view url[] = {u"HTTP://A/B"};
    EXPECT_EQ(one.SetKeys(url), 1u);
    EXPECT_EQ(Found(one), "1,2,3");  // the stored URL, compared without case
    CUrlLookupStatement all;
    const std::u16string_view urls[] = {u"http://x", u"http://y"};
    EXPECT_EQ(all.SetKeys(urls), 2u);
    EXPECT_EQ(all.GetId(), StatementId::kLookupP2spAll);
    EXPECT_EQ(Found(all), "1,2,3");
}

}  // namespace
}  // namespace ZkTorvane
