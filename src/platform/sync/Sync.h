// Threads, events and semaphores. No thread is ever killed: a thread that does
// not end in time keeps running on the data it owns, and the Thread object lets go of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/sync/Mutex.h"

namespace os {

constexpr uint32_t kInfinite = 0xFFFFFFFF;
constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

struct Waiter;

// An object a thread can wait on. Each has its own lock and its own list of waiting
// threads, so a signal wakes only threads that wait on this object. A signal for a
// waiter is handed to it directly (the waiter is claimed under its own lock), so a
// thread waiting on several objects takes at most one of them. Any thread.
class Waitable {
public:
    virtual ~Waitable() = default;

protected:
    friend uint32_t WaitAny(std::initializer_list<Waitable*>, uint32_t);
    // True (and consumed, for auto-reset objects) when the object is signalled.
    virtual bool TryAcquireLocked() REQUIRES(m_mutex) = 0;
    // Hands one signal to the first waiter not yet claimed; false when none is left.
    bool HandToOneWaiterLocked() REQUIRES(m_mutex);
    // Hands the signal to every waiter not yet claimed (a manual-reset event).
    void HandToAllWaitersLocked() REQUIRES(m_mutex);

    mutable Mutex m_mutex;

private:
    struct Slot {
        Waiter* waiter;
        uint32_t index;  // of this object in the waiter's list
    };
    bool HandOffLocked(const Slot& slot) REQUIRES(m_mutex);

    // Guarded by m_mutex:
    std::vector<Slot> m_waiters GUARDED_BY(m_mutex);
};

// Manual- or auto-reset event. Any thread.
class Event final : public Waitable {
public:
    Event(bool manualReset, bool initiallySet);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void Set();
    void Reset();
    bool IsSet() const;
    // True when signalled within the time-out (ms, kInfinite for none).
    bool Wait(uint32_t timeoutMs = kInfinite);

private:
    bool TryAcquireLocked() override REQUIRES(m_mutex);
    const bool m_manualReset;
    // Written under m_mutex; IsSet reads it without the lock (a worker asks on
    // every command whether the stop event is set).
    std::atomic<bool> m_set;
};

// Counting semaphore. Any thread.
class Semaphore final : public Waitable {
public:
    Semaphore(uint32_t initial, uint32_t maximum);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    // False when the count would pass the maximum.
    bool Release(uint32_t count = 1);
    bool Wait(uint32_t timeoutMs = kInfinite);

private:
    bool TryAcquireLocked() override REQUIRES(m_mutex);
    const uint32_t m_maximum;
    // Guarded by m_mutex:
    uint32_t m_count GUARDED_BY(m_mutex);
};

// Waits until one of the objects is signalled: its index, kWaitTimeout or kWaitFailed.
uint32_t WaitAny(std::initializer_list<Waitable*> objects, uint32_t timeoutMs);

// One operating-system thread running a body to its end.
class Thread final {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Lets go of a thread still running (it goes on, on data it owns).
    ~Thread();

    // Starts body on a new thread; false when the system refuses or one runs already.
    bool Start(std::function<uint32_t()> body);
    // True when the thread ended within the time-out (ms); then it is joined.
    bool Join(uint32_t timeoutMs);
    bool IsStarted() const { return m_state != nullptr; }
    bool IsActive() const;
    // Exit code of an ended thread, 259 (still active) otherwise.
    uint32_t ExitCode() const;
    // Lets go of the thread without waiting; it keeps running if it has not ended.
    void Detach();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

constexpr uint32_t kStillActive = 259;

// Numeric id of the calling thread.
uint64_t CurrentThreadId();

}  // namespace os
