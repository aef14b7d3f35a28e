// What the proxy check request needs of the proxy verifier that owns it: the
// proxy to check, as the engine's record, and whether the check was cancelled.
// The verifier implements it; the request holds it with a reference.
// Interface thread.
#pragma once

#include "platform/com/Com.h"
#include "transfer_engine.h"

namespace ZkTorvane {

struct IProxyCheckTarget : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("A3D65F0E-2B1C-4E97-8C4A-61F0B7D2E958");

    // Fills the zeroed record with the proxy to check. S_OK, or the proxy's own
    // failure code (a text too long for its field), which the request answers.
    virtual HRESULT BuildEngineProxy(te_proxy_record* record) = 0;
    // True once the verifier's check was cancelled.
    virtual bool IsCheckCancelled() = 0;

protected:
    ~IProxyCheckTarget() = default;
};

}  // namespace ZkTorvane
