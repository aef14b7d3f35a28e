#include "engine/EngineRequest.h"

namespace ZkTorvane {

CEngineRequest::CEngineRequest(uint32_t intervalMs, uint32_t timeoutMs)
    : CEngineAsyncOperation(intervalMs, timeoutMs) {}

// The operation layer's destructor has run by now (handles released); the holder
// lets go of callback and source before the command part goes.
CEngineRequest::~CEngineRequest() {
    m_callback = nullptr;
    m_source = nullptr;
}

HRESULT CEngineRequest::SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!callback) {
        m_callback = nullptr;
        m_source = nullptr;
        m_cookie = 0;
        return S_OK;
    }
    os::ComPtr<IEngineRequestCallback> typed;
    if (FAILED(callback->QueryInterface(GetCallbackIid(), typed.PutVoid())) || !typed)
        return E_NOINTERFACE;
    os::ComPtr<os::IUnknown> kept;
    if (source) {
        const os::IID* sourceIid = GetSourceIid();
        if (FAILED(source->QueryInterface(sourceIid ? *sourceIid : os::IUnknown::kIid,
                                          kept.PutVoid()))) {
            kept = nullptr;
        }
    }
    m_callback = std::move(typed);
    m_source = std::move(kept);
    m_cookie = cookie;
    return S_OK;
}

HRESULT CEngineRequest::GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                                    uint32_t* pCookie) {
    if (ppCallback) {
        os::ComPtr<os::IUnknown> callback(static_cast<os::IUnknown*>(m_callback.Get()));
        *ppCallback = callback.Detach();
    }
    if (ppSource) {
        os::ComPtr<os::IUnknown> source(m_source.Get());
        *ppSource = source.Detach();
    }
    if (pCookie) *pCookie = m_cookie;
    return S_OK;
}

void CEngineRequest::OnCompleted(HRESULT result) {
    // Kept alive across the call: the callback may clear it through SetCallback.
    os::ComPtr<IEngineRequestCallback> callback = m_callback;
    os::ComPtr<os::IUnknown> source = m_source;
    if (callback) callback->Complete(source.Get(), result, m_cookie);
}

}  // namespace ZkTorvane
