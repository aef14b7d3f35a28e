/*
 * Turns the basic's status into the answer of a finished start. Each poll refreshes the task first
 * and reads the status afterwards, so a change the refresh brings is answered in the same poll.
 */
#include "task/request/TaskStartFollowUpRequest.h"

#include "foundation/KernelResults.h"
#include "task/request/TaskRequestRefresh.h"

namespace ZkTorvane {

CTaskStartFollowUpRequest::CTaskStartFollowUpRequest(CTaskBasic* basic, HRESULT storedResult)
    : m_basic(basic), m_storedResult(storedResult) {}

int CTaskStartFollowUpRequest::IsKindOf(const os::GUID& kind) {
    return kind == kTaskStartFollowUpRequestId || CEngineRequest::IsKindOf(kind);
}

HRESULT CTaskStartFollowUpRequest::ResultOfStatus() const {
    ZK_ASSERT_THREAD(m_threadChecker);
    const uint32_t status = m_basic->GetStatusValue();
    if (status == TS_StartPending) return E_PENDING;
    // Checked only after StartPending, so a stored result cannot end the wait early:
    // kEngineTaskCreatedAnew gives E_PENDING while the start is pending and kEngineTaskCreatedAnew
    // once the status is Started.
    if (m_storedResult != S_OK) return m_storedResult;
    switch (status) {
        case TS_Started:
            return S_OK;
        case TS_StartWaiting:
            return kAlreadyStartWaiting;
        case TS_Succeeded:
        case TS_Seeding:
            return kTaskAlreadyComplete;
        case TS_Failed:
            return E_FAIL;
        default:
            return S_FALSE;
    }
}

HRESULT CTaskStartFollowUpRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    RefreshTaskFromEngine(m_basic.Get());
    return ResultOfStatus();
}

bool CTaskStartFollowUpRequest::IsTargetGone() {
    ZK_ASSERT_THREAD(m_threadChecker);
    return m_basic->IsDestroyed() == S_OK;
}

}  // namespace ZkTorvane
