#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace os {
namespace {

// A generous bound for waits that must succeed; never reached when the code works.
constexpr uint32_t kLongWaitMs = 10000;

TEST(EventTest, AutoResetEventWakesOneWaiterPerSet) {
    Event event(false, false);
    Semaphore woke(0, 2);
    std::atomic<int> wakeCount{0};
    Thread waiters[2];
    for (Thread& t : waiters) {
        ASSERT_TRUE(t.Start([&] {
            const bool signalled = event.Wait(kLongWaitMs);
            ++wakeCount;
            woke.Release();
            return signalled ? 0u : 1u;
        }));
    }
    event.Set();
    ASSERT_TRUE(woke.Wait(kLongWaitMs));
    EXPECT_FALSE(event.IsSet());  // the waiter consumed the signal
    EXPECT_EQ(wakeCount.load(), 1);
    event.Set();
    ASSERT_TRUE(woke.Wait(kLongWaitMs));
    for (Thread& t : waiters) {
        ASSERT_TRUE(t.Join(kLongWaitMs));
        EXPECT_EQ(t.ExitCode(), 0u);
    }
}

TEST(EventTest, ManualAndAutoResetWithoutWaiters) {
    Event manual(true, true);
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));  // stays set
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));

    Event automatic(false, true);
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));
}

TEST(WaitAnyTest, AnswersIndexOfSignalledObjectOrTimeout) {
    Event a(true, false);
    Event b(false, false);
    Semaphore c(0, 1);
    EXPECT_EQ(WaitAny({&a, &b, &c}, 0), kWaitTimeout);
    EXPECT_EQ(WaitAny({&a, &b, &c}, 5), kWaitTimeout);

    ASSERT_TRUE(c.Release());
    EXPECT_FALSE(c.Release());  // past the maximum
    EXPECT_EQ(WaitAny({&a, &b, &c}, 0), 2u);
    EXPECT_EQ(WaitAny({&a, &b, &c}, 0), kWaitTimeout);  // the count was taken

    b.Set();
    EXPECT_EQ(WaitAny({&a, &b, &c}, 0), 1u);
    EXPECT_FALSE(b.IsSet());

    a.Set();
    b.Set();
    EXPECT_EQ(WaitAny({&a, &b, &c}, 0), 0u);  // the first signalled object wins
    EXPECT_EQ(WaitAny({&a, &b, &c}, 0), 0u);  // a manual-reset event stays set
    EXPECT_TRUE(b.IsSet());                   // and b was left alone

    EXPECT_EQ(WaitAny({}, 0), kWaitFailed);
    EXPECT_EQ(WaitAny({&a, nullptr}, 0), kWaitFailed);
}

TEST(WaitAnyTest, WakesWhenAnotherThreadSignals) {
    Event first(false, false);
    Event second(false, false);
    Thread setter;
    ASSERT_TRUE(setter.Start([&] {
        second.Set();
        return 0u;
    }));
    EXPECT_EQ(WaitAny({&first, &second}, kInfinite), 1u);
    EXPECT_TRUE(setter.Join(kLongWaitMs));
}

TEST(ThreadTest, JoinTimesOutWhileBodyWaitsThenSucceeds) {
    Event go(true, false);
    Thread thread;
    ASSERT_TRUE(thread.Start([&] { return go.Wait(kLongWaitMs) ? 7u : 1u; }));
    EXPECT_FALSE(thread.Start([] { return 0u; }));  // one thread per object
    EXPECT_FALSE(thread.Join(0));
    EXPECT_FALSE(thread.Join(5));
    EXPECT_TRUE(thread.IsActive());
    EXPECT_EQ(thread.ExitCode(), kStillActive);
    go.Set();
    EXPECT_TRUE(thread.Join(kLongWaitMs));
    EXPECT_FALSE(thread.IsActive());
    EXPECT_EQ(thread.ExitCode(), 7u);
    EXPECT_TRUE(thread.Join(0));  // joining again is harmless
}

// Letting go of a running thread neither waits for it nor stops it: the body
// finishes on the data it owns.
TEST(ThreadTest, DestroyingTheObjectNeverKillsTheThread) {
    struct Shared {
        Event go{true, false};
        Event finished{true, false};
    };
    auto shared = std::make_shared<Shared>();
    {
        Thread thread;
        ASSERT_TRUE(thread.Start([shared] {
            shared->go.Wait(kLongWaitMs);
            shared->finished.Set();
            return 0u;
        }));
    }
    EXPECT_FALSE(shared->finished.IsSet());
    shared->go.Set();
    EXPECT_TRUE(shared->finished.Wait(kLongWaitMs));
}

TEST(ThreadTest, UnstartedThreadJoinsAtOnce) {
    Thread thread;
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_FALSE(thread.IsActive());
    EXPECT_TRUE(thread.Join(0));
}

}  // namespace
}  // namespace os
