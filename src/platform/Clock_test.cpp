/*
 * Checks the 32-bit and 64-bit ticks against each other, on a fake clock and on the real one.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include "testing/FakeClock.h"

namespace {

TEST(ClockTest, FakeTickDrivesBothViewsAcrossTheWrap) {
    zk::testing::FakeClock clock(0xFFFFFF00u);
    EXPECT_EQ(os::TickCount(), 0xFFFFFF00u);
    EXPECT_EQ(os::TickCount64(), 0xFFFFFF00u);
    // 0xFFFFFF00 + 0x200 is 0x100000100, whose low half is 0x100.
    clock.Advance(0x200);
    EXPECT_EQ(os::TickCount(), 0x100u);
    EXPECT_EQ(os::TickCount64(), 0x100000100u) << "the 64-bit tick does not wrap";
    EXPECT_TRUE(os::TickReached(os::TickCount(), 0xFFFFFF00u));
    EXPECT_FALSE(os::TickReached(0xFFFFFF00u, os::TickCount()));
}

TEST(ClockTest, RealTickIsTheLowHalfOfTheLongTick) {
    const uint64_t before = os::TickCount64();
    const uint32_t tick = os::TickCount();
    const uint64_t after = os::TickCount64();
    EXPECT_LE(before, after);
    // Unsigned differences stay right even if the low half wraps between the readings.
    EXPECT_LE(uint32_t(tick - uint32_t(before)), uint32_t(after - before));
}

}  // namespace
