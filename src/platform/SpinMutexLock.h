// A scoped lock on an os::Mutex that spins briefly before blocking, for locks two
// busy threads hold for a few dozen nanoseconds at a time: a thread put to sleep
// on such a lock costs both threads a system call when it is woken again. Also
// os::CpuRelax, the processor's hint for a spin-wait. Any thread.
#pragma once

#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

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

class SCOPED_CAPABILITY SpinMutexLock {
public:
    explicit SpinMutexLock(Mutex& mutex) ACQUIRE(mutex) : m_mutex(mutex) { Acquire(); }
    ~SpinMutexLock() RELEASE() { m_mutex.Unlock(); }
    SpinMutexLock(const SpinMutexLock&) = delete;
    SpinMutexLock& operator=(const SpinMutexLock&) = delete;

private:
    // A few microseconds of spinning: longer than the holds it is meant for.
    static constexpr int kTries = 64;
    // Pauses between tries, so the holder keeps the lock's cache line meanwhile.
    static constexpr int kPausesPerTry = 8;

    void Acquire() NO_THREAD_SAFETY_ANALYSIS {
        for (int i = 0; i < kTries; ++i) {
            if (m_mutex.TryLock()) return;
            for (int j = 0; j < kPausesPerTry; ++j) CpuRelax();
        }
        m_mutex.Lock();
    }

    Mutex& m_mutex;
};

}  // namespace os
