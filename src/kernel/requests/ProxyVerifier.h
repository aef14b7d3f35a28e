// CProxyVerifier: checks one proxy through the engine. Each VerifyAsync submits
// a proxy check request to the kernel's executor, which asks the verifier for
// the proxy's engine record and, at every poll, whether it was cancelled. It
// reaches the kernel's services only through a weak pointer, so a verifier a
// script keeps after its kernel went refuses to check instead of reaching it.
// Interface thread; the last reference ends it (each running check holds one).
#pragma once

#include <cstdint>

#include "engine/ProxyCheckTarget.h"
#include "foundation/links/ProxyInfoInterfaces.h"
#include "kernel/ProxyVerifierInterfaces.h"
#include "platform/WeakPtr.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CKernelProxies;

class CProxyVerifier : public IProxyVerifier, public IProxyCheckTarget {
public:
    using Interfaces = os::InterfaceMap<IProxyVerifier, IProxyCheckTarget>;

    // *ppVerifier = a new verifier of proxy (REQUIRES: non-null) with one
    // reference, submitting to kernel's executor. S_OK; E_FAIL when it cannot be
    // made. Interface thread.
    [[nodiscard]] static HRESULT Create(os::WeakPtr<CKernelProxies> kernel, IProxyInfo* proxy,
                                        IProxyVerifier** ppVerifier);

    HRESULT VerifyAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT Cancel() override;

    // IProxyCheckTarget.
    HRESULT BuildEngineProxy(te_proxy_record* record) override;
    bool IsCheckCancelled() override;

protected:
    CProxyVerifier() = default;
    ~CProxyVerifier() = default;
    CProxyVerifier(const CProxyVerifier&) = delete;
    CProxyVerifier& operator=(const CProxyVerifier&) = delete;

private:
    os::WeakPtr<CKernelProxies> m_kernel GUARDED_BY(m_thread);
    os::ComPtr<IProxyInfo> m_proxy GUARDED_BY(m_thread);
    // Never cleared: once cancelled, every check of this verifier ends aborted.
    uint32_t m_cancel GUARDED_BY(m_thread) = 0;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
