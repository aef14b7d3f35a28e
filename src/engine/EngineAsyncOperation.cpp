#include "engine/EngineAsyncOperation.h"

#include <cassert>

namespace ZkTorvane {

CEngineAsyncOperation::CEngineAsyncOperation(uint32_t intervalMs, uint32_t timeoutMs)
    : m_interval(intervalMs), m_timeout(timeoutMs) {}

int CEngineAsyncOperation::IsKindOf(const os::GUID& kind) {
    return kind == EngineAsyncOperationKind || CTimedCommand::IsKindOf(kind);
}

void CEngineAsyncOperation::AssertValidState() const {
    assert(m_completed <= 1);
    assert(!m_targetGone || m_queryDepth == 0 || m_completed);
}

bool CEngineAsyncOperation::Complete(HRESULT result) {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (m_completed) return true;
    m_completed = 1;
    m_result = result;
    const os::WeakPtr<CEngineAsyncOperation> self = m_weakFactory.GetWeakPtr();
    OnCompleted(result);
    if (!self) return false;
    AssertValidState();
    return true;
}

HRESULT CEngineAsyncOperation::Execute() {
    ZK_ASSERT_THREAD(m_threadChecker);
    const HRESULT r = Submit();
    if (r == E_PENDING) return StartTimer(m_interval, m_timeout) ? S_OK : E_FAIL;
    if (FAILED(r)) return r;  // refused: the processor deletes the request, no callback
    Complete(r);
    return S_FALSE;
}

int32_t CEngineAsyncOperation::GetPriority() {
    ZK_ASSERT_THREAD(m_threadChecker);
    // Deleting here would pull the request out from under the processor's walk.
    if (!m_completed && !m_targetGone && IsTargetGone()) m_targetGone = true;
    return 1;
}

void CEngineAsyncOperation::OnTick(bool timedOut) {
    ZK_ASSERT_THREAD(m_threadChecker);
    const os::WeakPtr<CEngineAsyncOperation> self = m_weakFactory.GetWeakPtr();
    HRESULT r;
    if (m_targetGone) {
        StopTimer();
        r = kEngineRequestTaskGone;
    } else if (timedOut) {
        // The timer is already stopped; a timed-out request never queries again.
        r = GetTimeoutResult();
        if (!self) return;
    } else {
        ++m_queryDepth;
        r = Query();
        if (!self) return;  // a call-back inside Query shut the executor down
        --m_queryDepth;
        // Still pending, unless a tick nested in this Query completed the request
        // (stopping its timer) and left the finish to us: nothing would tick it again.
        if (r == E_PENDING && !m_completed) return;
        StopTimer();
    }
    if (!Complete(r)) return;  // the call-back shut the executor down, which deleted us
    // Reached again from a call-back inside our own Query: the outer tick finishes,
    // with the result the request completed with.
    if (m_queryDepth == 0) Finish(m_result);
}

}  // namespace ZkTorvane
