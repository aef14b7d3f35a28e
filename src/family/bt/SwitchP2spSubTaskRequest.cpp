/*
 * Asks the engine to switch a P2SP sub-task and turns the state it answers into the request's
 * result. SetParameters comes first, Submit stores the engine's handle and Query reads the state
 * through it.
 */
#include "family/bt/SwitchP2spSubTaskRequest.h"

#include "family/helper/FamilyRequestCallbacks.h"

namespace ZkTorvane {

int CSwitchP2spSubTaskRequest::IsKindOf(const os::GUID& kind) {
    return kind == SwitchP2spSubTaskRequestKind || CEngineRequest::IsKindOf(kind);
}

const os::IID& CSwitchP2spSubTaskRequest::GetCallbackIid() const {
    return ISwitchP2spSubTaskCallback::kIid;
}

HRESULT CSwitchP2spSubTaskRequest::SetParameters(int32_t engineTask, uint32_t a, uint32_t b) {
    ZK_ASSERT_THREAD(m_threadChecker);
    m_engineTask = engineTask;
    m_a = a;
    m_b = b;
    return 0;
}

// States 5 and 6 both become E_FAIL. A state above 7 counts as success, so a new failing state
// needs its own case here.
HRESULT CSwitchP2spSubTaskRequest::MapSwitchState(uint32_t state) {
    switch (state) {
        case 0:
            return S_OK;
        case 1:
            return S_FALSE;
        case 2:
            return kSecondFileNotSelected;
        case 3:
            return kSecondFileWithoutCid;
        case 4:
            return kFirstFileNotDispatched;
        case 5:
        case 6:
            return E_FAIL;
        case 7:
            return kSubTaskSwitchState7;
        default:
            return S_OK;
    }
}

// SetParameters(task, 11, 22) reaches the engine as task, 22, 11.
HRESULT CSwitchP2spSubTaskRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    // The engine takes the values in the other order.
    return MapEngineSubmitResult(CallEngine<&EngineFunctionTable::submit_switch_p2sp_sub_task_opt>(
        m_engineTask, m_b, m_a, m_handle.Put()));
}

HRESULT CSwitchP2spSubTaskRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    uint32_t state = 0;
    const HRESULT hr = MapEngineQueryResult(
        CallEngine<&EngineFunctionTable::query_switch_p2sp_sub_task_result>(m_handle.Get(), &state),
        &m_handle);
    // The state means something only after S_OK. Any other result passes on unchanged, or the
    // initial 0 would be reported as a successful switch.
    return hr == S_OK ? MapSwitchState(state) : hr;
}

}  // namespace ZkTorvane
