#include "kernel/requests/ProxyVerifier.h"

#include <memory>

#include "engine/EngineProxy.h"
#include "engine/KernelAsyncRequests.h"
#include "foundation/command/CommandProcessor.h"
#include "kernel/requests/KernelProxies.h"

namespace ZkTorvane {

HRESULT CProxyVerifier::Create(os::WeakPtr<CKernelProxies> kernel, IProxyInfo* proxy,
                               IProxyVerifier** ppVerifier) {
    os::ComPtr<CProxyVerifier> verifier = os::ComObject<CProxyVerifier>::Create();
    if (!verifier) return E_FAIL;
    ZK_ASSERT_THREAD(verifier->m_thread);
    verifier->m_kernel = std::move(kernel);
    verifier->m_proxy = os::ComPtr<IProxyInfo>(proxy);
    *ppVerifier = verifier.Detach();
    return S_OK;
}

HRESULT CProxyVerifier::VerifyAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    CKernelProxies* kernel = m_kernel.get();
    if (!kernel) return E_UNEXPECTED;
    auto request = std::make_unique<CVerifyProxyRequest>(this);
    HRESULT hr = request->SetCallback(callback, static_cast<IProxyVerifier*>(this), cookie);
    // A callback without the check's interface is kept as none.
    if (hr == E_NOINTERFACE) hr = request->SetCallback(nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    hr = kernel->GetCommandExecutor()->Submit(std::move(request));
    return hr == S_OK ? E_PENDING : hr;
}

HRESULT CProxyVerifier::Cancel() {
    ZK_ASSERT_THREAD(m_thread);
    m_cancel = 1;
    return S_OK;
}

HRESULT CProxyVerifier::BuildEngineProxy(te_proxy_record* record) {
    ZK_ASSERT_THREAD(m_thread);
    // The proxy as it is at the check, whoever implements it: read through its
    // getters into an object of our own, which wipes the password when it goes.
    os::ComPtr<CProxyInfo> copy;
    HRESULT hr = CProxyInfo::CreateFromProxyRecord(nullptr, copy.Put());
    if (FAILED(hr)) return hr;
    copy->CopyFrom(m_proxy.Get());
    return ToEngineProxy(*copy, record);
}

bool CProxyVerifier::IsCheckCancelled() {
    ZK_ASSERT_THREAD(m_thread);
    return m_cancel != 0;
}

}  // namespace ZkTorvane
