#include "storage/StorageStatementList.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZkTorvane {
namespace {

TEST(StorageStatementListTest, KeepsEveryStatementInOrderWhenItMovesToTheHeap) {
    const StatementId ids[] = {StatementId::kInsertTaskBase, StatementId::kInsertP2spTask,
                               StatementId::kInsertBtTask, StatementId::kInsertBtFile,
                               StatementId::kInsertEmuleTask};
    CStorageStatementList list;
    EXPECT_TRUE(list.empty());
    std::vector<const CStorageStatement*> added;
    for (StatementId id : ids) {
        auto statement = std::make_unique<CStorageStatement>(id);
        added.push_back(statement.get());
        list.push_back(std::move(statement));
        ASSERT_EQ(list.size(), added.size());
        std::vector<const CStorageStatement*> held;
        for (const auto& entry : list) held.push_back(entry.get());
        EXPECT_EQ(held, added) << "after " << added.size();
        EXPECT_EQ(list.front().get(), added.front());
        EXPECT_EQ(list[added.size() - 1].get(), added.back());
    }
    list.push_back(nullptr);  // a null entry stays, so the command can fail on it
    EXPECT_EQ(list.size(), 6u);
    EXPECT_EQ(list[5], nullptr);
}

}  // namespace
}  // namespace ZkTorvane
