#include "kernel/TaskMgr.h"

namespace ZkTorvane {

void CTaskMgr::RaiseTaskIdCounter(uint64_t value) {
    ZK_ASSERT_THREAD(m_thread);
    if (value > m_taskIdCounter) m_taskIdCounter = value;
}

void CTaskMgr::RefreshTasks(int /*full*/) {
    ZK_ASSERT_THREAD(m_thread);
    // TODO(issue 37): the refresh pass over the keeper's active tasks.
}

bool CTaskMgr::ProcessWindowMessage(os::HWND, uint32_t, os::WPARAM, os::LPARAM, os::LRESULT*) {
    ZK_ASSERT_THREAD(m_thread);
    // TODO(issue 37): the scheduler timer and the deletion jobs' messages.
    return false;
}

}  // namespace ZkTorvane
