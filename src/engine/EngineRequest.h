// The engine request: an engine async operation with the caller's completion
// callback {callback, source, cookie}. Each request class names its callback and
// source interfaces; completion calls the callback's first operation with
// (source, result, cookie) on the interface thread. Interface thread throughout.
#pragma once

#include <cstdint>

#include "engine/EngineAsyncOperation.h"
#include "engine/RequestCallback.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

class CEngineRequest : public CEngineAsyncOperation {
public:
    // Nearly every request polls every 200 ms and gives up after 30000 ms.
    static constexpr uint32_t kDefaultInterval = 200;
    static constexpr uint32_t kDefaultTimeout = 30000;

    CEngineRequest(uint32_t intervalMs = kDefaultInterval, uint32_t timeoutMs = kDefaultTimeout);
    ~CEngineRequest() override;

    // Keeps callback as the request's callback interface and source as its source
    // interface. S_OK; E_NOINTERFACE (nothing stored) for a non-null callback
    // without the interface; a null callback clears source and cookie too.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    // Callback and source as IUnknown with a reference each, and the cookie; null
    // out pointers are skipped. S_OK.
    HRESULT GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                        uint32_t* pCookie) override;
    // Keeps the source as iid from the next SetCallback on, for a request whose
    // class cannot name its source's interface (a layer above owns it).
    // REQUIRES: iid outlives the request.
    void SetSourceIid(const os::IID& iid) { m_sourceIid = &iid; }

protected:
    // The interface the callback must answer.
    virtual const os::IID& GetCallbackIid() const = 0;
    // The interface the source is kept as; null keeps it as IUnknown.
    virtual const os::IID* GetSourceIid() const { return m_sourceIid; }
    // Default: the callback's Complete (source, result, cookie), when there is one.
    void OnCompleted(HRESULT result) override;

    uint32_t GetCookie() const { return m_callback.GetCookie(); }

private:
    CRequestCallback m_callback;
    const os::IID* m_sourceIid = nullptr;
};

}  // namespace ZkTorvane
