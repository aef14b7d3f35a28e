#include "engine/EngineRequest.h"

namespace ZkTorvane {

CEngineRequest::CEngineRequest(uint32_t intervalMs, uint32_t timeoutMs)
    : CEngineAsyncOperation(intervalMs, timeoutMs) {}

// The operation layer's destructor has run by now (handles released); the holder
// lets go of callback and source before the command part goes.
CEngineRequest::~CEngineRequest() { m_callback.Clear(); }

HRESULT CEngineRequest::SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_threadChecker);
    const os::IID* sourceIid = GetSourceIid();
    return m_callback.Set(callback, GetCallbackIid(), source,
                          sourceIid ? sourceIid : &os::IUnknown::kIid, cookie);
}

HRESULT CEngineRequest::GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                                    uint32_t* pCookie) {
    return m_callback.Get(ppCallback, ppSource, pCookie);
}

void CEngineRequest::OnCompleted(HRESULT result) { m_callback.Complete(result); }

}  // namespace ZkTorvane
