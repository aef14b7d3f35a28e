/*
 * Adapts a task basic to the interface the load command works on. Calls are forwarded to the basic
 * and no state is copied, so two wrappers of the same basic see the same level and loading marks.
 * Construction and destruction bracket one planned load on the basic.
 */
#include "task/load/LoadingTaskBasic.h"

namespace ZkTorvane {

CLoadingTaskBasic::CLoadingTaskBasic(CTaskBasic* basic) : m_basic(os::ComPtr<CTaskBasic>(basic)) {
    m_basic->AddPlannedLoad();
}

// The count is dropped in the body, while m_basic still holds its reference. The last release of a
// wrapper must come on the interface thread.
CLoadingTaskBasic::~CLoadingTaskBasic() {
    ZK_ASSERT_THREAD(m_thread);
    m_basic->RemovePlannedLoad();
}

uint64_t CLoadingTaskBasic::GetLoadTaskId() {
    ZK_ASSERT_THREAD(m_thread);
    return static_cast<uint64_t>(m_basic->GetTaskId());
}

int32_t CLoadingTaskBasic::GetLoadTaskType() {
    ZK_ASSERT_THREAD(m_thread);
    return static_cast<int32_t>(m_basic->GetTypeValue());
}

int32_t CLoadingTaskBasic::GetLoadLevel() {
    ZK_ASSERT_THREAD(m_thread);
    return static_cast<int32_t>(m_basic->GetLoadLevel());
}

uint16_t CLoadingTaskBasic::GetLoadingMarks() {
    ZK_ASSERT_THREAD(m_thread);
    return m_basic->GetFlags() & (kLoadingBaseMark | kLoadingDetailMark);
}

void CLoadingTaskBasic::SetLoadingMarks(uint16_t marks) {
    ZK_ASSERT_THREAD(m_thread);
    m_basic->SetLoadingMarks(marks, true);
}

void CLoadingTaskBasic::ClearLoadingMarks(uint16_t marks) {
    ZK_ASSERT_THREAD(m_thread);
    m_basic->SetLoadingMarks(marks, false);
}

CTaskBasic* CLoadingTaskBasic::GetTaskBasic() {
    ZK_ASSERT_THREAD(m_thread);
    return m_basic.Get();
}

// Asks the task for ILoadingTaskBasic, which other kinds of loading task do not offer. The pointer
// returned carries no reference of its own, so the wrapper or another holder must keep the basic
// alive.
CTaskBasic* CLoadingTaskBasic::BasicOf(ILoadingTask* task) {
    os::ComPtr<ILoadingTaskBasic> basic;
    if (!task || FAILED(os::ComPtr<ILoadingTask>(task).As(&basic))) return nullptr;
    return basic->GetTaskBasic();
}

}  // namespace ZkTorvane
