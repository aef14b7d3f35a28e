// Threads, events and semaphores. No thread is ever killed: a thread that does
// not end in time keeps running on the data it owns, and the Thread object lets go of it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

namespace os {

constexpr uint32_t kInfinite = 0xFFFFFFFF;
constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

class Waitable {
public:
    virtual ~Waitable() = default;

protected:
    friend uint32_t WaitAny(std::initializer_list<Waitable*>, uint32_t);
    // Called under the shared wait lock: true (and consumed, for auto-reset
    // objects) when the object is signalled.
    virtual bool TryAcquireLocked() = 0;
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
    bool TryAcquireLocked() override;
    const bool m_manualReset;
    bool m_set;  // guarded by the shared wait lock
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
    bool TryAcquireLocked() override;
    uint32_t m_count;  // guarded by the shared wait lock
    const uint32_t m_maximum;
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
