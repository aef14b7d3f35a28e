/*
 * Fetches the origin byte count in two steps: Submit obtains an engine handle for the extra's
 * task, and Query reads the result through it and passes it on. SetExtra must come first, since it
 * supplies the extra both steps use.
 */
#include "family/p2sp/ReceiveOriginResourceSizeRequest.h"

#include "family/helper/FamilyRequestCallbacks.h"

namespace ZkTorvane {

int CReceiveOriginResourceSizeRequest::IsKindOf(const os::GUID& kind) {
    return kind == ReceiveOriginResourceSizeRequestKind || CEngineRequest::IsKindOf(kind);
}

const os::IID& CReceiveOriginResourceSizeRequest::GetCallbackIid() const {
    return IReceiveOriginResourceSizeCallback::kIid;
}

HRESULT CReceiveOriginResourceSizeRequest::SetExtra(IOriginResourceSizeOwner* extra) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // A count of 0 means not known yet, so only another value ends the request here.
    if (extra && extra->GetReceiveOriginResourceSize() != 0) {
        Complete(S_OK);
        return 1;
    }
    // A null extra is kept as well and answers 0; Submit then fails with E_FAIL.
    m_extra = os::ComPtr<IOriginResourceSizeOwner>(extra);
    return 0;
}

HRESULT CReceiveOriginResourceSizeRequest::Submit() {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_extra) return E_FAIL;
    const int32_t task = m_extra->GetEngineTaskId();
    if (task == NoEngineTask) return E_FAIL;
    return MapEngineSubmitResult(
        CallEngine<&EngineFunctionTable::submit_get_origin_readbytes_opt>(task, m_handle.Put()));
}

HRESULT CReceiveOriginResourceSizeRequest::Query() {
    ZK_ASSERT_THREAD(m_threadChecker);
    uint64_t size = 0;
    const HRESULT hr = MapEngineQueryResult(
        CallEngine<&EngineFunctionTable::query_get_origin_readbytes_result>(m_handle.Get(), &size),
        &m_handle);
    // A pending or failed query leaves the extra untouched.
    if (hr == S_OK) m_extra->SetReceiveOriginResourceSize(size);
    return hr;
}

}  // namespace ZkTorvane
