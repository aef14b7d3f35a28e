#include "category/filter/PinyinCompare.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace ZkTorvane {
namespace {

TEST(PinyinCompareTest, OrdersNamesByCaseThenPinyinThenCodeUnit) {
    struct Case {
        std::u16string a, b;
        int expected;  // CompareNames(a, b)
    } const cases[] = {
        {u"abc", u"ABC", 0},  // ASCII without case
        {u"abc", u"abd", -1},
        {u"ab", u"abc", -1},                     // a prefix first
        {u"Zip", u"\u963F", -1},                 // ASCII before Chinese: Zip, 阿
        {u"\u963F", u"\u4E0B", -1},              // 阿 (a) before 下 (x)
        {u"\u4E0B\u8F7D", u"\u4E2D\u6587", -1},  // 下载 (x) before 中文 (z)
        {u"\u5F20", u"\u8D75", -1},              // 张 (z), 赵 (z): same initial, by code unit
        {u"\u4E2D", u"\u4E2D", 0},
        {u"\u5DE5\u5177", u"\u5DE5\u4F5C", -1},  // 工具 before 工作: 具 (j), 作 (z)
        {std::u16string(u"x\0", 2), u"x", 1},    // a NUL is a unit: the longer name after
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a.begin(), c.a.end()));
        EXPECT_EQ(CompareNames(c.a, c.b), c.expected);
        EXPECT_EQ(CompareNames(c.b, c.a), -c.expected);
    }
}

// Random triples of units that mix ASCII, Chinese, lone surrogates, units
// without a GBK form and NULs: the order stays antisymmetric and transitive.
TEST(PinyinCompareTest, IsAStrictWeakOrderOverAnyUtf16) {
    std::mt19937 random(117);
    const char16_t pool[] = {u'a',   u'A',   u'b',   0,      u'[',   0x963F, 0x4E0B, 0x4E2D,
                             0x5F20, 0xD800, 0xDC00, 0x00E9, 0xFFFF, 0x2014, 0x4E28};
    const auto name = [&] {
        std::u16string s(random() % 4, u' ');
        for (char16_t& c : s) c = pool[random() % std::size(pool)];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::u16string a = name(), b = name(), c = name();
        const int ab = CompareNames(a, b), bc = CompareNames(b, c), ac = CompareNames(a, c);
        ASSERT_EQ(ab, -CompareNames(b, a));
        if (ab <= 0 && bc <= 0) {
            ASSERT_LE(ac, 0);
        }
        if (ab == 0 && bc == 0) {
            ASSERT_EQ(ac, 0);
        }
    }
}

}  // namespace
}  // namespace ZkTorvane
