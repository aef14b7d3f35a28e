// The engine request: an engine async operation with the caller's completion
// callback {callback, source, cookie}. Each request class names its callback and
// source interfaces; completion calls the callback's first operation with
// (source, result, cookie) on the interface thread. Interface thread throughout.
#pragma once

#include <cstdint>

#include "engine/EngineAsyncOperation.h"
#include "platform/Com.h"

namespace ZkTorvane {

// The shape of every request callback interface: its first operation after the
// three of IUnknown completes the request. Each request's callback interface
// derives from it with an IID of its own.
struct IEngineRequestCallback : os::IUnknown {
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~IEngineRequestCallback() = default;
};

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

protected:
    // The interface the callback must answer.
    virtual const os::IID& GetCallbackIid() const = 0;
    // The interface the source is kept as; null keeps it as IUnknown.
    virtual const os::IID* GetSourceIid() const { return nullptr; }
    // Default: the callback's Complete (source, result, cookie), when there is one.
    void OnCompleted(HRESULT result) override;

    IEngineRequestCallback* GetCallbackInterface() const { return m_callback.Get(); }
    os::IUnknown* GetSource() const { return m_source.Get(); }
    uint32_t GetCookie() const { return m_cookie; }

private:
    // The callback holder.
    os::ComPtr<os::IUnknown> m_source;
    uint32_t m_cookie = 0;
    os::ComPtr<IEngineRequestCallback> m_callback;
};

}  // namespace ZkTorvane
