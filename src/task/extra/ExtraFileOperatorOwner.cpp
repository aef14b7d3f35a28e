/*
 * Lets a task's extra act as the owner of a file operator by forwarding each question to the
 * extra, its basic data or its task manager. These parts may be absent, so the methods answer with
 * a neutral value or do nothing in that case.
 */
#include "task/extra/ExtraFileOperatorOwner.h"

#include "foundation/command/CommandProcessor.h"
#include "platform/com/Com.h"
#include "task/basic/TaskBasic.h"
#include "task/extra/TaskExtra.h"
#include "task/fileop/TaskFileOperator.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

// Owner references are counted on the extra itself. m_extra is a plain pointer, so this object
// does not keep the extra alive by its own existence.
void CExtraFileOperatorOwner::AddRefOwner() { static_cast<ITaskExtraCore*>(m_extra)->AddRef(); }

void CExtraFileOperatorOwner::ReleaseOwner() { static_cast<ITaskExtraCore*>(m_extra)->Release(); }

uint64_t CExtraFileOperatorOwner::GetTaskId() {
    CTaskBasic* basic = m_extra->TaskBasic();
    // Without basic data the answer is all bits set, not 0.
    return basic ? static_cast<uint64_t>(basic->GetTaskId()) : ~uint64_t{0};
}

int32_t CExtraFileOperatorOwner::GetEngineTaskId() { return m_extra->EngineTaskId(); }

CCommandProcessor* CExtraFileOperatorOwner::GetCommandExecutor() {
    return m_extra->GetCommandExecutor();
}

// The qualified name bypasses virtual dispatch: CTaskExtra's own answer is used even if a derived
// extra overrides it.
bool CExtraFileOperatorOwner::IsPersistent() { return m_extra->CTaskExtra::IsPersistent() != 0; }

uint32_t CExtraFileOperatorOwner::GetTaskStatus() {
    CTaskBasic* basic = m_extra->TaskBasic();
    return basic ? basic->GetStatusValue() : TS_Unknown;
}

HRESULT CExtraFileOperatorOwner::GetTaskExtra(ITaskExtra** ppExtra) {
    if (!ppExtra) return E_INVALIDARG;
    // On this path *ppExtra is not written, so a caller must check the result before using it. On
    // success the temporary ComPtr's reference is detached and belongs to the caller.
    if (!m_extra->LinkedTask()) return E_FAIL;
    *ppExtra = os::ComPtr<ITaskExtra>(static_cast<ITaskExtraCore*>(m_extra)).Detach();
    return S_OK;
}

bool CExtraFileOperatorOwner::HasTaskMgr() { return m_extra->GetTaskMgr() != nullptr; }

void CExtraFileOperatorOwner::FireHeadFirstStatusChanged(ITaskFileOperator4* fileOperator) {
    // Without a manager the event is dropped, not kept for later.
    if (ITaskManagerServices* manager = m_extra->GetTaskMgr())
        manager->FireHeadFirstStatusChanged(fileOperator);
}

void CExtraFileOperatorOwner::FireRemoteTaskStatusChanged(CTaskFileOperator* fileOperator) {
    if (ITaskManagerServices* manager = m_extra->GetTaskMgr())
        manager->FireRemoteTaskStatusChanged(static_cast<ITaskFileOperator3*>(fileOperator));
}

}  // namespace ZkTorvane
