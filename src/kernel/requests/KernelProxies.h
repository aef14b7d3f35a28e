// CKernelProxies: the kernel's proxy factories: new writable proxy objects,
// verifiers that check a proxy through the kernel's executor, and the hub proxy
// the settings keep, handed out. Owned by the kernel object, which forwards
// its proxy factories here; the verifiers it made lose their way to it when it
// goes. Interface thread.
#pragma once

#include "foundation/links/ProxyInfo.h"
#include "kernel/ProxyVerifierInterfaces.h"
#include "platform/WeakPtr.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CCommandProcessor;

class CKernelProxies final {
public:
    // REQUIRES: executor outlives the object. Interface thread.
    explicit CKernelProxies(CCommandProcessor* executor) : m_executor(executor) {}
    CKernelProxies(const CKernelProxies&) = delete;
    CKernelProxies& operator=(const CKernelProxies&) = delete;

    // *ppProxy = a new default proxy (type 0, port 0, empty texts). E_INVALIDARG
    // unless ppProxy is non-null and null on entry; E_FAIL when it cannot be
    // made. Interface thread.
    HRESULT CreateProxyInfoSetting(IProxyInfo** ppProxy);
    // *ppProxy = kept, the hub proxy the settings keep, with a reference.
    // E_INVALIDARG for a null ppProxy; E_FAIL, *ppProxy null, when none is kept.
    // Interface thread.
    HRESULT GetHubProxy(CProxyInfo* kept, IProxyInfo** ppProxy);
    // *ppVerifier = a new verifier of proxy. E_INVALIDARG for a null proxy, or
    // unless ppVerifier is non-null and null on entry; E_FAIL when it cannot be
    // made. Interface thread.
    HRESULT CreateProxyVerifier(IProxyInfo* proxy, IProxyVerifier** ppVerifier);

    // Where verifiers submit their checks. Interface thread.
    CCommandProcessor* GetCommandExecutor() const { return m_executor; }

private:
    CCommandProcessor* const m_executor;
    os::ThreadChecker m_thread;
    os::WeakPtrFactory<CKernelProxies> m_weakFactory{this};
};

}  // namespace ZkTorvane
