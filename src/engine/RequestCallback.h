// The caller's completion callback {callback, source, cookie} of an engine
// request or a task command, kept only when the callback answers the interface
// the holder's owner names. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

// The shape of every request callback interface: its first operation after the
// three of IUnknown completes the request. Each request's callback interface
// derives from it with an IID of its own.
struct IEngineRequestCallback : os::IUnknown {
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~IEngineRequestCallback() = default;
};

class CRequestCallback {
public:
    CRequestCallback() = default;
    CRequestCallback(const CRequestCallback&) = delete;
    CRequestCallback& operator=(const CRequestCallback&) = delete;

    // Keeps callback as callbackIid and source as *sourceIid (null when the source
    // does not answer it), or as given when sourceIid is null. S_OK; E_NOINTERFACE
    // (nothing stored) for a non-null callback without the interface; a null
    // callback clears source and cookie too.
    HRESULT Set(os::IUnknown* callback, const os::IID& callbackIid, os::IUnknown* source,
                const os::IID* sourceIid, uint32_t cookie);
    // Callback and source as IUnknown with a reference each, and the cookie; null
    // out pointers are skipped. S_OK.
    HRESULT Get(os::IUnknown** ppCallback, os::IUnknown** ppSource, uint32_t* pCookie) const;
    // The callback's Complete(source, result, cookie), when one is kept.
    void Complete(HRESULT result) const;
    // Lets go of the callback, then the source.
    void Clear();

    IEngineRequestCallback* GetCallback() const { return m_callback.Get(); }
    uint32_t GetCookie() const { return m_cookie; }

private:
    os::ComPtr<IEngineRequestCallback> m_callback;
    os::ComPtr<os::IUnknown> m_source;
    uint32_t m_cookie = 0;
};

}  // namespace ZkTorvane
