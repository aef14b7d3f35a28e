#include "platform/sync/Sync.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"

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

// The voluntary context switches of one thread of this process: a thread parked in
// a wait makes none until something wakes it.
uint64_t VoluntarySwitches(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoull(line.substr(24));
    }
    return 0;
}

bool IsSleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Setting one event wakes the thread that waits on it and leaves the others asleep.
TEST(EventTest, SetWakesOnlyThatEventsWaiters) {
    constexpr int kThreads = 64;
    std::vector<std::unique_ptr<Event>> events;
    for (int i = 0; i < kThreads; ++i) events.push_back(std::make_unique<Event>(false, false));
    std::atomic<pid_t> tids[kThreads] = {};
    Thread threads[kThreads];
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_TRUE(threads[i].Start([&, i] {
            tids[i] = ::gettid();
            return events[i]->Wait(kInfinite) ? 0u : 1u;
        }));
    }
    const uint32_t start = TickCount();
    auto allParked = [&] {
        for (auto& tid : tids) {
            if (tid == 0 || !IsSleeping(tid)) return false;
        }
        return true;
    };
    // Parked means asleep with a count that holds still, so a thread caught sleeping
    // on its way into the wait is not taken for one that was woken.
    std::vector<uint64_t> before(kThreads);
    for (std::vector<uint64_t> previous;; previous = before) {
        ASSERT_LT(TickCount() - start, kLongWaitMs) << "the threads never parked";
        if (!allParked()) {
            std::this_thread::yield();
            continue;
        }
        for (int i = 0; i < kThreads; ++i) before[i] = VoluntarySwitches(tids[i]);
        if (before == previous && allParked()) break;
    }

    constexpr int kChosen = 17;
    events[kChosen]->Set();
    ASSERT_TRUE(threads[kChosen].Join(kLongWaitMs));
    int woken = 0;
    for (int i = 0; i < kThreads; ++i) {
        if (i != kChosen) woken += VoluntarySwitches(tids[i]) != before[i];
    }
    EXPECT_EQ(woken, 0);

    for (auto& event : events) event->Set();
    for (Thread& t : threads) {
        ASSERT_TRUE(t.Join(kLongWaitMs));
        EXPECT_EQ(t.ExitCode(), 0u);
    }
}

// A thread waiting on several objects takes exactly one signal, whichever comes.
TEST(WaitAnyTest, WaiterOnSeveralObjectsTakesOneSignal) {
    Event first(false, false);
    Semaphore second(0, 4);
    Semaphore done(0, 1);
    uint32_t answer = kWaitFailed;
    Thread waiter;
    ASSERT_TRUE(waiter.Start([&] {
        answer = WaitAny({&first, &second}, kInfinite);
        done.Release();
        return 0u;
    }));
    first.Set();
    ASSERT_TRUE(second.Release(2));
    ASSERT_TRUE(done.Wait(kLongWaitMs));
    ASSERT_TRUE(waiter.Join(kLongWaitMs));
    // Whatever it took, the other signals are still there.
    const uint32_t left =
        (first.IsSet() ? 1 : 0) + (second.Wait(0) ? 1 : 0) + (second.Wait(0) ? 1 : 0);
    EXPECT_EQ(left, 2u);
    EXPECT_TRUE(answer == 0 || answer == 1);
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
