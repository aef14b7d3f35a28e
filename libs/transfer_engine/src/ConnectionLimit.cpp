/*
 * A counting limiter whose waiters sleep in short timed waits, so a freed slot, a changed maximum
 * or the stop flag each gets them moving, while the slot class pairs a task's count with the
 * engine's.
 */
#include "ConnectionLimit.h"

#include <chrono>

namespace te {

ConnectionLimit& ConnectionLimit::Engine() {
    // Never deleted, so connections closing during process exit still find it.
    static ConnectionLimit* limit = new ConnectionLimit;
    return *limit;
}

void ConnectionLimit::SetMaximum(uint32_t maximum) {
    {
        os::MutexLock lock(m_mutex);
        m_maximum = maximum;
    }
    m_freed.notify_all();
}

bool ConnectionLimit::Acquire(const std::atomic<bool>& stop) {
    os::MutexLock lock(m_mutex);
    while (m_maximum != 0 && m_inUse >= m_maximum) {
        if (stop) return false;
        (void)lock.WaitUntil(
            m_freed, std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopCheckMs));
    }
    ++m_inUse;
    return true;
}

void ConnectionLimit::Release() {
    {
        os::MutexLock lock(m_mutex);
        --m_inUse;
    }
    m_freed.notify_one();
}

uint32_t ConnectionLimit::InUse() const {
    os::MutexLock lock(m_mutex);
    return m_inUse;
}

ConnectionSlot::ConnectionSlot(ConnectionLimit& task, const std::atomic<bool>& stop)
    : m_task(task) {
    m_taskHeld = m_task.Acquire(stop);
    // When only the engine's wait ends on stop, the destructor gives back just the task's slot.
    m_engineHeld = m_taskHeld && ConnectionLimit::Engine().Acquire(stop);
}

ConnectionSlot::~ConnectionSlot() {
    if (m_engineHeld) ConnectionLimit::Engine().Release();
    if (m_taskHeld) m_task.Release();
}

}  // namespace te
