/*
 * Stores, hands out and fires the completion callback of one request, together with the source
 * object and cookie it reports. Set replaces the three fields together once its checks have
 * passed; Get and Complete read them and change nothing, so a kept callback can be completed again
 * until Clear or a Set with a null callback drops it.
 */
#include "engine/RequestCallback.h"

#include <utility>

namespace ZkTorvane {

HRESULT CRequestCallback::Set(os::IUnknown* callback, const os::IID& callbackIid,
                              os::IUnknown* source, const os::IID* sourceIid, uint32_t cookie) {
    if (!callback) {
        Clear();
        m_cookie = 0;
        return S_OK;
    }
    os::ComPtr<IEngineRequestCallback> typed;
    // Queried into a local, so a refusal returns with the earlier callback, source and cookie
    // untouched.
    if (FAILED(callback->QueryInterface(callbackIid, typed.PutVoid())) || !typed)
        return E_NOINTERFACE;
    os::ComPtr<os::IUnknown> kept(sourceIid ? nullptr : source);
    if (source && sourceIid && FAILED(source->QueryInterface(*sourceIid, kept.PutVoid())))
        kept = nullptr;
    m_callback = std::move(typed);
    m_source = std::move(kept);
    m_cookie = cookie;
    return S_OK;
}

HRESULT CRequestCallback::Get(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                              uint32_t* pCookie) const {
    // The temporary takes a reference and Detach passes it to the caller, who must release it.
    if (ppCallback)
        *ppCallback =
            os::ComPtr<os::IUnknown>(static_cast<os::IUnknown*>(m_callback.Get())).Detach();
    if (ppSource) *ppSource = os::ComPtr<os::IUnknown>(m_source.Get()).Detach();
    if (pCookie) *pCookie = m_cookie;
    return S_OK;
}

void CRequestCallback::Complete(HRESULT result) const {
    // Kept alive across the call: the callback may clear this holder or release
    // what holds it.
    os::ComPtr<IEngineRequestCallback> callback = m_callback;
    os::ComPtr<os::IUnknown> source = m_source;
    const uint32_t cookie = m_cookie;
    if (callback) callback->Complete(source.Get(), result, cookie);
}

void CRequestCallback::Clear() {
    m_callback = nullptr;
    m_source = nullptr;
}

}  // namespace ZkTorvane
