#include "kernel/TaskMgr.h"

#include <algorithm>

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

void CTaskMgr::AddTaskInUse(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    const auto held = [basic](const os::ComPtr<CTaskBasic>& b) { return b.Get() == basic; };
    if (!basic || std::any_of(m_tasksInUse.begin(), m_tasksInUse.end(), held)) return;
    m_tasksInUse.emplace_back(basic);
}

}  // namespace ZkTorvane
