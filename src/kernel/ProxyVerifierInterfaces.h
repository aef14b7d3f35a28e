// IProxyVerifier: tests one proxy through the engine's proxy check and reports
// the end through the check's callback (IVerifyProxyCallback's Complete(verifier,
// result, cookie)). The kernel's CreateProxyVerifier hands them out. Interface
// thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

struct IProxyVerifier : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("C48726F5-E562-4FB6-83C6-A4D2E62A53FE");

    // Starts a check of the verifier's proxy as it is now. E_PENDING when the
    // check runs: it ends with one Complete on the callback, when the callback
    // answers the check's callback interface (a null callback, or one without
    // it, hears nothing). S_OK (verified), kProxyCheckRefused,
    // kProxyCheckUnreachable, E_ABORT (cancelled, or the engine aborted),
    // kEngineRequestTimedOut, E_FAIL. At once, with no callback: the proxy's own
    // conversion failure (kProxyTypeInvalid, kProxyServerTooLong, ...), or the
    // refusal of the kernel's executor (E_UNEXPECTED once the kernel is stopped
    // or gone).
    virtual HRESULT VerifyAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    // Cancels every check of this verifier still running and every later one:
    // each ends with E_ABORT at its next poll. S_OK.
    virtual HRESULT Cancel() = 0;

protected:
    ~IProxyVerifier() = default;
};

}  // namespace ZkTorvane
