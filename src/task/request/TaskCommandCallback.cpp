/*
 * Stores one callback with its source and cookie, replaces or clears the three together, and
 * passes them back in Complete.
 */
#include "task/request/TaskCommandCallback.h"

namespace ZkTorvane {

HRESULT CTaskCommandCallback::Set(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) {
    if (!callback) {
        m_callback = nullptr;
        m_source = nullptr;
        m_cookie = 0;
        return S_OK;
    }
    os::ComPtr<IEngineRequestCallback> typed;
    // Nothing is assigned before this check, so a refused callback leaves the earlier callback,
    // source and cookie in place.
    if (FAILED(callback->QueryInterface(m_iid, typed.PutVoid())) || !typed) return E_NOINTERFACE;
    m_callback = std::move(typed);
    m_source = os::ComPtr<os::IUnknown>(source);
    m_cookie = cookie;
    return S_OK;
}

HRESULT CTaskCommandCallback::Get(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                                  uint32_t* pCookie) const {
    // The temporary takes a reference and Detach hands it to the caller, who must release it.
    if (ppCallback)
        *ppCallback =
            os::ComPtr<os::IUnknown>(static_cast<os::IUnknown*>(m_callback.Get())).Detach();
    if (ppSource) *ppSource = os::ComPtr<os::IUnknown>(m_source.Get()).Detach();
    if (pCookie) *pCookie = m_cookie;
    return S_OK;
}

void CTaskCommandCallback::Complete(HRESULT result) {
    // Kept alive across the call: the callback may release what holds this.
    os::ComPtr<IEngineRequestCallback> callback = m_callback;
    os::ComPtr<os::IUnknown> source = m_source;
    if (callback) callback->Complete(source.Get(), result, m_cookie);
}

}  // namespace ZkTorvane
