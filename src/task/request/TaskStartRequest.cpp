#include "task/request/TaskStartRequest.h"

#include <memory>

#include "engine/DownloadInterface.h"
#include "task/core/TaskT.h"
#include "task/request/TaskStartFollowUpRequest.h"
#include "task/services/StartedTaskLimits.h"

namespace ZkTorvane {

CTaskStartRequestBase::CTaskStartRequestBase(CTaskBasic* basic, const TaskCommandServices& services,
                                             int32_t engineTaskId, bool force)
    : CTaskLoadingCommand(basic, services, ITaskStartCallback::kIid),
      m_engineTaskId(engineTaskId),
      m_force(force) {}

CTaskStartRequestBase::~CTaskStartRequestBase() {
    // Here, not in the final classes: a dropped start ends through this class's
    // failure path alone, which none of them overrides.
    CompleteIfDropped();
    if (m_engineTaskId != NoEngineTask)
        (void)CallEngine<&EngineFunctionTable::delete_task>(m_engineTaskId);
}

HRESULT CTaskStartRequestBase::Prepare() {
    if (!m_basic) return E_POINTER;
    if (m_basic->IsPreDownload()) return kPreDownloadTask;
    switch (m_basic->GetStatusValue()) {
        case TS_Succeeded:
            m_callback.Complete(kTaskAlreadyComplete);
            return S_FALSE;
        case TS_Started:
            m_callback.Complete(S_OK);
            return S_FALSE;
        case TS_StartPending:
            HandOver(S_OK);
            return S_FALSE;
        case TS_StopPending:
            return kTaskStoppingOrWaiting;
        case TS_StartWaiting:
            if (m_basic->IsStartWaitingWithEngineTask()) return kTaskStoppingOrWaiting;
            break;
        default:
            break;
    }
    if (IsHeldBackByLimit()) {
        m_basic->SetStatus(TS_StartWaiting);
        m_callback.Complete(kAlreadyStartWaiting);
        return S_FALSE;
    }
    m_basic->SetStatus(TS_StartPending);
    (void)LoadBasic(1);
    AddStartStatements();
    return S_OK;
}

bool CTaskStartRequestBase::IsHeldBackByLimit() const {
    if (m_force || m_basic->IsBackgroundFlag() || !m_services.limits) return false;
    const uint32_t queue = m_basic->HasCategoryUserName() ? kStartQueueUser : kStartQueueShared;
    uint32_t active = 0;
    if (!m_services.limits->GetQueueActiveTaskCount(queue, m_basic.Get(), &active)) return false;
    return m_services.limits->GetStartedTaskLimit(queue) <= active;
}

void CTaskStartRequestBase::OnLoadFinished(HRESULT result) {
    CTaskT* task = m_basic->GetTaskObject();
    if (FAILED(result) || !task || !task->GetExtraCore()) {
        // Left StartPending, the task would wait for a start that never comes.
        if (m_basic->GetStatusValue() == TS_StartPending) m_basic->SetStatus(TS_StartWaiting);
        m_callback.Complete(FAILED(result) ? result : kAlreadyStartWaiting);
        return;
    }
    const HRESULT hr = m_basic->GetStatusValue() == TS_StartPending ? StartLoadedTask(task)
                                                                    : ResultWhenNoLongerPending();
    // An engine task made anew over a vanished data file runs: the follow-up
    // tells that answer once the task has started.
    if (FAILED(hr) && hr != kEngineTaskCreatedAnew) {
        // A start the task refused without settling its status would leave it
        // active (StartPending) for good.
        if (m_basic->GetStatusValue() == TS_StartPending) m_basic->SetStatus(TS_Failed);
        m_callback.Complete(hr);
        return;
    }
    HandOver(hr);
}

HRESULT CTaskStartRequestBase::StartLoadedTask(CTaskT* task) { return StartWithEngineTask(task); }

HRESULT CTaskStartRequestBase::StartWithEngineTask(CTaskT* task) {
    int32_t engineTaskId = m_engineTaskId;
    // The task owns the engine task from here, whatever it answers.
    m_engineTaskId = NoEngineTask;
    return task->StartTask(&engineTaskId);
}

void CTaskStartRequestBase::HandOver(HRESULT result) {
    auto followUp = std::make_unique<CTaskStartFollowUpRequest>(m_basic.Get(), result);
    (void)followUp->SetCallback(m_callback.GetCallback(), static_cast<ITaskBasic*>(m_basic.Get()),
                                m_callback.GetCookie());
    if (m_basic->GetStatusValue() != TS_StartPending || !m_services.executor) {
        m_callback.Complete(followUp->ResultOfStatus());
        return;
    }
    const HRESULT hr = m_services.executor->Submit(std::move(followUp));
    if (FAILED(hr)) m_callback.Complete(hr);
}

}  // namespace ZkTorvane
