// A non-recursive mutex that carries the thread-safety capability, and its scoped
// lock. Fields it guards are declared GUARDED_BY(m_mutex); helpers that expect it
// held are declared REQUIRES(m_mutex). Any thread.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/sync/ThreadAnnotations.h"

namespace os {

class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() ACQUIRE() { m_mutex.lock(); }
    void Unlock() RELEASE() { m_mutex.unlock(); }

private:
    friend class MutexLock;
    std::mutex m_mutex;
};

// Holds a Mutex for its scope; Wait releases it while blocked on a condition.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : m_lock(mutex.m_mutex) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // Blocks on the condition with the lock released, retaken before it returns.
    void Wait(std::condition_variable& condition) { condition.wait(m_lock); }
    template <class Deadline>
    std::cv_status WaitUntil(std::condition_variable& condition, const Deadline& deadline) {
        return condition.wait_until(m_lock, deadline);
    }

private:
    std::unique_lock<std::mutex> m_lock;
};

}  // namespace os
