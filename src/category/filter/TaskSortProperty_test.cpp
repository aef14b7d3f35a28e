/*
 * Checks that a sort order comes out the same whichever way it gets in: keys given as a list and
 * keys loaded from a stored 64-bit value must normalise to equal bytes. Small helpers turn a
 * property into a plain vector and ids into column text, and tables of cases run under
 * SCOPED_TRACE, so a failure names its row. The last test ties the keys to the columns and change
 * masks of their properties.
 */
#include "category/filter/TaskSortProperty.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "category/filter/TaskPropertyColumns.h"
#include "platform/text/Text.h"

namespace ZkTorvane {
namespace {

// Offers room for eight keys, the most a property can hold, so nothing is cut off and the returned
// count is the number of keys.
std::vector<uint32_t> Keys(const CTaskSortProperty& property) {
    uint32_t keys[kSortKeyCount];
    uint32_t count = kSortKeyCount;
    property.GetKeys(keys, &count);
    return std::vector<uint32_t>(keys, keys + count);
}

// The vector parameter lets a test write a braced list, and it lives until the call has returned,
// so the span made from it stays valid.
CTaskSortProperty FromKeys(std::vector<uint32_t> keys) {
    CTaskSortProperty property;
    property.FromKeys(keys);
    return property;
}

std::string Columns(std::vector<uint32_t> ids) {
    CSqlFragment fragment;
    BuildColumnList(ids, &fragment);
    return os::ToUtf8(fragment.GetText());
}

// Expected values read from the right, as byte 0 is the low byte: of 0x81, 0x01, 0x11 the second
// is property 1 again and goes, leaving 0x81, 0x11 and six bytes of 0xFF.
TEST(TaskSortPropertyTest, FromKeysKeepsTheFirstKeyOfEachPropertyUpToEight) {
    struct Case {
        std::vector<uint32_t> keys;
        uint64_t packed;
    } cases[] = {
        {{0x81, 0x01, 0x11}, 0xFFFFFFFFFFFF1181},  // Name descending, CreationTime ascending
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 0x0706050403020100},
        {{1, 1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201},  // a skipped key takes no place
        {{0x101, 0x8002}, 0xFFFFFFFFFFFF0201},              // the low byte of each key
        {{0x01, 0x7F, 0x02}, 0xFFFFFFFFFFFFFF01},           // an end marker ends the input
        {{0x01, 0xFF, 0x02}, 0xFFFFFFFFFFFFFF01},
        {{}, ~uint64_t(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        const CTaskSortProperty property = FromKeys(c.keys);
        EXPECT_EQ(property.Pack(), c.packed);
        // The unused bytes are 0xFF in the packed form and 0x7F in the property, so loading has to
        // turn one filler into the other before the two can be equal.
        CTaskSortProperty stored;
        stored.SetPacked(c.packed);
        EXPECT_TRUE(property.Equals(stored));
    }
}

// Traced from the low byte, 0x0302100A7F118A01 gives 0x01, 0x8A and 0x11; then 0x7F ends the keys
// and 0x0A, 0x10, 0x02, 0x03 are dropped.
TEST(TaskSortPropertyTest, SetPackedNormalisesWhatTheColumnHolds) {
    struct Case {
        uint64_t stored;
        std::vector<uint32_t> keys;
    } cases[] = {
        {0xFFFFFFFFFFFFFF11, {0x11}},
        {0xFFFFFFFFFFFF8A01, {0x01, 0x8A}},        // Name ascending, status descending
        {0x050403020106057F, {}},                  // an end marker first: empty
        {0xFFFFFFFFFFFF0101, {0x01}},              // a repeated key
        {0xFFFFFFFFFF020181, {0x81, 0x02}},        // a repeat with the other direction
        {0x0302100A7F118A01, {0x01, 0x8A, 0x11}},  // what follows the end marker goes
        {0x0102030405060708, {8, 7, 6, 5, 4, 3, 2, 1}},
        {0xFFFFFFFFFFFF7E96, {0x96, 0x7E}},  // ids past 21 are kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored));
        CTaskSortProperty property;
        property.SetPacked(c.stored);
        EXPECT_EQ(Keys(property), c.keys);
        EXPECT_TRUE(property.Equals(FromKeys(c.keys)));
        // Packing and loading a normalised property once more must change nothing.
        CTaskSortProperty copy = property;
        copy.SetPacked(property.Pack());
        EXPECT_TRUE(copy.Equals(property));
    }
}

TEST(TaskSortPropertyTest, PresetsEmptyAndEqualityCompareTheOrderOnly) {
    struct Case {
        uint32_t viewType;
        std::vector<uint32_t> keys;
    } cases[] = {{0, {0x11}}, {1, {0x11}}, {2, {0x11}}, {3, {0x93}}, {4, {0x94}}, {7, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewType);
        CTaskSortProperty preset;
        preset.InitFromPreset(c.viewType);
        EXPECT_EQ(Keys(preset), c.keys);
        EXPECT_TRUE(preset.Equals(FromKeys(c.keys)));
    }
    CTaskSortProperty creation;
    creation.InitFromPreset(0);
    // Byte 0 is 0x11 under seven bytes of 0xFF; 0xFF - 0x11 is 238, so the signed value is -1 -
    // 238 = -239.
    EXPECT_EQ(static_cast<int64_t>(creation.Pack()), -239);

    CTaskSortProperty cleared = creation;
    cleared.Clear();
    EXPECT_TRUE(cleared.IsEmpty());
    EXPECT_TRUE(cleared.Equals(CTaskSortProperty()));
    EXPECT_EQ(static_cast<int64_t>(cleared.Pack()), -1);
    EXPECT_FALSE(cleared.IsDescending(0));
    EXPECT_EQ(cleared.GetKeyId(0), 127u);
    EXPECT_FALSE(creation.IsEmpty());
    // 0x91 is 0x11 with bit 7 set: the same property in the other direction is a different order.
    EXPECT_FALSE(creation.Equals(FromKeys({0x91})));
}

TEST(TaskSortPropertyTest, GetKeysCountsOrCopiesUpToTheRoomGiven) {
    uint32_t count = 5;
    CTaskSortProperty().GetKeys(nullptr, &count);
    EXPECT_EQ(count, 0u);

    const CTaskSortProperty three = FromKeys({0x81, 0x0A, 0x11});
    three.GetKeys(nullptr, &count);
    EXPECT_EQ(count, 3u);
    // Room for two of three keys: the first two are copied and the count stays 2 rather than
    // reporting 3.
    uint32_t keys[2] = {};
    count = 2;
    three.GetKeys(keys, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(keys[0], 0x81u);
    EXPECT_EQ(keys[1], 0x0Au);
    EXPECT_EQ(three.GetKeyId(0), 1u);
    EXPECT_TRUE(three.IsDescending(0));
    EXPECT_EQ(three.GetKeyId(3), 127u);
    EXPECT_FALSE(three.IsDescending(3));
    // Index 8 lies past the array itself, not just past the three keys, so the index must be
    // bounded before the read.
    EXPECT_EQ(three.GetKeyId(8), 127u);
    EXPECT_FALSE(three.IsDescending(8));
}

TEST(TaskSortPropertyTest, ColumnsAndChangesFollowTheKeysProperties) {
    // Id 10 has no column and adds nothing, while 18 gives the pair TotalReceiveValidSize,
    // ResourceSize; the space belongs to that pair, as ids are joined by a bare comma.
    EXPECT_EQ(Columns({1, 10, 18}), "Name,TotalReceiveValidSize, ResourceSize");
    EXPECT_EQ(Columns({0x93, 22, 0x7F, 0xFF, 0xFFFFFFFF, 10}), "CompletionTime");
    EXPECT_EQ(Columns({}), "");
    EXPECT_TRUE(PropertyIdsNeedNoColumn({}));
    EXPECT_FALSE(GroupIdsDependOnChange({}, ~0u));

    const CTaskSortProperty memoryOnly = FromKeys({0x8A, 0x03, 0x16});
    EXPECT_TRUE(memoryOnly.NeedsNoColumn());
    EXPECT_TRUE(memoryOnly.DependsOnChange(kTaskChangeStatus));
    EXPECT_FALSE(memoryOnly.DependsOnChange(kTaskChangeName));

    const CTaskSortProperty stored = FromKeys({0x91, 0x95, 0x01});  // ids 17, 21, 1
    EXPECT_FALSE(stored.NeedsNoColumn());
    CSqlFragment columns;
    stored.ColumnList(&columns);
    EXPECT_EQ(os::ToUtf8(columns.GetText()),
              "CreationTime,TotalReceiveValidSize, ResourceSize,Name");
    EXPECT_TRUE(stored.DependsOnChange(kTaskChangeNameExtension));
    EXPECT_TRUE(stored.DependsOnChange(kTaskChangeResourceSize));
    EXPECT_FALSE(stored.DependsOnChange(kTaskChangeStatus | kTaskChangeRecycle));
    // Ids 17 and 15 meet no bit even of a full mask, so no change can disturb an order by them.
    EXPECT_FALSE(FromKeys({0x11, 0x0F}).DependsOnChange(~0u));  // fixed properties
}

}  // namespace
}  // namespace ZkTorvane
