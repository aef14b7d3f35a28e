/*
 * Asks the engine for a task's failure code in three steps: Prepare decides whether asking is
 * needed, Submit starts the query or joins a running one, and Query polls until the answer can be
 * stored. The target's pending mark is shared between requests, while m_ownsMark tells the request
 * that set it from those that wait.
 */
#include "task/extra/FailureDetailRequest.h"

#include "engine/DownloadInterface.h"

namespace ZkTorvane {

CFailureDetailRequest::CFailureDetailRequest(IFailureDetailTarget* extra) : m_extra(extra) {}

// A mark left set after a lost handle would hold every later request back.
CFailureDetailRequest::~CFailureDetailRequest() {
    m_handle.Release();
    // m_ownsMark becomes true after a successful engine call, so a waiter that ends early leaves
    // the other request's mark alone.
    if (m_ownsMark) m_extra->SetFailureDetailPending(false);
}

int CFailureDetailRequest::IsKindOf(const os::GUID& kind) {
    return kind == kFailureDetailRequestId || CEngineRequest::IsKindOf(kind);
}

HRESULT CFailureDetailRequest::Prepare() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_extra) return E_INVALIDARG;
    // A pending mark is enough to submit, even without an engine task: the request then just waits
    // for the other one's code.
    const bool submit = m_extra->GetStoredFailureCode() == 0 &&
                        (m_extra->IsFailureDetailPending() ||
                         (m_extra->HasTask() && m_extra->GetEngineTaskId() != NoEngineTask));
    if (submit) return S_OK;
    Complete(S_OK);
    return S_FALSE;
}

HRESULT CFailureDetailRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (m_extra->IsFailureDetailPending()) return E_PENDING;
    const int32_t engineTask = m_extra->GetEngineTaskId();
    if (engineTask == NoEngineTask) return E_FAIL;
    if (CallEngine<&EngineFunctionTable::submit_get_failure_detail_opt>(engineTask,
                                                                        m_handle.Put()) != 0) {
        return E_FAIL;
    }
    m_extra->SetFailureDetailPending(true);
    m_ownsMark = true;
    return E_PENDING;
}

HRESULT CFailureDetailRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_ownsMark) {
        // Waiting for the request that holds the mark.
        if (m_extra->IsFailureDetailPending()) return E_PENDING;
        // The mark is gone. No stored code on a task that still counts as failed means its holder
        // ended without an answer.
        if (m_extra->GetStoredFailureCode() != 0) return S_OK;
        return m_extra->IsTaskFailedOrWithoutBasic() ? E_FAIL : S_OK;
    }
    uint32_t code = 0;
    const HRESULT hr = MapEngineQueryResult(
        CallEngine<&EngineFunctionTable::query_get_failure_detail_result>(m_handle.Get(), &code),
        &m_handle);
    if (hr != S_OK) return hr;
    // A task that runs again meanwhile has no failure to explain.
    if (m_extra->IsTaskFailedOrWithoutBasic()) m_extra->StoreEngineFailureCode(code);
    return S_OK;
}

}  // namespace ZkTorvane
