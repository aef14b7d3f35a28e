/*
 * Exercises the file table through its public calls: growth and change reports of the selection,
 * the search by primitive index under good, useless and wrong hints, and the mapping in both
 * directions. TableOf builds the tables for the search and mapping tests.
 */
#include "family/bt/file/BtFileTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZkTorvane {
namespace {

CBtFileTable TableOf(const std::vector<uint32_t>& indices) {
    CBtFileTable table;
    for (uint32_t i = 0; i < indices.size(); ++i) {
        // The entry must be grown first, because SetPrimitiveIndex refuses a position outside the
        // table.
        table.SetSelected(i, false, true);
        table.SetPrimitiveIndex(i, indices[i]);
    }
    return table;
}

TEST(BtFileTableTest, SelectionGrowsOnlyWhenAskedAndReportsChanges) {
    CBtFileTable table;
    EXPECT_EQ(table.SetSelected(2, true, false), 0);
    EXPECT_EQ(table.Size(), 0u);
    // Position 2 in an empty table makes three entries; 0 and 1 are filled in unselected.
    EXPECT_EQ(table.SetSelected(2, true, true), 1);
    EXPECT_EQ(table.Size(), 3u);
    EXPECT_EQ(table.GetPrimitiveIndex(0), CBtFileTable::kNoIndex) << "grown entries are unset";
    EXPECT_EQ(table.SetSelected(2, true, false), 0) << "unchanged";
    EXPECT_TRUE(table.IsSelected(2));
    EXPECT_FALSE(table.IsSelected(7));
    EXPECT_EQ(table.SelectedPositions(), std::vector<uint32_t>{2});
}

struct FindCase {
    const char* name;
    std::vector<uint32_t> indices;
    uint32_t key, low, high;
    uint32_t expected;
};

TEST(BtFileTableTest, FindsByPrimitiveIndexWhateverTheHints) {
    const uint32_t none = CBtFileTable::kNoIndex;
    const std::vector<FindCase> cases = {
        {"dense, no hints", {0, 1, 2, 3, 4}, 3, 0, 0, 3},
        {"gaps", {0, 5, 9, 40, 41}, 40, 0, 4, 3},
        {"hints beyond the table", {0, 5, 9, 40, 41}, 9, 100, 200, 2},
        {"low hint above the key", {0, 5, 9, 40, 41}, 5, 4, 4, 1},
        {"missing key", {0, 5, 9, 40, 41}, 6, 0, 4, none},
        {"key above every entry", {0, 5, 9}, 10, 0, 2, none},
        {"empty table", {}, 0, 0, 0, none},
        {"large key", {0, 1, 0xFFFFFFF0}, 0xFFFFFFF0, 0, 0xFFFFFFFF, 2},
    };
    // In "low hint above the key", entry 4 holds 41, more than 5, so the search restarts from
    // position 0. In "large key", the product 0xFFFFFFF0 * 2 needs more than 32 bits before the
    // division brings the probe to 2.
    for (const FindCase& c : cases) {
        EXPECT_EQ(TableOf(c.indices).FindByPrimitiveIndex(c.key, c.low, c.high), c.expected)
            << c.name;
    }
}

TEST(BtFileTableTest, SearchOverAnUnsortedTableEnds) {
    // A damaged load can leave the table out of order: every probe still
    // narrows the range, so each search ends.
    const CBtFileTable table = TableOf({9, 3, 7, 1, 8, 0, 2, 6, 5, 4});
    for (uint32_t key = 0; key < 12; ++key) {
        const uint32_t position = table.FindByPrimitiveIndex(key, 3, 7);
        // A miss is acceptable in an unsorted table, even for a key it holds; a reported hit must
        // still be right.
        if (position != CBtFileTable::kNoIndex) {
            EXPECT_EQ(table.GetPrimitiveIndex(position), key);
        }
    }
}

TEST(BtFileTableTest, MapsBothWaysDroppingWhatIsNotThere) {
    const CBtFileTable table = TableOf({0, 2, 5, 6});
    std::vector<uint32_t> indices;
    table.MapPositionsToPrimitiveIndices(std::vector<uint32_t>{3, 9, 1}, &indices);
    EXPECT_EQ(indices, (std::vector<uint32_t>{6, 2}));
    std::vector<uint32_t> positions;
    // Index 3 is absent and dropped, leaving the hint at 2 from the hit before it. The final 0
    // lies behind the hint, which shows that the indices need not ascend.
    table.MapPrimitiveIndicesToPositions(std::vector<uint32_t>{2, 3, 6, 0}, &positions);
    EXPECT_EQ(positions, (std::vector<uint32_t>{1, 3, 0}));
}

}  // namespace
}  // namespace ZkTorvane
