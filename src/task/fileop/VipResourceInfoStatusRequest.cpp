/*
 * Finds out whether a file has accelerating resources and stores the status, count and GCID in the
 * target. There are two paths: a task that skips block refresh never reaches the engine and only
 * watches the target's status, while others submit a question and poll its handle. Prepare must
 * come first, as it stores the flag that decides whether Query keeps waiting or asking.
 */
#include "task/fileop/VipResourceInfoStatusRequest.h"

#include "task/vip/VipResourceStatus.h"

namespace ZkTorvane {
namespace {

// Serves as the length asked for, the buffer size and the only length accepted back.
constexpr uint32_t kGcidSize = 20;
constexpr uint32_t kEngineStateDecided = 2;

}  // namespace

CVipResourceInfoStatusRequest::CVipResourceInfoStatusRequest(IVipResourceTarget* target)
    : m_target(target) {}

int CVipResourceInfoStatusRequest::IsKindOf(const os::GUID& kind) {
    return kind == kVipResourceInfoStatusRequestId || CEngineRequest::IsKindOf(kind);
}

HRESULT CVipResourceInfoStatusRequest::Prepare(bool resubmit) {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_target) return E_INVALIDARG;
    if (VipStatusHasList(m_target->GetVipStatus())) {
        Complete(S_OK);
        return S_FALSE;
    }
    m_resubmit = resubmit;
    return S_OK;
}

HRESULT CVipResourceInfoStatusRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    // Query touches no handle for such a task, so it can give the first answer right away: S_OK,
    // E_PENDING or E_FAIL.
    if (m_target->SkipsBlockRefresh()) return Query();
    if (!m_target->PassesStatusGuard()) return E_FAIL;
    return SubmitToEngine();
}

HRESULT CVipResourceInfoStatusRequest::SubmitToEngine() {
    if (CallEngine<&EngineFunctionTable::submit_get_acc_cdn_res_count_and_gcid_opt>(
            m_target->GetEngineTaskId(), m_target->GetFileIndex(), kGcidSize, m_handle.Put()) !=
        0) {
        m_handle.Release();
        return E_FAIL;
    }
    return E_PENDING;
}

HRESULT CVipResourceInfoStatusRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    // The refresh of such a task brings the status; this request only waits for it.
    if (m_target->SkipsBlockRefresh()) {
        if (VipStatusHasList(m_target->GetVipStatus())) return S_OK;
        return m_resubmit ? E_PENDING : E_FAIL;
    }
    uint32_t count = 0;
    uint32_t state = 0;
    uint8_t gcid[kGcidSize] = {};
    uint32_t gcidLength = kGcidSize;
    // A task the engine no longer has answers NoEngineTask; its handle is still
    // the engine's and goes back with the request.
    const HRESULT hr = MapEngineQueryResult(
        CallEngine<&EngineFunctionTable::query_get_acc_cdn_res_count_and_gcid_result>(
            m_handle.Get(), &count, &state, gcid, &gcidLength),
        &m_handle);
    if (hr != S_OK) return hr;
    const uint32_t status = VipStatusFromEngine(state, count);
    // State 2 with count 5 stores 5; state 2 with count 0 changes the status but keeps the old
    // count.
    if (status == kVipStatusWithResources) m_target->SetVipResourceCount(count);
    m_target->SetVipStatus(status);
    if (state == kEngineStateDecided) {
        // A GCID of another length is left out, yet the request still succeeds with its status.
        if (gcidLength == kGcidSize) m_target->SetAcceleratedGcid(gcid);
        return S_OK;
    }
    if (!m_resubmit) return S_OK;
    // The old question's handle goes back before SubmitToEngine fills m_handle again. The guard is
    // asked anew because polls may lie between the two submits.
    m_handle.Release();
    if (!m_target->PassesStatusGuard()) return E_FAIL;
    return SubmitToEngine();
}

}  // namespace ZkTorvane
