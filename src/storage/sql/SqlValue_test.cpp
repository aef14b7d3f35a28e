/*
 * Checks single values, the value list and the result set through their public calls. The list
 * tests follow entries through overwriting, emptying, growth out of the inline slots, copying and
 * moving, where slots, count and set bits must stay in agreement. The result set tests add cells
 * in column order and read them back by row, including NULL, out-of-range cells and reals read as
 * integers.
 */
#include "storage/sql/SqlValue.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/Bstr.h"
#include "storage/sql/SqlResultSet.h"

namespace ZkTorvane {
namespace {

TEST(SqlValueTest, TextConstructorsTakeTheirLength) {
    // The embedded NUL shows which length is used: the prefix says 5 characters, while a search
    // for the terminator would stop at 2.
    os::BSTR bstr = os::SysAllocStringLen(u"ab\0cd", 5);
    struct Case {
        const char* name;
        CSqlValue value;
        SqlValueType type;
        std::u16string text;
    } cases[] = {
        {"null pointer", CSqlValue(nullptr, 3, false), SqlValueType::Empty, u""},
        {"measured", CSqlValue(u"abc", -1, false), SqlValueType::Text, u"abc"},
        {"bounded", CSqlValue(u"abcdef", 2, false), SqlValueType::Text, u"ab"},
        {"system string", CSqlValue(bstr, 0, true), SqlValueType::Text,
         std::u16string(u"ab\0cd", 5)},
        {"empty", CSqlValue(u"x", 0, false), SqlValueType::Text, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.GetType(), c.type);
        // Not 0, so the empty text case passes only if GetText writes the length.
        int length = -1;
        const char16_t* text = c.value.GetText(&length);
        if (c.type == SqlValueType::Empty) {
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(c.value.GetPointer(), nullptr);
        } else {
            EXPECT_EQ(std::u16string(text, length), c.text);
        }
    }
    os::SysFreeString(bstr);
}

TEST(SqlValueTest, BlobsAndLists) {
    const uint8_t bytes[] = {7};
    // The null pointer decides, whatever the count.
    EXPECT_TRUE(CSqlValue(static_cast<const uint8_t*>(nullptr), 1).IsEmpty());
    size_t count = 9;
    EXPECT_EQ(CSqlValue(bytes, 0).GetBlob(&count), nullptr);  // an empty blob, not NULL
    EXPECT_EQ(CSqlValue(bytes, 0).GetType(), SqlValueType::Blob);
    EXPECT_EQ(count, 0u);

    CSqlValueList list;
    list.SetInt64(2, 5);
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_TRUE(list.GetValue(0)->IsEmpty());  // never set: binds NULL
    EXPECT_EQ(list.GetValue(2)->GetInt64(), 5);
    list.SetText(2, u"x");
    EXPECT_EQ(list.GetValue(2)->GetType(), SqlValueType::Text);
    // Index 3 has an inline slot already, but the count, not the slots, bounds the list.
    EXPECT_EQ(list.GetValue(3), nullptr);
}

TEST(SqlValueTest, ListFilledAgainVisitsWhatItHoldsNow) {
    // A statement reused row by row: values overwritten in place, emptied, and
    // past the first 64 entries.
    const uint8_t bytes[] = {1, 2, 3};
    CSqlValueList list;
    list.SetText(1, u"a text longer than the next one", -1, false);
    list.SetBlob(3, bytes, 3);
    // Index 70 needs 71 slots, so the entries set before it move out of line; its set bit lands in
    // the second word.
    list.SetInt32(70, 4);
    list.SetText(5, u"gone", -1, false);
    list.SetText(1, u"ab", 2, false);
    list.SetBlob(3, bytes + 1, 1);
    // A null text empties entry 5, and its set bit must go with it.
    list.SetText(5, nullptr, 0, false);
    std::vector<size_t> visited;
    list.ForEachSet(list.GetCount(), [&](size_t i, const CSqlValue&) { visited.push_back(i); });
    EXPECT_EQ(visited, (std::vector<size_t>{1, 3, 70}));
    int length = 0;
    const char16_t* text = list.GetValue(1)->GetText(&length);
    EXPECT_EQ(std::u16string(text, length), u"ab");
    size_t count = 0;
    // The refill began at bytes + 1 and took one byte, so the 1 and the 3 are gone.
    EXPECT_EQ(*list.GetValue(3)->GetBlob(&count), 2);
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(list.GetValue(5)->IsEmpty());
    visited.clear();
    // With end 64 the second word is not read, as 1 * 64 < 64 fails.
    list.ForEachSet(64, [&](size_t i, const CSqlValue&) { visited.push_back(i); });
    EXPECT_EQ(visited, (std::vector<size_t>{1, 3}));
}

TEST(SqlValueTest, ListKeepsItsValuesWhenItGrowsPastTheFirstFew) {
    // The first entries sit inside the list; growing it moves them out, and a
    // copy of either form reads the same.
    CSqlValueList list;
    list.SetText(0, u"first", -1, false);
    // Index 3 is the last inline slot, so the copy below is taken before anything has moved out.
    list.SetInt64(3, 42);
    const CSqlValueList small = list;
    // Index 4 moves the list to 16 slots, and index 40 then grows it to 41.
    list.SetInt32(4, 7);
    list.SetInt32(40, 8);
    const CSqlValueList grown = list;
    // The cast makes the three pointers one type, which the braced list needs.
    for (const CSqlValueList* each : {&small, static_cast<const CSqlValueList*>(&list), &grown}) {
        int length = 0;
        const char16_t* text = each->GetValue(0)->GetText(&length);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string(text, length), u"first");
        EXPECT_EQ(each->GetValue(3)->GetInt64(), 42);
    }
    EXPECT_EQ(small.GetCount(), 4u);
    EXPECT_EQ(grown.GetCount(), 41u);
    EXPECT_EQ(grown.GetValue(4)->GetInt32(), 7);
    EXPECT_EQ(grown.GetValue(40)->GetInt32(), 8);
    EXPECT_TRUE(grown.GetValue(39)->IsEmpty());
}

// A list moved from, inline or grown past 64 entries, by construction or by
// assignment: the target reads what the source held, and the source is empty
// and can be filled again.
TEST(SqlValueTest, MovedFromListIsEmptyAndCanBeFilledAgain) {
    // Size 3 stays in the inline slots; size 70 uses the vector and a second word of set bits.
    for (size_t size : {size_t{3}, size_t{70}}) {
        for (bool assign : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (assign ? " assigned" : " constructed"));
            CSqlValueList source;
            for (size_t i = 0; i < size; ++i) source.SetInt32(i, int32_t(i));
            source.SetText(1, u"text", -1, false);
            std::optional<CSqlValueList> target;
            if (assign) {
                // The -1 is old content that the assignment must replace.
                target.emplace().SetInt32(0, -1);
                *target = std::move(source);
            } else {
                target.emplace(std::move(source));
            }
            ASSERT_EQ(target->GetCount(), size);
            int length = 0;
            const char16_t* text = target->GetValue(1)->GetText(&length);
            EXPECT_EQ(std::u16string(text, length), u"text");
            EXPECT_EQ(target->GetValue(size - 1)->GetInt32(), int32_t(size - 1));

            EXPECT_EQ(source.GetCount(), 0u);
            EXPECT_EQ(source.GetValue(0), nullptr);
            size_t visited = 0;
            // An end of 128 covers both words, so a bit left behind for entries 64 to 69 would be
            // counted.
            source.ForEachSet(128, [&](size_t, const CSqlValue&) { ++visited; });
            EXPECT_EQ(visited, 0u);
            source.SetInt32(2, 5);
            std::vector<size_t> set;
            source.ForEachSet(128, [&](size_t i, const CSqlValue&) { set.push_back(i); });
            EXPECT_EQ(set, std::vector<size_t>{2});
            // Entry 1 held a text before the move; a source slot that was not cleared would show
            // here.
            EXPECT_TRUE(source.GetValue(1)->IsEmpty());
            EXPECT_EQ(source.GetValue(2)->GetInt32(), 5);
        }
    }
}

TEST(SqlResultSetTest, RowsViewTheArenas) {
    CSqlResultSet rows;
    rows.SetColumnCount(3);
    for (int i = 0; i < 100; ++i) {  // enough to move the arenas while they grow
        rows.AddInt64(i);
        rows.AddText(u"name", 4);
        const uint8_t b = static_cast<uint8_t>(i);
        rows.AddBlob(&b, 1);
    }
    rows.AddNull();
    rows.AddDouble(2.5);
    // A null pointer with no bytes is expected to stay a blob here, unlike in CSqlValue, where it
    // gives the empty value.
    rows.AddBlob(nullptr, 0);
    ASSERT_EQ(rows.GetRowCount(), 101u);
    const CSqlRow row = rows.GetRow(57);
    ASSERT_TRUE(row);
    int64_t id = 0;
    EXPECT_TRUE(row.GetInt64(0, &id));
    EXPECT_EQ(id, 57);
    std::u16string_view text;
    EXPECT_TRUE(row.GetText(1, &text));
    EXPECT_EQ(text, u"name");
    EXPECT_EQ(std::u16string(row.GetString(1)), u"name");
    const uint8_t* blob = nullptr;
    size_t count = 0;
    EXPECT_TRUE(row.GetBlob(2, &blob, &count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(blob[0], 57);
    EXPECT_FALSE(row.GetText(0, &text));

    const CSqlRow last = rows.GetRow(100);
    id = 3;
    EXPECT_FALSE(last.GetInt64(0, &id));  // NULL leaves the value alone
    EXPECT_EQ(id, 3);
    double real = 0;
    EXPECT_TRUE(last.GetDouble(1, &real));
    EXPECT_EQ(real, 2.5);
    EXPECT_EQ(last.GetValue(2).GetType(), SqlValueType::Blob);
    // Rows run from 0 to 100 and columns from 0 to 2, so this read and the next are one past the
    // end.
    EXPECT_FALSE(rows.GetRow(101));
    EXPECT_FALSE(row.GetInt64(3, &id));
}

TEST(SqlResultSetTest, StoredRealReadsAsAnIntegerTheWaySqliteReadsIt) {
    // 2^63 as a double is one more than kMax, so it is clamped, while -2^63 equals kMin exactly;
    // fractions are cut toward zero.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        double stored;
        int64_t expected;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {1e300, kMax},
        {-1e300, kMin},
        {9223372036854775808.0, kMax},
        {-9223372036854775808.0, kMin},
        {std::numeric_limits<double>::infinity(), kMax},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        CSqlResultSet rows;
        rows.SetColumnCount(1);
        rows.AddDouble(c.stored);
        // Neither 0 nor a limit, so the NaN case passes only if 0 is written.
        int64_t value = 7;
        EXPECT_TRUE(rows.GetRow(0).GetInt64(0, &value));
        EXPECT_EQ(value, c.expected);
    }
}

}  // namespace
}  // namespace ZkTorvane
