/*
 * Decides how a stop ends from the task's status when it is asked for. Prepare either completes
 * the request on the spot or sets StopPending, and Query then polls until that status has gone.
 * Both read and change the status through m_basic, so Prepare has to run before the first Query.
 */
#include "task/request/TaskStopRequest.h"

#include "engine/DownloadInterface.h"
#include "task/core/TaskT.h"
#include "task/request/TaskRequestRefresh.h"

namespace ZkTorvane {

namespace {

bool HasEngineTask(CTaskT* task) { return task && task->GetEngineTask() != NoEngineTask; }

}  // namespace

CTaskStopRequest::CTaskStopRequest(CTaskBasic* basic) : m_basic(basic) {}

int CTaskStopRequest::IsKindOf(const os::GUID& kind) {
    return kind == kTaskStopRequestId || CEngineRequest::IsKindOf(kind);
}

HRESULT CTaskStopRequest::CompleteAtOnce() {
    Complete(S_OK);
    return S_FALSE;
}

HRESULT CTaskStopRequest::Prepare() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_basic) return E_INVALIDARG;
    CTaskT* task = m_basic->GetTaskObject();
    const uint32_t status = m_basic->GetStatusValue();
    switch (status) {
        // A stop already under way is joined: the engine gets no second stop call, and this
        // request polls for the same end.
        case TS_StopPending:
            return S_OK;
        case TS_StartPending:
            return kTaskStoppingOrWaiting;
        case TS_Stopped:
        case TS_Succeeded:
        case TS_Failed:
            return CompleteAtOnce();
        case TS_Seeding:
            if (task) {
                (void)task->StopEngineTask();
                task->DestroyEngineTask();
            }
            m_basic->SetStatus(TS_Succeeded);
            return CompleteAtOnce();
        default:
            break;
    }
    // With no engine task there is nothing to wind down, so polling would wait for nothing.
    if (!HasEngineTask(task)) {
        m_basic->SetStatus(TS_Stopped);
        return CompleteAtOnce();
    }
    // StopPending must be set before Query runs, which could otherwise read Started and answer
    // S_FALSE.
    m_basic->SetStatus(TS_StopPending);
    // A waiting task's engine task was never started.
    if (status != TS_StartWaiting) (void)task->StopEngineTask();
    return S_OK;
}

HRESULT CTaskStopRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    // The refresh comes first because it may change the status tested below.
    RefreshTaskFromEngine(m_basic.Get());
    switch (m_basic->GetStatusValue()) {
        case TS_StopPending:
            return E_PENDING;
        case TS_Stopped:
        case TS_Succeeded:
        case TS_Failed:
            return S_OK;
        default:
            return S_FALSE;
    }
}

bool CTaskStopRequest::IsTargetGone() {
    ZK_ASSERT_THREAD(m_threadChecker);
    return m_basic->IsDestroyed() == S_OK;
}

}  // namespace ZkTorvane
