/*
 * Fetches the play id and, while the process does not know it, the play port, and stores both in
 * the target. Prepare completes without the engine when both are there; otherwise Submit starts
 * one or two engine operations and Query polls them until the request can end. Whether
 * m_portHandle is held tells Query if the port was asked for at all.
 */
#include "task/fileop/PlayUrlRequest.h"

namespace ZkTorvane {

CPlayUrlRequest::CPlayUrlRequest(IPlayUrlTarget* target) : m_target(target) {}

int CPlayUrlRequest::IsKindOf(const os::GUID& kind) {
    return kind == kPlayUrlRequestId || CEngineRequest::IsKindOf(kind);
}

HRESULT CPlayUrlRequest::Prepare() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_target) return E_INVALIDARG;
    if (m_target->GetPlayId() == 0 || m_target->GetSharedPlayPort() == 0) return S_OK;
    // The callback is told here, before Prepare returns; S_FALSE then keeps the caller from
    // submitting a request that is already complete.
    Complete(S_OK);
    return S_FALSE;
}

HRESULT CPlayUrlRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    const int32_t engineTask = m_target->GetEngineTaskId();
    if (engineTask == NoEngineTask) return E_FAIL;
    if (m_target->GetSharedPlayPort() == 0 &&
        CallEngine<&EngineFunctionTable::submit_get_play_port_opt>(m_portHandle.Put()) != 0) {
        m_portHandle.Release();
        return E_FAIL;
    }
    // The port's operation may be running by now. If the id is refused, its handle stays in
    // m_portHandle and goes back when the request is destroyed.
    if (CallEngine<&EngineFunctionTable::submit_get_play_id_opt>(engineTask, m_idHandle.Put()) !=
        0) {
        m_idHandle.Release();
        return E_FAIL;
    }
    return E_PENDING;
}

HRESULT CPlayUrlRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    uint64_t playId = 0;
    HRESULT hr = MapEngineQueryResult(
        CallEngine<&EngineFunctionTable::query_get_play_id_result>(m_idHandle.Get(), &playId),
        &m_idHandle);
    // Without the id's operation the request cannot succeed, so the port's answer is no longer
    // waited for.
    if (hr == E_FAIL && !m_idHandle.IsHeld()) m_portHandle.Release();
    if (hr != S_OK) return hr;
    if (m_portHandle.IsHeld()) {
        uint16_t port = 0;
        const int32_t answer =
            CallEngine<&EngineFunctionTable::query_get_play_port_result>(m_portHandle.Get(), &port);
        // A URL needs both: the id's answer repeats until the port's has come.
        if (answer == EngineResultPending) return E_PENDING;
        if (answer == NoEngineOperation) {
            m_portHandle.Forget();
            m_idHandle.Release();
        } else if (answer == 0) {
            m_target->SetSharedPlayPort(port);
        }
    }
    // Written only after the port's turn, so the target shows no new play id while the port is
    // still pending.
    m_target->SetPlayId(playId);
    return S_OK;
}

}  // namespace ZkTorvane
