/*
 * Two threads meet on a counter the lock guards, to show that no increment is lost and that a
 * waiter gets in after the release.
 */
#include "platform/sync/SpinLock.h"

#include <gtest/gtest.h>

#include <thread>

namespace os {
namespace {

class Counter {
public:
    void Add() {
        SpinLockGuard guard(m_lock);
        ++m_value;
    }
    bool TryAdd() {
        if (!m_lock.TryLock()) return false;
        ++m_value;
        m_lock.Unlock();
        return true;
    }
    SpinLock& lock() { return m_lock; }
    int value() {
        SpinLockGuard guard(m_lock);
        return m_value;
    }

private:
    SpinLock m_lock;
    int m_value GUARDED_BY(m_lock) = 0;
};

TEST(SpinLockTest, ThreadsThatMeetOnItLoseNoUpdate) {
    Counter counter;
    constexpr int kPerThread = 100000;
    std::thread other([&] {
        for (int i = 0; i < kPerThread; ++i) counter.Add();
    });
    for (int i = 0; i < kPerThread; ++i) counter.Add();
    other.join();
    EXPECT_EQ(counter.value(), 2 * kPerThread);
}

TEST(SpinLockTest, AWaiterGetsTheLockOnceItsHolderLetsGo) {
    Counter counter;
    counter.lock().Lock();
    // Not Add: this thread already holds the lock and would spin on it for ever.
    EXPECT_FALSE(counter.TryAdd());
    std::thread waiter([&] { counter.Add(); });  // spins, then yields, meanwhile
    // Time for the waiter to pass its 64 spinning tries and reach the yields; a late start changes
    // no result.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    counter.lock().Unlock();
    waiter.join();
    EXPECT_TRUE(counter.TryAdd());
    EXPECT_EQ(counter.value(), 2);
}

}  // namespace
}  // namespace os
