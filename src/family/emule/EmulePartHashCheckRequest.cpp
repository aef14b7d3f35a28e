/*
 * Carries one asynchronous part-hash question to the engine: Bind supplies the extra, Submit
 * obtains a handle, and Query polls that handle until an answer can go into the extra. Submit
 * answers E_PENDING whatever the engine said and leaves a failure in m_failAtFirstPoll for the
 * first Query, so success and failure take the same path to the callback.
 */
#include "family/emule/EmulePartHashCheckRequest.h"

#include "engine/DownloadInterface.h"
#include "family/emule/EmuleTaskExtra.h"

namespace ZkTorvane {

int CEmulePartHashCheckRequest::IsKindOf(const os::GUID& kind) {
    return kind == kEmulePartHashCheckRequestId || CEngineRequest::IsKindOf(kind);
}

HRESULT CEmulePartHashCheckRequest::Bind(CEmuleTaskExtra* extra) {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!extra) return E_FAIL;
    m_extra = os::ComPtr<CEmuleTaskExtra>(extra);
    return S_OK;
}

const os::IID& CEmulePartHashCheckRequest::GetCallbackIid() const {
    return IPartHashCheckCallback::kIid;
}

const os::IID* CEmulePartHashCheckRequest::GetSourceIid() const {
    return &IEmulePartHashCheck::kIid;
}

HRESULT CEmulePartHashCheckRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    const int32_t engineTask = m_extra ? m_extra->GetEngineTask() : NoEngineTask;
    if (engineTask != NoEngineTask &&
        CallEngine<&EngineFunctionTable::submit_is_part_hash_valid_opt>(engineTask,
                                                                        m_handle.Put()) == 0)
        return E_PENDING;
    // The caller hears a missing engine task or a refusal through its callback.
    m_failAtFirstPoll = true;
    return E_PENDING;
}

HRESULT CEmulePartHashCheckRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (m_failAtFirstPoll) return E_FAIL;
    uint32_t valid = 1;
    const HRESULT hr = MapEngineQueryResult(
        CallEngine<&EngineFunctionTable::query_is_part_hash_valid_result>(m_handle.Get(), &valid),
        &m_handle);
    // Only S_OK stores the value, so a pending or failed poll keeps the extra's earlier answer.
    // m_extra cannot be null here: without it Submit set m_failAtFirstPoll and Query has returned
    // already.
    if (hr == S_OK) m_extra->SetPartHashValid(valid);
    return hr;
}

}  // namespace ZkTorvane
