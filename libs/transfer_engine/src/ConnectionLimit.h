// Counts the connections open under one limit: the engine-wide maximum
// (set_global_connection_limit) or one task's own (set_original_url_thread_num).
// A connection holds a slot of its task's limit and one of the engine's for as
// long as it is open; one that finds either full waits. Any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>

#include "platform/sync/Mutex.h"

namespace te {

class ConnectionLimit final {
public:
    ConnectionLimit() = default;
    ConnectionLimit(const ConnectionLimit&) = delete;
    ConnectionLimit& operator=(const ConnectionLimit&) = delete;

    // The engine-wide limit every connection of every task counts against.
    static ConnectionLimit& Engine();

    // At most maximum connections at once; 0 lifts the limit. Slots already
    // held stay; a lower maximum lets no new one open until enough closed.
    void SetMaximum(uint32_t maximum);
    // Takes a slot, waiting while every one is held; false, holding none, once
    // stop is set.
    bool Acquire(const std::atomic<bool>& stop);
    void Release();
    uint32_t InUse() const;

private:
    // A waiter looks at stop this often.
    static constexpr int kStopCheckMs = 50;

    mutable os::Mutex m_mutex;
    std::condition_variable m_freed;
    // Guarded by m_mutex:
    uint32_t m_maximum GUARDED_BY(m_mutex) = 0;
    uint32_t m_inUse GUARDED_BY(m_mutex) = 0;
};

// One connection's slots: its task's and the engine's, taken in that order
// (every connection takes them in the same order, so none waits holding an
// engine slot another task's connection needs) and given back when it goes.
class ConnectionSlot final {
public:
    ConnectionSlot(ConnectionLimit& task, const std::atomic<bool>& stop);
    ~ConnectionSlot();
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

    // False when the wait ended on stop: the connection must not open.
    bool Held() const { return m_engineHeld; }

private:
    ConnectionLimit& m_task;
    bool m_taskHeld = false;
    bool m_engineHeld = false;
};

}  // namespace te
