/*
 * Keeps one window timer alive while the reference count is above zero; m_id doubles as the
 * running flag, with 0 for stopped.
 */
#include "kernel/tasks/TaskMgrTimer.h"

#include <utility>

#include "platform/MessageLoop.h"

namespace ZkTorvane {

CTaskMgrTimer::CTaskMgrTimer(std::function<CMessageWindow*()> window, std::function<void()> tick)
    : m_window(std::move(window)), m_tick(std::move(tick)) {}

CTaskMgrTimer::~CTaskMgrTimer() { Stop(); }

void CTaskMgrTimer::AddReference() {
    ZK_ASSERT_THREAD(m_thread);
    ++m_references;
    if (m_id != 0) return;
    if (CMessageWindow* window = m_window()) m_id = window->SetTimer(kIntervalMs);
}

void CTaskMgrTimer::ReleaseReference() {
    ZK_ASSERT_THREAD(m_thread);
    // A surplus release is ignored; decrementing 0 would wrap the unsigned count to 4294967295.
    if (m_references == 0) return;
    if (--m_references == 0) Stop();
}

void CTaskMgrTimer::Reset() {
    ZK_ASSERT_THREAD(m_thread);
    m_references = 0;
    Stop();
}

void CTaskMgrTimer::Stop() {
    ZK_ASSERT_THREAD(m_thread);
    if (m_id == 0) return;
    if (CMessageWindow* window = m_window()) (void)window->KillTimer(m_id);
    // Cleared even when the window is already gone, so that a later reference can set a new timer.
    m_id = 0;
}

bool CTaskMgrTimer::ProcessWindowMessage(uint32_t message, uintptr_t wParam) {
    ZK_ASSERT_THREAD(m_thread);
    if (message == os::WM_TIMER && m_id != 0 && wParam == m_id) m_tick();
    return false;
}

}  // namespace ZkTorvane
