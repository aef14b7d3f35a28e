/*
 * Pins the thresholds at which the poll interval grows, shrinks or stays, then follows one
 * schedule over the wrap of the u32 tick. The first test calls the pure function with a table of
 * ages; the second drives the object, whose interval and next poll carry over between calls.
 */
#include "kernel/speed/GlobalPollSchedule.h"

#include <gtest/gtest.h>

namespace ZkTorvane {
namespace {

TEST(GlobalPollScheduleTest, TheIntervalFollowsTheEngineTicksAgeWithinItsBounds) {
    struct Case {
        const char* what;
        uint32_t interval, now, engineTick, expected;
    } cases[] = {
        {"exactly two intervals old: kept", 1000, 50000, 48000, 1000},
        {"more than two intervals old: grows", 1000, 50000, 47999, 1500},
        {"one interval and the slack old: shrinks", 1000, 50000, 48970, 500},
        {"just beyond the slack: kept", 1000, 50000, 48969, 1000},
        {"fresh at the minimum: kept", 500, 50000, 50000, 500},
        {"stale at the maximum: kept", 5000, 50000, 30000, 5000},
        {"stale just below the maximum: reaches it", 4500, 50000, 40999, 5000},
        {"ahead of now: fresh", 2000, 50000, 50100, 1500},
        {"fresh while now is below two intervals", 1000, 200, 100, 500},
        {"fresh across the wrap", 1000, 0x100, 0xFFFFFF00, 500},
        {"stale across the wrap", 1000, 0x100, 0xFFFFF000, 1500},
    };
    // In the wrap rows the u32 difference is still the true age: 0x100 − 0xFFFFFF00 is 512, fresh
    // for 1000, and 0x100 − 0xFFFFF000 is 4352, more than two intervals.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AdaptPollInterval(c.interval, c.now, c.engineTick), c.expected);
    }
}

TEST(GlobalPollScheduleTest, PollsComeOneIntervalApartAndKeepComingAcrossTheWrap) {
    CGlobalPollSchedule schedule;
    // 1024 ms below the wrap, so the poll after a 1000 ms interval falls 24 ms before it.
    constexpr uint64_t kStart = 0xFFFFFC00;
    EXPECT_TRUE(schedule.IsDue(kStart)) << "the first poll is due at once";
    // An engine tick 3000 ms old grows the interval; a record without one keeps it.
    const uint32_t stale = uint32_t(kStart) - 3000;
    // 3000 exceeds twice the starting interval of 500, hence one step up to 1000.
    schedule.Reschedule(kStart, &stale);
    EXPECT_EQ(schedule.GetInterval(), 1000u);
    EXPECT_EQ(schedule.GetNextPoll(), kStart + 1000);
    EXPECT_FALSE(schedule.IsDue(kStart + 999));
    // The next poll lies just below the wrap; the timer fires after it.
    EXPECT_TRUE(schedule.IsDue(0x100000010)) << "due once the u32 tick has wrapped";
    schedule.Reschedule(0x100000010, nullptr);
    EXPECT_EQ(schedule.GetInterval(), 1000u);
    EXPECT_EQ(schedule.GetNextPoll(), 0x100000010u + 1000);
}

}  // namespace
}  // namespace ZkTorvane
