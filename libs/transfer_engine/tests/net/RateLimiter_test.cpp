// The download limit's token bucket on a fake clock: its own source is built in.
#include "../../src/RateLimiter.h"

#include <gtest/gtest.h>

namespace te {
namespace {

struct FakeClock {
    double now = 100;
    RateLimiter Limiter() {
        return RateLimiter([this] { return now; }, [this](double seconds) { now += seconds; });
    }
};

TEST(RateLimiterTest, PacesEveryTakerToTheOneRate) {
    FakeClock clock;
    RateLimiter limiter = clock.Limiter();
    const std::atomic<bool> running{false};
    limiter.Take(1 << 30, running);  // no limit: no wait
    EXPECT_EQ(clock.now, 100);

    limiter.SetRate(1 << 20);
    // Two connections taking 16 KiB in turn share the one rate: 8 MiB in 8 s.
    for (int i = 0; i < 256; ++i) {
        limiter.Take(16384, running);
        limiter.Take(16384, running);
    }
    EXPECT_NEAR(clock.now - 100, 8.0, 0.01);

    // An idle second buys at most a tenth of a second of bytes.
    clock.now += 1;
    const double before = clock.now;
    limiter.Take(1 << 20, running);
    EXPECT_NEAR(clock.now - before, 0.9, 0.01);

    limiter.SetRate(0);
    const double lifted = clock.now;
    limiter.Take(1 << 30, running);
    EXPECT_EQ(clock.now, lifted);
}

TEST(RateLimiterTest, AStopEndsTheWaitAtOnce) {
    FakeClock clock;
    RateLimiter limiter = clock.Limiter();
    limiter.SetRate(1024);
    const std::atomic<bool> stopping{true};
    limiter.Take(1 << 20, stopping);
    EXPECT_EQ(clock.now, 100);
}

}  // namespace
}  // namespace te
