/*
 * Hands out proxies and verifiers through out-parameters, on one thread. Both creators require an
 * empty slot on entry, so a reference the caller still holds is not overwritten, while GetHubProxy
 * clears the slot itself.
 */
#include "kernel/requests/KernelProxies.h"

#include "kernel/requests/ProxyVerifier.h"

namespace ZkTorvane {

HRESULT CKernelProxies::CreateProxyInfoSetting(IProxyInfo** ppProxy) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppProxy || *ppProxy) return E_INVALIDARG;
    CProxyInfo* proxy = nullptr;
    HRESULT hr = CProxyInfo::CreateFromProxyRecord(nullptr, &proxy);
    if (FAILED(hr)) return hr;
    *ppProxy = static_cast<IProxyInfoSetting*>(proxy);
    return S_OK;
}

HRESULT CKernelProxies::GetHubProxy(CProxyInfo* kept, IProxyInfo** ppProxy) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppProxy) return E_INVALIDARG;
    *ppProxy = nullptr;
    if (!kept) return E_FAIL;
    // Takes the reference that Detach then passes to the caller, who must release it.
    os::ComPtr<IProxyInfo> proxy(static_cast<IProxyInfoSetting*>(kept));
    *ppProxy = proxy.Detach();
    return S_OK;
}

HRESULT CKernelProxies::CreateProxyVerifier(IProxyInfo* proxy, IProxyVerifier** ppVerifier) {
    ZK_ASSERT_THREAD(m_thread);
    if (!proxy || !ppVerifier || *ppVerifier) return E_INVALIDARG;
    // A weak pointer lets the verifier outlive this object without dangling.
    return CProxyVerifier::Create(m_weakFactory.GetWeakPtr(), proxy, ppVerifier);
}

}  // namespace ZkTorvane
