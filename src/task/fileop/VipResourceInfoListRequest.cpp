/*
 * Fetches the list of accelerating servers for one file and stores it in the target. Prepare
 * either completes the request without the engine or sizes m_entries, Submit asks for that many
 * entries, and Query polls until the answer is there. The size of m_entries is the room all three
 * agree on, so Submit may only follow a Prepare that returned S_OK.
 */
#include "task/fileop/VipResourceInfoListRequest.h"

#include <algorithm>
#include <new>

#include "foundation/KernelResults.h"
#include "task/vip/VipResourceInfo.h"
#include "task/vip/VipResourceStatus.h"

namespace ZkTorvane {

CVipResourceInfoListRequest::CVipResourceInfoListRequest(IVipResourceTarget* target)
    : m_target(target) {}

int CVipResourceInfoListRequest::IsKindOf(const os::GUID& kind) {
    return kind == kVipResourceInfoListRequestId || CEngineRequest::IsKindOf(kind);
}

HRESULT CVipResourceInfoListRequest::Prepare() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_target) return E_INVALIDARG;
    if (m_target->HasVipResourceInfoList() || m_target->SkipsBlockRefresh()) {
        Complete(S_OK);
        return S_FALSE;
    }
    // A stored count of 0x7FFFFFFF is cut to kMaxVipResourceCount here, which bounds the
    // allocation below.
    const uint32_t count = std::min(m_target->GetVipResourceCount(), kMaxVipResourceCount);
    if (count == 0) {
        Complete(S_FALSE);
        return S_FALSE;
    }
    try {
        m_entries.resize(count);
    } catch (const std::bad_alloc&) {
        Complete(kNoAnswerBuffer);
        return kNoAnswerBuffer;
    }
    return S_OK;
}

HRESULT CVipResourceInfoListRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_target->PassesStatusGuard()) return E_FAIL;
    if (CallEngine<&EngineFunctionTable::submit_get_acc_cdn_info_opt>(
            m_target->GetEngineTaskId(), m_target->GetFileIndex(), uint32_t(m_entries.size()),
            m_handle.Put()) != 0) {
        m_handle.Release();
        return E_FAIL;
    }
    return E_PENDING;
}

HRESULT CVipResourceInfoListRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    const uint32_t room = uint32_t(m_entries.size());
    // Carries the room in and the engine's own count out, so room is kept apart for the check
    // below.
    uint32_t count = room;
    uint32_t state = 0;
    const HRESULT hr =
        MapEngineQueryResult(CallEngine<&EngineFunctionTable::query_get_acc_cdn_info_result>(
                                 m_handle.Get(), &count, m_entries.data(), &state),
                             &m_handle);
    if (hr != S_OK) return hr;
    // Entries past the room were never written: a larger claim is refused whole.
    if (count > room) return E_FAIL;
    const uint32_t status = VipStatusFromEngine(state, count);
    // An answer without servers leaves the stored count alone. Storing 0 would make the next
    // Prepare complete with S_FALSE.
    if (status == kVipStatusWithResources) m_target->SetVipResourceCount(count);
    m_target->SetVipStatus(status);
    if (!VipStatusHasList(status)) return S_OK;
    // count may be 0 here: a status without resources still gets a list, an empty one.
    os::ComPtr<IVipResourceInfoList> list;
    if (SUCCEEDED(CVipResourceInfoList::BuildFromEntries(count, m_entries.data(), list.Put()))) {
        m_target->SetVipResourceInfoList(list.Get());
    }
    return S_OK;
}

}  // namespace ZkTorvane
