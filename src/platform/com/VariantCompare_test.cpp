/*
 * Tests CompareVariant in two ways: a table of pairs with their expected order, and a mixed set of
 * keys on which the laws of a strict weak order are checked for each triple before std::sort runs
 * over many copies. Small builders make the keys; only strings need freeing, which a Keys object
 * does at the end of each test.
 */
#include "platform/com/VariantCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace os {
namespace {

// The payload stays zero, so this also makes keys of types without a value and of types outside
// the subset, such as 200.
VARIANT Of(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}
VARIANT R8(double d) {
    VARIANT v = Of(VT_R8);
    v.dblVal = d;
    return v;
}
VARIANT I8(int64_t n) {
    VARIANT v = Of(VT_I8);
    v.llVal = n;
    return v;
}
VARIANT I4(int32_t n) {
    VARIANT v = Of(VT_I4);
    v.lVal = n;
    return v;
}
VARIANT UI8(uint64_t n) {
    VARIANT v = Of(VT_UI8);
    v.ullVal = n;
    return v;
}
VARIANT Bool(bool b) {
    VARIANT v = Of(VT_BOOL);
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// Owns the strings of the keys it makes.
class Keys {
public:
    // Runs at the end of the test, after the last comparison that reads the strings.
    ~Keys() {
        for (VARIANT& v : m_strings) VariantClear(&v);
    }
    // The returned VARIANT shares its string with the stored one. Callers must not clear it or use
    // it after this object is gone.
    VARIANT Str(std::u16string_view text) {
        VARIANT v = Of(VT_BSTR);
        v.bstrVal = SysAllocString(text);
        m_strings.push_back(v);
        return v;
    }

private:
    std::vector<VARIANT> m_strings;
};

TEST(CompareVariantTest, AnswersTheOrderOfEachCase) {
    Keys keys;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // For doubles the cell is floor(value * 10000): 0.5 and 0.50005 both give 5000, while 0.49995
    // gives 4999. The VT_I8 value -1 is read as the largest unsigned number, hence after 1.
    struct Case {
        const char* what;
        VARIANT a, b;
        int expected;
    } cases[] = {
        {"0.5 and 0.50005 share a grid cell", R8(0.5), R8(0.50005), 0},
        {"0.5 before 0.6", R8(0.5), R8(0.6), -1},
        // Within 0.0001 but across a cell line: the tolerance no longer chains.
        {"0.49995 before 0.5", R8(0.49995), R8(0.5), -1},
        {"-0 equals 0", R8(-0.0), R8(0.0), 0},
        {"NaN equals NaN", R8(nan), R8(nan), 0},
        {"NaN after infinity", R8(nan), R8(INFINITY), 1},
        {"-infinity before NaN", R8(-INFINITY), R8(nan), -1},
        {"I8 -1 after 1, unsigned", I8(-1), I8(1), 1},
        {"I4 by signed value", I4(-1), I4(1), -1},
        {"UI8 by value", UI8(7), UI8(1ull << 63), -1},
        {"I4 before I8: type rank first", I4(5), I8(5), -1},
        {"R8 before BSTR", R8(1e300), keys.Str(u""), -1},
        {"\"a\" after \"B\"", keys.Str(u"a"), keys.Str(u"B"), 1},
        {"a prefix first", keys.Str(u"ab"), keys.Str(u"abc"), -1},
        {"the whole length counts", keys.Str(std::u16string_view(u"a\0b", 3)),
         keys.Str(std::u16string_view(u"a\0c", 3)), -1},
        {"empty equals empty", Of(VT_EMPTY), Of(VT_EMPTY), 0},
        {"null equals null", Of(VT_NULL), Of(VT_NULL), 0},
        {"empty before null", Of(VT_EMPTY), Of(VT_NULL), -1},
        {"false before true", Bool(false), Bool(true), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CompareVariant(c.a, c.b), c.expected);
        // Swapping the operands must flip the sign, and 0 must stay 0.
        EXPECT_EQ(CompareVariant(c.b, c.a), -c.expected);
        EXPECT_EQ(VariantEquals(c.a, c.b), c.expected == 0);
    }
}

// The keys a group key callback may hand back, side by side: std::sort over
// them stays in bounds and leaves equal keys adjacent, and every triple obeys
// a strict weak order.
TEST(CompareVariantTest, IsAStrictWeakOrderThatStdSortKeepsInBounds) {
    Keys keys;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Holds near neighbours and repeats on purpose: 1e308 overflows to infinity when scaled and so
    // equals INFINITY, and the two "x" strings are separate allocations that must still compare
    // equal.
    std::vector<VARIANT> table = {
        R8(nan),    R8(0.5),      R8(0.50005),   R8(0.50009),    R8(0.5001),    R8(0.49995),
        R8(-nan),   R8(INFINITY), R8(-INFINITY), R8(1e308),      R8(-0.0),      R8(0.0),
        I8(-1),     I8(0),        I8(1),         I4(3),          I4(-3),        UI8(~0ull),
        UI8(0),     Of(VT_EMPTY), Of(VT_NULL),   keys.Str(u"x"), keys.Str(u""), keys.Str(u"X"),
        Bool(true), Bool(false),  Of(VT_ERROR),  Of(200),        R8(nan),       keys.Str(u"x"),
    };
    for (const VARIANT& a : table) {
        EXPECT_EQ(CompareVariant(a, a), 0);
        for (const VARIANT& b : table) {
            EXPECT_EQ(CompareVariant(a, b), -CompareVariant(b, a));
            for (const VARIANT& c : table) {
                if (CompareVariant(a, b) < 0 && CompareVariant(b, c) < 0) {
                    EXPECT_LT(CompareVariant(a, c), 0);
                }
                // Equality must carry over as well. A plain tolerance of 0.0001 would fail here:
                // 0.49995 matches 0.5 and 0.5 matches 0.50009, yet the outer two are 0.00014
                // apart.
                if (VariantEquals(a, b) && VariantEquals(b, c)) {
                    EXPECT_TRUE(VariantEquals(a, c));
                }
            }
        }
    }
    // Many copies make the sort take its unguarded paths.
    std::vector<VARIANT> many;
    // 7 shares no factor with the table's 30 entries, so each round adds every key once, starting
    // one entry later than the round before: 1200 keys in scattered order.
    for (int round = 0; round < 40; ++round)
        for (size_t i = 0; i < table.size(); ++i)
            many.push_back(table[(i * 7 + round) % table.size()]);
    std::sort(many.begin(), many.end(),
              [](const VARIANT& a, const VARIANT& b) { return CompareVariant(a, b) < 0; });
    // No key may order after its successor; with the transitivity checked above, this means equal
    // keys ended up side by side.
    for (size_t i = 1; i < many.size(); ++i) EXPECT_LE(CompareVariant(many[i - 1], many[i]), 0);
}

}  // namespace
}  // namespace os
