/*
 * Plans the load of one task and passes its outcome to the caller's callback, whether the load ran
 * or was not needed.
 */
#include "task/request/TaskLoadOperation.h"

namespace ZkTorvane {

CTaskLoadOperation::CTaskLoadOperation(CTaskBasic* basic, uint32_t level,
                                       const TaskCommandServices& services)
    : CTaskLoadingCommand(basic, services, ITaskLoadCallback::kIid), m_level(level) {}

HRESULT CTaskLoadOperation::Prepare() {
    if (!m_basic) return E_INVALIDARG;
    if (LoadBasic(m_level == 0 ? 0 : 1) == 0) return S_OK;
    m_callback.Complete(S_OK);
    return S_FALSE;
}

// CompleteIfDropped is called here because in the base destructor a virtual call would no longer
// reach this class's OnLoadFinished.
CTaskLoadOperation::~CTaskLoadOperation() { CompleteIfDropped(); }

void CTaskLoadOperation::OnLoadFinished(HRESULT result) { m_callback.Complete(result); }

}  // namespace ZkTorvane
