/*
 * Runs an entry on one thread for its owner: Start refuses while a thread is held, and Close joins
 * without limit before letting go.
 */
#include "foundation/command/WorkerThread.h"

namespace ZkTorvane {

bool CWorkerThread::Start() {
    if (m_thread.IsStarted()) return false;
    m_state = 0;
    return m_thread.Start([this] { return m_entry->ThreadMain(&m_state, m_parameter); });
}

bool CWorkerThread::Join(uint32_t timeoutMs) { return m_thread.Join(timeoutMs); }

void CWorkerThread::Close() {
    if (!m_thread.IsStarted()) return;
    m_thread.Join(os::kInfinite);
    m_thread.Detach();
}

}  // namespace ZkTorvane
