// CKernelTestSlots: the kernel's faces for the binding's kernel doubles, with
// the operations the kernel object builds itself but a double has no use for
// answering E_NOTIMPL, so that a double overrides only what its tests call.
// Interface thread.
#pragma once

#include "kernel/torvane/TorvaneSlots.h"

namespace ZkTorvane::testing {

class CKernelTestSlots : public CTorvaneSlots {
public:
    HRESULT ReadIeProxy(IProxyInfo**, IProxyInfo**, IProxyInfo**) override { return E_NOTIMPL; }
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
    HRESULT DeleteFileInfoFromCidStoreByCid(const uint8_t*) override { return E_NOTIMPL; }
    HRESULT DeleteFileInfoFromCidStoreByGcid(const uint8_t*) override { return E_NOTIMPL; }
    HRESULT DeleteFileInfoFromCidStoreByPath(const char16_t*) override { return E_NOTIMPL; }
    HRESULT GetEpProcessId(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetUrlFeature(const char16_t*, uint32_t, os::VARIANT*) override { return E_NOTIMPL; }
    HRESULT ParseValdrunPrivateUrlEx(const char16_t*, os::BSTR*, int32_t*) override {
        return E_NOTIMPL;
    }

protected:
    CKernelTestSlots() = default;
    ~CKernelTestSlots() = default;
};

}  // namespace ZkTorvane::testing
