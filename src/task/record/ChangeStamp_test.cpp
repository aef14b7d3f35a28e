/*
 * Checks how a stamp advances within a second, across seconds and at a full counter, mostly with
 * the time passed in so that results are exact. One test uses the real clock and can therefore
 * only check bounds.
 */
#include "task/record/ChangeStamp.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace ZkTorvane {
namespace {

constexpr uint64_t kSecond = 1766100000;  // a time in 2025

TEST(ChangeStampTest, StampsOfOneSecondCountUpAndANewSecondStartsAtZero) {
    CChangeStamp stamp;
    // A fresh stamp holds second 0, which differs from kSecond, so its counter starts at 0.
    CChangeStamp first = stamp.NextAt(kSecond);
    CChangeStamp second = stamp.NextAt(kSecond);
    CChangeStamp third = stamp.NextAt(kSecond + 1);
    EXPECT_EQ(first.GetValue(), kSecond << 24);
    EXPECT_EQ(second.GetValue(), first.GetValue() + 1);
    EXPECT_EQ(third.GetValue(), (kSecond + 1) << 24);
    EXPECT_EQ(third.GetValue() & CChangeStamp::kCounterMask, 0u);
    // NextAt advances the stamp itself and answers a copy, so the two agree.
    EXPECT_EQ(stamp, third);
    EXPECT_EQ(stamp.GetSeconds(), kSecond + 1);
}

TEST(ChangeStampTest, FullCounterNeverReachesIntoTheNextSecondNorFallsBack) {
    // Both parities of the seconds: OR-ing the counter's carry would move the
    // stamp one second ahead for an even second and back to counter 0 for an odd one.
    for (uint64_t seconds : {kSecond, kSecond + 1}) {
        SCOPED_TRACE(seconds);
        // The counter starts at 0xFFFFFE: the first call fills it to 0xFFFFFF, and the second has
        // no room left and must repeat the stamp.
        CChangeStamp stamp((seconds << 24) | (CChangeStamp::kCounterMask - 1));
        EXPECT_EQ(stamp.NextAt(seconds).GetValue(), (seconds << 24) | CChangeStamp::kCounterMask);
        CChangeStamp last = stamp.NextAt(seconds);
        EXPECT_EQ(last.GetSeconds(), seconds);
        EXPECT_EQ(last.GetValue() & CChangeStamp::kCounterMask, CChangeStamp::kCounterMask);
        EXPECT_EQ(stamp.NextAt(seconds + 1).GetValue(), (seconds + 1) << 24);
    }
}

TEST(ChangeStampTest, NextTakesTheWallClock) {
    CChangeStamp stamp;
    // The clock is read before and after, so the test holds even when a second passes in between.
    uint64_t before = static_cast<uint64_t>(os::Now());
    uint64_t seconds = stamp.Next().GetSeconds();
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, static_cast<uint64_t>(os::Now()));
}

TEST(ChangeStampTest, AssignAnswersWhetherTheValueChangedAndSecondsAreUnsigned) {
    CChangeStamp stamp;
    EXPECT_EQ(stamp.Assign(CChangeStamp(5)), 1);
    // Only a differing value counts as a change, so the same assignment answers 0 the second time.
    EXPECT_EQ(stamp.Assign(CChangeStamp(5)), 0);
    EXPECT_EQ(stamp.GetValue(), 5u);
    stamp.Reset();
    EXPECT_EQ(stamp.GetValue(), 0u);
    // The background marker -1.
    EXPECT_EQ(CChangeStamp(~uint64_t{0}).GetSeconds(), (uint64_t{1} << 40) - 1);
}

}  // namespace
}  // namespace ZkTorvane
