// The caller's completion of an asynchronous command: {source, callback,
// cookie}, the callback kept as the command's own callback interface. The
// owning command releases it when it goes. Every callback interface ends with
// Complete (source, result, cookie), made after all of its item calls; the
// item calls' argument orders are the interface's own. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

template <class Callback>
class CAsyncCallbackHolder {
public:
    // Keeps callback as Callback and source; S_OK. E_NOINTERFACE (nothing kept)
    // for a callback without the interface; a null callback clears all three.
    [[nodiscard]] HRESULT Set(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) {
        os::ComPtr<Callback> typed;
        if (callback &&
            (FAILED(callback->QueryInterface(Callback::kIid, typed.PutVoid())) || !typed))
            return E_NOINTERFACE;
        m_callback = std::move(typed);
        m_source = m_callback ? os::ComPtr<os::IUnknown>(source) : nullptr;
        m_cookie = m_callback ? cookie : 0;
        return S_OK;
    }
    // The callback (null when none), kept alive across a call that may clear it.
    os::ComPtr<Callback> GetCallback() const { return m_callback; }
    os::IUnknown* GetSource() const { return m_source.Get(); }
    uint32_t GetCookie() const { return m_cookie; }
    // Complete (source, result, cookie) when a callback is held; its answer is
    // ignored.
    void Complete(HRESULT result) const {
        if (auto callback = GetCallback()) (void)callback->Complete(GetSource(), result, m_cookie);
    }
    void Release() {
        m_callback = nullptr;
        m_source = nullptr;
    }

private:
    os::ComPtr<os::IUnknown> m_source;
    os::ComPtr<Callback> m_callback;
    uint32_t m_cookie = 0;
};

}  // namespace ZkTorvane
