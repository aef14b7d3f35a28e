/*
 * Checks the exact cookie values the table issues, where the top 8 bits are the generation and the
 * low 24 the index. The tests follow an index through allocation, freeing and reuse, so they
 * depend on the order of the free list as well as on the generation count.
 */
#include "foundation/CookieTable.h"

#include <gtest/gtest.h>

namespace zk::win32 {
namespace {

// A failed allocation is recorded but does not stop the test; the 0 then returned is a value the
// table never issues.
uint32_t MustAllocate(CCookieTable& table, uint32_t payload = 0) {
    uint32_t cookie = 0;
    EXPECT_EQ(table.Allocate(&cookie, payload), 0);
    return cookie;
}

TEST(CookieTableTest, FirstCookiesAreIndexZeroGenerationOneThenPlainIndices) {
    CCookieTable table;
    // Index 0 starts on the free list with generation 1; later indices are appended with
    // generation 0, so their first cookie equals the index.
    EXPECT_EQ(MustAllocate(table), 0x01000000u);
    EXPECT_EQ(MustAllocate(table), 0x00000001u);
}

TEST(CookieTableTest, FreedIndexComesBackWithNextGeneration) {
    CCookieTable table;
    const uint32_t first = MustAllocate(table);
    EXPECT_EQ(table.Free(first), 0);
    EXPECT_EQ(MustAllocate(table), 0x02000000u);
}

TEST(CookieTableTest, StaleAndUnknownCookiesAreRefused) {
    CCookieTable table;
    const uint32_t cookie = MustAllocate(table, 42);
    uint32_t payload = 0;
    EXPECT_EQ(table.Lookup(cookie, &payload), 0);
    EXPECT_EQ(payload, 42u);
    EXPECT_EQ(table.Free(cookie), 0);
    EXPECT_EQ(table.Free(cookie), -1);
    EXPECT_EQ(table.Lookup(cookie, &payload), -1);
    EXPECT_EQ(table.Free(0x00000007), -1);  // index beyond the count
    // Index 0xFFFFFF lies beyond the single entry, so the lookup is refused before a generation is
    // compared.
    EXPECT_EQ(table.Lookup(0xFFFFFFFF, &payload), -1);
}

TEST(CookieTableTest, FreeListIsLastInFirstOut) {
    CCookieTable table;
    uint32_t cookies[4];
    for (auto& c : cookies) c = MustAllocate(table);
    EXPECT_EQ(table.Free(cookies[3]), 0);
    EXPECT_EQ(table.Free(cookies[1]), 0);
    // Index 1 was freed last and comes back first; freeing raised its generation from 0 to 1,
    // hence 0x01000001.
    EXPECT_EQ(MustAllocate(table), 0x01000001u);
    EXPECT_EQ(MustAllocate(table), 0x01000003u);
}

TEST(CookieTableTest, GenerationsWrapAndIndexZeroSkipsZero) {
    CCookieTable table;
    uint32_t cookies[6];
    for (auto& c : cookies) c = MustAllocate(table);
    uint32_t zero = cookies[0];
    uint32_t five = cookies[5];
    // Each free is followed at once by an allocation, so the same index returns. Index 5 climbs
    // from generation 0 to 255, and one more free wraps it to 0.
    for (int i = 0; i < 255; ++i) {
        ASSERT_EQ(table.Free(zero), 0);
        zero = MustAllocate(table);
        ASSERT_EQ(table.Free(five), 0);
        five = MustAllocate(table);
    }
    EXPECT_EQ(zero, 0x01000000u);  // 1, 2 ... 255, then 1 again
    EXPECT_EQ(five, 0xFF000005u);
    ASSERT_EQ(table.Free(five), 0);
    EXPECT_EQ(MustAllocate(table), 0x00000005u);
}

}  // namespace
}  // namespace zk::win32
