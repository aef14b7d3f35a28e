// A lock for two busy threads that meet on it often and hold it for well under a
// microsecond (the serial queue's locks, a command channel's entries): taking it
// is one exchange and letting go one store, where a mutex also pays a second
// read-modify-write to look for sleepers, and a waiter is never put to sleep, so
// neither thread pays a system call to wake it. A waiter spins a few
// microseconds, then yields its processor between tries, so a holder that was
// descheduled runs. Never for holds that block. Also os::CpuRelax, the
// processor's hint for a spin-wait. Any thread.
#pragma once

#include <atomic>

#include "platform/sync/ThreadAnnotations.h"

namespace os {

// Tells the processor that the caller spins (x86 PAUSE, ARM YIELD), so the other
// hardware thread of the core runs meanwhile.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

class CAPABILITY("mutex") SpinLock {
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void Lock() ACQUIRE() {
        if (!m_held.exchange(true, std::memory_order_acquire)) return;
        LockContended();
    }
    bool TryLock() TRY_ACQUIRE(true) {
        return !m_held.load(std::memory_order_relaxed) &&
               !m_held.exchange(true, std::memory_order_acquire);
    }
    void Unlock() RELEASE() { m_held.store(false, std::memory_order_release); }

private:
    void LockContended() ACQUIRE();

    std::atomic<bool> m_held{false};
};

class SCOPED_CAPABILITY SpinLockGuard {
public:
    explicit SpinLockGuard(SpinLock& lock) ACQUIRE(lock) : m_lock(lock) { m_lock.Lock(); }
    ~SpinLockGuard() RELEASE() { m_lock.Unlock(); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLock& m_lock;
};

}  // namespace os
