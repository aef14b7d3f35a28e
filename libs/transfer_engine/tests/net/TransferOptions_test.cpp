// The checks of what a task's requests carry, the connection slots and the
// per-task limit beside the engine-wide one: their sources are built in.
#include "../../src/TransferOptions.h"

#include <gtest/gtest.h>

#include <thread>

namespace te {
namespace {

TEST(TransferOptionsTest, HeaderTextsThatWouldBreakTheirLineAreRefused) {
    struct Case {
        const char* text;
        bool lines;  // IsRequestHeaderText
        bool line;   // IsSingleHeaderLine
    } cases[] = {
        {"", true, true},
        {"X-One: 1", true, true},
        {"X-One: 1\r\nX-Two: two words", true, false},
        {"X-One: 1\r\n", false, false},          // an empty line would end the headers
        {"X-One: 1\nHost: evil", false, false},  // a bare LF
        {"X-One: 1\rHost: evil", false, false},  // a bare CR
        {"X-One: 1\r\n\r\nGET / HTTP/1.1", false, false},
        {"X-One: a\x01", false, false},
        {"No colon", false, true},
        {"Bad name: 1", false, true},
        {" folded: 1", false, true},
        {"a=1; b=2", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsRequestHeaderText(c.text), c.lines);
        EXPECT_EQ(IsSingleHeaderLine(c.text), c.line);
    }
}

// A connection that finds every slot held waits until one is given back; a
// stop ends the wait without a slot.
TEST(TransferOptionsTest, AFullConnectionLimitHoldsTheNextConnectionBack) {
    ConnectionLimit limit;
    const std::atomic<bool> running{false};
    limit.SetMaximum(1);
    ASSERT_TRUE(limit.Acquire(running));
    std::atomic<bool> acquired{false};
    std::thread waiter([&] { acquired = limit.Acquire(running); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(acquired);
    limit.Release();
    waiter.join();
    EXPECT_TRUE(acquired);
    EXPECT_EQ(limit.InUse(), 1u);

    const std::atomic<bool> stopping{true};
    EXPECT_FALSE(limit.Acquire(stopping));
    EXPECT_EQ(limit.InUse(), 1u);
    limit.SetMaximum(0);
    EXPECT_TRUE(limit.Acquire(stopping));
    EXPECT_EQ(limit.InUse(), 2u);
}

// A connection draws from the engine-wide bucket and its task's: the lower
// rate holds, and the tasks of one engine share the engine-wide one.
TEST(TransferOptionsTest, AConnectionIsHeldToTheLowerOfItsTwoLimits) {
    double now = 100;
    auto clock = [&now] { return now; };
    auto sleep = [&now](double seconds) { now += seconds; };
    RateLimiter engine(clock, sleep), first(clock, sleep), second(clock, sleep);
    const std::atomic<bool> running{false};
    auto take = [&](RateLimiter& task, size_t bytes) {
        engine.Take(bytes, running);
        task.Take(bytes, running);
    };
    engine.SetRate(1 << 20);
    first.SetRate(256 << 10);
    for (int i = 0; i < 64; ++i) take(first, 16384);  // 1 MiB at 256 KiB/s
    EXPECT_NEAR(now - 100, 4.0, 0.05);

    // Two tasks with high limits of their own share the engine's 1 MiB/s.
    now += 10;
    first.SetRate(4 << 20);
    second.SetRate(4 << 20);
    const double before = now;
    for (int i = 0; i < 64; ++i) {
        take(first, 16384);
        take(second, 16384);
    }
    // The engine's bucket kept a tenth of a second of bytes over the pause.
    EXPECT_NEAR(now - before, 1.9, 0.05);
}

}  // namespace
}  // namespace te
