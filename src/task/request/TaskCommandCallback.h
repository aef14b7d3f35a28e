// The callback storage of the storage-based task commands: the caller's callback
// (kept only when it answers the command's callback interface), the source and
// the cookie. The same convention as the engine requests' holder. Interface
// thread.
#pragma once

#include <cstdint>

#include "engine/EngineRequest.h"
#include "platform/Com.h"

namespace ZkTorvane {

class CTaskCommandCallback {
public:
    explicit CTaskCommandCallback(const os::IID& iid) : m_iid(iid) {}
    CTaskCommandCallback(const CTaskCommandCallback&) = delete;
    CTaskCommandCallback& operator=(const CTaskCommandCallback&) = delete;

    // S_OK; E_NOINTERFACE (nothing stored) for a callback without the interface;
    // a null callback clears source and cookie too.
    HRESULT Set(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie);
    // CCommand::GetCallback's answer: callback and source with a reference each
    // (null out pointers skipped), the cookie; S_OK.
    HRESULT Get(os::IUnknown** ppCallback, os::IUnknown** ppSource, uint32_t* pCookie) const;
    // The callback's Complete(source, result, cookie), when one is kept.
    void Complete(HRESULT result);
    os::IUnknown* GetCallback() const { return m_callback.Get(); }
    uint32_t GetCookie() const { return m_cookie; }

private:
    const os::IID& m_iid;
    os::ComPtr<IEngineRequestCallback> m_callback;
    os::ComPtr<os::IUnknown> m_source;
    uint32_t m_cookie = 0;
};

}  // namespace ZkTorvane
