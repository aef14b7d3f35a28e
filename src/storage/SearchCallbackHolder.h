// The completion holder of the search commands: the caller's callback as its typed
// interface, the source reported with it, and the cookie. Interface thread.
#pragma once

#include <cstdint>

#include "platform/base/Result.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

template <class Callback>
struct CSearchCallbackHolder {
    os::ComPtr<Callback> callback;
    os::ComPtr<os::IUnknown> source;
    uint32_t cookie = 0;

    // Keeps callback as Callback: S_OK, E_NOINTERFACE (nothing kept) without it; a
    // null callback clears all three.
    HRESULT Set(os::IUnknown* newCallback, os::IUnknown* newSource, uint32_t newCookie) {
        os::ComPtr<Callback> typed;
        if (newCallback &&
            (FAILED(newCallback->QueryInterface(Callback::kIid, typed.PutVoid())) || !typed)) {
            return E_NOINTERFACE;
        }
        callback = std::move(typed);
        source = callback ? os::ComPtr<os::IUnknown>(newSource) : nullptr;
        cookie = callback ? newCookie : 0;
        return S_OK;
    }
    // Each out pointer may be null; the interfaces come with a reference each.
    void Get(os::IUnknown** ppCallback, os::IUnknown** ppSource, uint32_t* pCookie) const {
        if (ppCallback) {
            *ppCallback =
                os::ComPtr<os::IUnknown>(static_cast<os::IUnknown*>(callback.Get())).Detach();
        }
        if (ppSource) *ppSource = os::ComPtr<os::IUnknown>(source).Detach();
        if (pCookie) *pCookie = cookie;
    }
};

}  // namespace ZkTorvane
