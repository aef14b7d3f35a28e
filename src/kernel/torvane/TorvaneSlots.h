// CTorvaneSlots: the kernel object's COM faces with every slot whose operation
// is not built yet answering E_NOTIMPL, so that clients calling by slot meet a
// clear refusal, and the reserved slots answering their fixed codes without
// touching anything. The kernel object derives from it and overrides what it
// builds; a later part moves each operation it builds out of this list.
// Interface thread.
#pragma once

#include "kernel/TorvaneInterfaces.h"

namespace ZkTorvane {

class CTorvaneSlots : public ITorvane,
                      public ITorvane2,
                      public ITorvane3,
                      public ITorvane4,
                      public ITorvane5,
                      public ITorvane6,
                      public ITorvane7,
                      public ITorvane8,
                      public ITorvane9,
                      public ITorvane10,
                      public ITorvane11,
                      public ITorvane12 {
public:
    HRESULT ReadIeProxy(IProxyInfo**, IProxyInfo**, IProxyInfo**) override { return E_NOTIMPL; }
    HRESULT Reserved52(uintptr_t, uintptr_t) override { return E_NOTIMPL; }
    HRESULT GetPeerId(uint8_t*) override { return E_NOTIMPL; }
    HRESULT GetTaskTypeFromUrl(const char16_t*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTaskTypeFromImportingFile(const char16_t*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT IsValdrunPrivateUrl(const char16_t*) override { return E_NOTIMPL; }
    HRESULT ParseValdrunPrivateUrl(const char16_t*, os::BSTR*) override { return E_NOTIMPL; }
    HRESULT MakeValdrunPrivateUrl(const char16_t*, os::BSTR*) override { return E_NOTIMPL; }
    HRESULT CreateStorageTransaction(IStorageTransaction**) override { return E_NOTIMPL; }
    HRESULT CreateFileExistenceChecker(const char16_t* const*, uint32_t, const char16_t*,
                                       IFileExistenceChecker**) override {
        return E_NOTIMPL;
    }
    HRESULT SaveFileInfoToCidStore(const char16_t*, uint64_t, const uint8_t*, const uint8_t*,
                                   uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT Reserved84(uintptr_t, uintptr_t) override { return S_OK; }
    HRESULT Reserved85(uintptr_t) override { return S_OK; }
    HRESULT DeleteFileInfoFromCidStoreByCid(const uint8_t*) override { return E_NOTIMPL; }
    HRESULT DeleteFileInfoFromCidStoreByGcid(const uint8_t*) override { return E_NOTIMPL; }
    HRESULT DeleteFileInfoFromCidStoreByPath(const char16_t*) override { return E_NOTIMPL; }
    HRESULT Reserved5(uintptr_t, uintptr_t, uintptr_t) override { return E_NOINTERFACE; }
    HRESULT Reserved6(uintptr_t, uintptr_t) override { return E_NOINTERFACE; }
    HRESULT GetEpProcessId(uint32_t*) override { return E_NOTIMPL; }
    HRESULT Reserved8(uintptr_t, uintptr_t) override { return E_NOTIMPL; }
    HRESULT Reserved9(uintptr_t) override { return E_NOTIMPL; }
    HRESULT Reserved11(uintptr_t) override { return E_NOTIMPL; }
    HRESULT Reserved13(uintptr_t, uintptr_t, uintptr_t) override { return E_NOTIMPL; }
    HRESULT GetUrlFeature(const char16_t*, uint32_t, os::VARIANT*) override { return E_NOTIMPL; }
    HRESULT ParseValdrunPrivateUrlEx(const char16_t*, os::BSTR*, int32_t*) override {
        return E_NOTIMPL;
    }

protected:
    CTorvaneSlots() = default;
    ~CTorvaneSlots() = default;
};

}  // namespace ZkTorvane
