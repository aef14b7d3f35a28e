/*
 * Finds out whether an engine task supports play dispatch, in three steps. Prepare answers at once
 * when the extra already knows, Submit starts the engine's query and keeps its handle, and Query
 * polls that handle and writes the result into the extra. Submit uses m_extra unchecked, so
 * Prepare has to accept the request first.
 */
#include "task/extra/DispatchStrategySupportRequest.h"

#include "engine/DownloadInterface.h"
#include "foundation/KernelResults.h"

namespace ZkTorvane {

namespace {
// The strategy asked about: play dispatch.
constexpr uint32_t kPlayDispatchStrategy = 1;
constexpr uint32_t kEngineUndetermined = 0;
constexpr uint32_t kEngineSupported = 1;
}  // namespace

CDispatchStrategySupportRequest::CDispatchStrategySupportRequest(IDispatchSupportTarget* extra)
    : m_extra(extra) {}

int CDispatchStrategySupportRequest::IsKindOf(const os::GUID& kind) {
    return kind == kDispatchStrategySupportRequestId || CEngineRequest::IsKindOf(kind);
}

HRESULT CDispatchStrategySupportRequest::Prepare() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_extra) return E_INVALIDARG;
    // An extra without a task passes this check. If its state is unknown it gets as far as Submit,
    // which answers E_FAIL for the missing engine task.
    if (m_extra->HasTask() && m_extra->GetEngineTaskId() == NoEngineTask)
        return kNoEngineTaskForOperation;
    if (m_extra->GetPlayDispatchSupportedState() == kPlayDispatchUnknown) return S_OK;
    Complete(S_OK);
    return S_FALSE;
}

HRESULT CDispatchStrategySupportRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    const int32_t engineTask = m_extra->GetEngineTaskId();
    if (engineTask == NoEngineTask) return E_FAIL;
    if (CallEngine<&EngineFunctionTable::submit_get_is_support_dispatch_strategy_opt>(
            engineTask, kPlayDispatchStrategy, m_handle.Put()) != 0) {
        return E_FAIL;
    }
    return E_PENDING;
}

HRESULT CDispatchStrategySupportRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    uint32_t state = kEngineUndetermined;
    const HRESULT hr = MapEngineQueryResult(
        CallEngine<&EngineFunctionTable::query_get_is_support_dispatch_strategy_result>(
            m_handle.Get(), &state),
        &m_handle);
    // A pending or failed query leaves here before the extra is touched, so its state stays as it
    // was.
    if (hr != S_OK) return hr;
    // Stored as it came, the engine's "undetermined" would read as "not supported".
    if (state != kEngineUndetermined)
        m_extra->SetPlayDispatchSupportedState(
            state == kEngineSupported ? kPlayDispatchSupported : kPlayDispatchNotSupported);
    return S_OK;
}

}  // namespace ZkTorvane
