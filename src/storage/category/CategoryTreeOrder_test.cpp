/*
 * Checks that damaged or unordered category rows still give a complete tree, first as rendered
 * text for small cases, then on 1000 rows directly.
 */
#include "storage/category/CategoryTreeOrder.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/StorageTestSupport.h"

namespace ZkTorvane {
namespace {

// In the parent cycle the walk starts at id 1 and reaches 2, whose parent is already on the walk,
// so 2 moves to the root and keeps 1 as child. The next cycle has no head and starts from its
// smallest id.
TEST(CategoryTreeOrderTest, BuildsChainsUnderTheirParents) {
    struct Case {
        const char* name;
        std::vector<CategoryLink> rows;
        const char* tree;
    } cases[] = {
        {"chain", {{3, -1, -1}, {1, -1, 2}, {2, -1, 3}}, "r:1,2,3;"},
        {"child before parent", {{5, 1, -1}, {1, -1, -1}}, "r:1;1:5;"},
        {"dangling parent", {{4, 99, -1}, {1, -1, 4}}, "r:1,4;"},
        {"self parent", {{1, 1, -1}}, "r:1;"},
        {"parent cycle", {{1, 2, -1}, {2, 1, -1}}, "r:2;2:1;"},
        {"next cycle", {{2, -1, 1}, {1, -1, 2}}, "r:1,2;"},
        {"self next", {{1, -1, 1}, {2, -1, -1}}, "r:1,2;"},
        {"duplicate and -1 ids", {{1, -1, -1}, {1, -1, 7}, {-1, -1, -1}}, "r:1;"},
        {"next into another parent", {{1, -1, 2}, {2, 1, -1}}, "r:1;1:2;"},
        {"two heads", {{9, -1, -1}, {4, -1, -1}}, "r:4,9;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testing::CategoryTree(c.rows), c.tree);
    }
}

TEST(CategoryTreeOrderTest, ParentsAlwaysComeFirst) {
    std::vector<CategoryLink> rows;
    // Descending ids store children before their parents, and id + 2 never names a sibling, so the
    // NextId values link nothing.
    for (int32_t id = 1000; id >= 1; --id) rows.push_back({id, id / 2 == 0 ? -1 : id / 2, id + 2});
    const auto order = OrderCategoryRows(rows);
    ASSERT_EQ(order.size(), rows.size());
    std::map<int32_t, size_t> createdAt;
    for (size_t i = 0; i < order.size(); ++i) {
        createdAt[rows[order[i].row].id] = i;
        if (order[i].parentId != -1) {
            // at() throws if the parent has not been created yet, which also fails the test.
            EXPECT_LT(createdAt.at(order[i].parentId), i);
        }
    }
}

}  // namespace
}  // namespace ZkTorvane
