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

// The first plain statement is made inside the list, any later one on the heap;
// the list ends each as it was made (a sanitised build checks it).
TEST(StorageStatementListTest, MakesTheFirstPlainStatementInsideItself) {
    CStorageStatementList list;
    CStorageStatement* first = list.Emplace(StatementId::kInsertTaskBase);
    list.push_back(std::make_unique<CStorageStatement>(StatementId::kInsertP2spTask));
    CStorageStatement* second = list.Emplace(StatementId::kInsertBtTask);
    list.push_back(std::make_unique<CStorageStatement>(StatementId::kInsertBtFile));
    const auto inside = [&](const CStorageStatement* statement) {
        const auto* at = reinterpret_cast<const char*>(statement);
        const auto* start = reinterpret_cast<const char*>(&list);
        return at >= start && at < start + sizeof list;
    };
    EXPECT_TRUE(inside(first));
    EXPECT_FALSE(inside(second));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].get(), first);
    EXPECT_EQ(list[2].get(), second);
    EXPECT_EQ(list[3]->GetId(), StatementId::kInsertBtFile);
}

}  // namespace
}  // namespace ZkTorvane
