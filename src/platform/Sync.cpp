/*
 * Implements events, semaphores and threads on the standard library. Event and semaphore state is
 * guarded by one shared mutex, and their waits all go through WaitAny, which takes a signal by
 * calling TryAcquireLocked with that mutex held. Each thread instead has its own State, shared
 * between the Thread object and the running body.
 */
#include "platform/Sync.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace os {
namespace {

// One lock and condition for every event and semaphore, so a thread can wait on
// several of them at once. Signals are rare enough for a broadcast to be cheap.
std::mutex g_waitMutex;
std::condition_variable g_waitCondition;

// The predicate is tested before any sleep, so a timeout of 0 polls once. It runs with the lock
// held and may change state.
template <class Pred>
bool WaitLocked(std::unique_lock<std::mutex>& lock, uint32_t timeoutMs, Pred pred) {
    if (timeoutMs == kInfinite) {
        g_waitCondition.wait(lock, pred);
        return true;
    }
    return g_waitCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

}  // namespace

Event::Event(bool manualReset, bool initiallySet)
    : m_manualReset(manualReset), m_set(initiallySet) {}

void Event::Set() {
    {
        std::lock_guard lock(g_waitMutex);
        m_set = true;
    }
    // Waiters for different objects share this condition; waking just one could pick a thread that
    // waits for something else.
    g_waitCondition.notify_all();
}

void Event::Reset() {
    std::lock_guard lock(g_waitMutex);
    m_set = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(g_waitMutex);
    return m_set;
}

bool Event::Wait(uint32_t timeoutMs) { return WaitAny({this}, timeoutMs) == 0; }

bool Event::TryAcquireLocked() {
    if (!m_set) return false;
    // An auto-reset event is used up by the one wait that takes it; a manual-reset event stays
    // set.
    if (!m_manualReset) m_set = false;
    return true;
}

Semaphore::Semaphore(uint32_t initial, uint32_t maximum) : m_count(initial), m_maximum(maximum) {}

bool Semaphore::Release(uint32_t count) {
    {
        std::lock_guard lock(g_waitMutex);
        // Subtracting avoids overflow in the sum. With maximum 5 and count 3, releasing 3 fails (3
        // > 2) and changes nothing.
        if (count > m_maximum - m_count) return false;
        m_count += count;
    }
    g_waitCondition.notify_all();
    return true;
}

bool Semaphore::Wait(uint32_t timeoutMs) { return WaitAny({this}, timeoutMs) == 0; }

bool Semaphore::TryAcquireLocked() {
    if (m_count == 0) return false;
    --m_count;
    return true;
}

// Objects are tried in list order, so the lowest signalled index wins and only that object is
// consumed. An empty list or a null entry fails before anything is taken.
uint32_t WaitAny(std::initializer_list<Waitable*> objects, uint32_t timeoutMs) {
    if (objects.size() == 0) return kWaitFailed;
    for (Waitable* w : objects) {
        if (!w) return kWaitFailed;
    }
    std::unique_lock lock(g_waitMutex);
    uint32_t signalled = kWaitTimeout;
    WaitLocked(lock, timeoutMs, [&] {
        uint32_t index = 0;
        for (Waitable* w : objects) {
            if (w->TryAcquireLocked()) {
                signalled = index;
                return true;
            }
            ++index;
        }
        return false;
    });
    return signalled;
}

struct Thread::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    uint32_t exitCode = kStillActive;
    std::thread thread;
};

Thread::~Thread() { Detach(); }

bool Thread::Start(std::function<uint32_t()> body) {
    // Join leaves the state in place, so a second Start is refused until Detach has cleared it.
    if (m_state) return false;
    auto state = std::make_shared<State>();
    try {
        // The thread holds the state itself, so it may outlive this object.
        state->thread = std::thread([state, body = std::move(body)]() mutable {
            const uint32_t code = body();
            // Destroys the body's captures before done is set, so a Join that returns true finds
            // them gone.
            body = nullptr;
            std::lock_guard lock(state->mutex);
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
        std::unique_lock lock(m_state->mutex);
        const auto pred = [&] { return m_state->done; };
        if (timeoutMs == kInfinite) {
            m_state->ended.wait(lock, pred);
        } else if (!m_state->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred)) {
            return false;
        }
    }
    // The body has finished by now, so this wait is short. A repeated Join finds the thread no
    // longer joinable and skips it.
    if (m_state->thread.joinable()) m_state->thread.join();
    return true;
}

bool Thread::IsActive() const {
    if (!m_state) return false;
    std::lock_guard lock(m_state->mutex);
    return !m_state->done;
}

uint32_t Thread::ExitCode() const {
    if (!m_state) return kStillActive;
    std::lock_guard lock(m_state->mutex);
    return m_state->exitCode;
}

void Thread::Detach() {
    if (!m_state) return;
    // Destroying a joinable std::thread terminates the program, so each branch joins or detaches.
    // A thread cannot join itself, and a running one is detached rather than waited for.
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
