// IDispatch and IClassFactory as the kernel's COM-style objects use them.
// Late binding (type information, names, Invoke) is not part of this system:
// IDispatch is only the common base of objects carried in VT_DISPATCH values.
#pragma once

#include "platform/com/Com.h"

namespace os {

struct IDispatch : IUnknown {
    static constexpr IID kIid = MakeGuid("00020400-0000-0000-C000-000000000046");

protected:
    ~IDispatch() = default;
};

constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);

struct IClassFactory : IUnknown {
    static constexpr IID kIid = MakeGuid("00000001-0000-0000-C000-000000000046");
    // A new object answering iid in *ppv (null on failure); outer must be null
    // (CLASS_E_NOAGGREGATION otherwise).
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** ppv) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The export of a library that hands out class factories, with C linkage:
// the factory of clsid answering iid in *ppv.
using DllGetClassObjectFn = HRESULT (*)(const CLSID* clsid, const IID* iid, void** ppv);

}  // namespace os
