#include "platform/sync/Sync.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace os {

// One thread inside WaitAny. `claimed` is the index of the object whose signal it
// took, set once, under `mutex`, by the waiter itself or by the object handing it on.
struct Waiter {
    static constexpr uint32_t kUnclaimed = 0xFFFFFFFF;
    Mutex mutex;
    std::condition_variable wake;
    uint32_t claimed GUARDED_BY(mutex) = kUnclaimed;
};

bool Waitable::HandOffLocked(const Slot& slot) {
    Waiter& w = *slot.waiter;
    {
        MutexLock lock(w.mutex);
        if (w.claimed != Waiter::kUnclaimed) return false;
        w.claimed = slot.index;
    }
    // Notified under this object's lock: the waiter leaves this object's list under
    // the same lock before it returns, so it is still there to be notified.
    w.wake.notify_one();
    return true;
}

bool Waitable::HandToOneWaiterLocked() {
    for (const Slot& slot : m_waiters) {
        if (HandOffLocked(slot)) return true;
    }
    return false;
}

void Waitable::HandToAllWaitersLocked() {
    for (const Slot& slot : m_waiters) HandOffLocked(slot);
}

Event::Event(bool manualReset, bool initiallySet)
    : m_manualReset(manualReset), m_set(initiallySet) {}

void Event::Set() {
    MutexLock lock(m_mutex);
    if (m_manualReset) {
        m_set.store(true, std::memory_order_release);
        HandToAllWaitersLocked();
    } else if (!HandToOneWaiterLocked()) {
        m_set.store(true, std::memory_order_release);
    }
}

void Event::Reset() {
    MutexLock lock(m_mutex);
    m_set.store(false, std::memory_order_release);
}

bool Event::IsSet() const { return m_set.load(std::memory_order_acquire); }

bool Event::Wait(uint32_t timeoutMs) { return WaitAny({this}, timeoutMs) == 0; }

bool Event::TryAcquireLocked() {
    if (!m_set.load(std::memory_order_relaxed)) return false;
    if (!m_manualReset) m_set.store(false, std::memory_order_release);
    return true;
}

Semaphore::Semaphore(uint32_t initial, uint32_t maximum) : m_maximum(maximum), m_count(initial) {}

bool Semaphore::Release(uint32_t count) {
    MutexLock lock(m_mutex);
    if (count > m_maximum - m_count) return false;
    for (; count > 0 && HandToOneWaiterLocked(); --count) {
    }
    m_count += count;
    return true;
}

bool Semaphore::Wait(uint32_t timeoutMs) { return WaitAny({this}, timeoutMs) == 0; }

bool Semaphore::TryAcquireLocked() {
    if (m_count == 0) return false;
    --m_count;
    return true;
}

uint32_t WaitAny(std::initializer_list<Waitable*> objects, uint32_t timeoutMs) {
    if (objects.size() == 0) return kWaitFailed;
    for (Waitable* w : objects) {
        if (!w) return kWaitFailed;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Waiter waiter;
    // Each object is tried and, failing that, joined under its own lock, so no signal
    // falls between the try and the wait. A claim ends the round: the objects after
    // it are neither tried nor joined, so the thread takes one signal only.
    size_t joined = 0;
    for (Waitable* object : objects) {
        MutexLock objectLock(object->m_mutex);
        {
            MutexLock lock(waiter.mutex);
            if (waiter.claimed != Waiter::kUnclaimed) break;
            if (object->TryAcquireLocked()) {
                waiter.claimed = static_cast<uint32_t>(joined);
                break;
            }
        }
        object->m_waiters.push_back({&waiter, static_cast<uint32_t>(joined)});
        ++joined;
    }
    {
        MutexLock lock(waiter.mutex);
        while (waiter.claimed == Waiter::kUnclaimed && timeoutMs != 0) {
            if (timeoutMs == kInfinite) {
                lock.Wait(waiter.wake);
            } else if (lock.WaitUntil(waiter.wake, deadline) == std::cv_status::timeout) {
                break;
            }
        }
    }
    // Leaving every list before returning keeps the waiter alive for any object
    // that is handing it a signal; a claim made meanwhile still counts.
    size_t index = 0;
    for (Waitable* object : objects) {
        if (index++ == joined) break;
        MutexLock objectLock(object->m_mutex);
        std::erase_if(object->m_waiters, [&](const auto& slot) { return slot.waiter == &waiter; });
    }
    MutexLock lock(waiter.mutex);
    return waiter.claimed == Waiter::kUnclaimed ? kWaitTimeout : waiter.claimed;
}

struct Thread::State {
    Mutex mutex;
    std::condition_variable ended;
    std::thread thread;  // set before the body runs, then touched by the owner only
    // Guarded by mutex:
    bool done GUARDED_BY(mutex) = false;
    uint32_t exitCode GUARDED_BY(mutex) = kStillActive;
};

Thread::~Thread() { Detach(); }

bool Thread::Start(std::function<uint32_t()> body) {
    if (m_state) return false;
    auto state = std::make_shared<State>();
    try {
        // The thread holds the state itself, so it may outlive this object.
        state->thread = std::thread([state, body = std::move(body)]() mutable {
            const uint32_t code = body();
            body = nullptr;
            MutexLock lock(state->mutex);
            state->exitCode = code;
            state->done = true;
            state->ended.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    m_state = std::move(state);
    return true;
}

bool Thread::Join(uint32_t timeoutMs) {
    if (!m_state) return true;
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        MutexLock lock(m_state->mutex);
        while (!m_state->done) {
            if (timeoutMs == kInfinite) {
                lock.Wait(m_state->ended);
            } else if (lock.WaitUntil(m_state->ended, deadline) == std::cv_status::timeout &&
                       !m_state->done) {
                return false;
            }
        }
    }
    if (m_state->thread.joinable()) m_state->thread.join();
    return true;
}

bool Thread::IsActive() const {
    if (!m_state) return false;
    MutexLock lock(m_state->mutex);
    return !m_state->done;
}

uint32_t Thread::ExitCode() const {
    if (!m_state) return kStillActive;
    MutexLock lock(m_state->mutex);
    return m_state->exitCode;
}

void Thread::Detach() {
    if (!m_state) return;
    if (m_state->thread.joinable()) {
        if (m_state->thread.get_id() == std::this_thread::get_id()) {
            m_state->thread.detach();
        } else if (!IsActive()) {
            m_state->thread.join();
        } else {
            m_state->thread.detach();
        }
    }
    m_state.reset();
}

uint64_t CurrentThreadId() { return static_cast<uint64_t>(pthread_self()); }

}  // namespace os
