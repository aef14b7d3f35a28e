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
    HRESULT SetProductVersion(const char16_t*) override { return E_NOTIMPL; }
    HRESULT GetProductVersion(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT SetProductFlag(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetProductFlag(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetPartnerId(const char16_t*) override { return E_NOTIMPL; }
    HRESULT GetPartnerId(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT SetListenPort(uint16_t, uint16_t) override { return E_NOTIMPL; }
    HRESULT GetListenPort(uint16_t*, uint16_t*) override { return E_NOTIMPL; }
    HRESULT RequestDefaultListenPortAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetDefaultListenPort(uint16_t*, uint16_t*) override { return E_NOTIMPL; }
    HRESULT EnableDht(bool) override { return E_NOTIMPL; }
    HRESULT IsDhtEnabled() override { return E_NOTIMPL; }
    HRESULT EnableUpnp(bool) override { return E_NOTIMPL; }
    HRESULT IsUpnpEnabled() override { return E_NOTIMPL; }
    HRESULT SetHubProxy(IProxyInfo*) override { return E_NOTIMPL; }
    HRESULT ReadIeProxy(IProxyInfo**, IProxyInfo**, IProxyInfo**) override { return E_NOTIMPL; }
    HRESULT SetCurrentLanguage(const char16_t*) override { return E_NOTIMPL; }
    HRESULT GetCurrentLanguage(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT SetSpeedLimitMode(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetSpeedLimitMode(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetDownloadSpeedLimit(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetDownloadSpeedLimit(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetUploadSpeedLimit(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetUploadSpeedLimit(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetFileSystemBufferSize(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetFileSystemBufferSize(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetFileSystemFlushBufferSize(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetFileSystemFlushBufferSize(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetHalfOpenConnectionLimit(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetHalfOpenConnectionLimit(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetConnectionLimit(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetConnectionLimit(uint32_t*) override { return E_NOTIMPL; }
    HRESULT Reserved52(uintptr_t, uintptr_t) override { return E_NOTIMPL; }
    HRESULT GetUserInfo(os::BSTR*, os::BSTR*) override { return E_NOTIMPL; }
    HRESULT GetPeerId(uint8_t*) override { return E_NOTIMPL; }
    HRESULT SetStartedTaskLimit(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetStartedTaskLimit(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetStartedTaskSmartMoveTimeout(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetStartedTaskSmartMoveTimeout(uint32_t*) override { return E_NOTIMPL; }
    HRESULT EnableCommonP2sChannel(bool) override { return E_NOTIMPL; }
    HRESULT IsCommonP2sChannelEnabled() override { return E_NOTIMPL; }
    HRESULT EnableCommonP2pChannel(bool) override { return E_NOTIMPL; }
    HRESULT IsCommonP2pChannelEnabled() override { return E_NOTIMPL; }
    HRESULT RequestCommonP2pChannelCreditAsync(os::IUnknown*, uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT GetCommonP2pChannelCredit(uint32_t*, uint32_t*, uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT GetTaskTypeFromUrl(const char16_t*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTaskTypeFromImportingFile(const char16_t*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT IsValdrunPrivateUrl(const char16_t*) override { return E_NOTIMPL; }
    HRESULT ParseValdrunPrivateUrl(const char16_t*, os::BSTR*) override { return E_NOTIMPL; }
    HRESULT MakeValdrunPrivateUrl(const char16_t*, os::BSTR*) override { return E_NOTIMPL; }
    HRESULT CreateStorageTransaction(IStorageTransaction**) override { return E_NOTIMPL; }
    HRESULT StartBatchOperationJournal() override { return E_NOTIMPL; }
    HRESULT IsBatchOperationJournalStarted() override { return E_NOTIMPL; }
    HRESULT EndBatchOperationJournal() override { return E_NOTIMPL; }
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
    HRESULT SetEngineOptionMask(uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT DeleteFileInfoFromCidStoreByCid(const uint8_t*) override { return E_NOTIMPL; }
    HRESULT DeleteFileInfoFromCidStoreByGcid(const uint8_t*) override { return E_NOTIMPL; }
    HRESULT DeleteFileInfoFromCidStoreByPath(const char16_t*) override { return E_NOTIMPL; }
    HRESULT RequestUploadDataBytesAsync(uint8_t, os::IUnknown*, uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT GetUploadDataBytes(uint64_t*) override { return E_NOTIMPL; }
    HRESULT ClearUploadDataBytes() override { return E_NOTIMPL; }
    HRESULT SetJumpKey(const char16_t*) override { return E_NOTIMPL; }
    HRESULT GetJumpKey(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT RequestDownloadDataBytesAsync(uint8_t, os::IUnknown*, uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT GetDownloadDataBytes(uint64_t*) override { return E_NOTIMPL; }
    HRESULT ForbidPipe(uint32_t, uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT IsPipeForbidden(uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT Reserved5(uintptr_t, uintptr_t, uintptr_t) override { return E_NOINTERFACE; }
    HRESULT Reserved6(uintptr_t, uintptr_t) override { return E_NOINTERFACE; }
    HRESULT SetTemporarySpeedLimitMode(uint32_t, uint32_t, uint32_t, uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT CancelTemporarySpeedLimitMode(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetEpProcessId(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetStartedTaskLimitEx(uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetStartedTaskLimitEx(uint32_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetStartedTaskSmartMoveTimeoutEx(uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetStartedTaskSmartMoveTimeoutEx(uint32_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetApplicationSpeedLimit(uint32_t, uint32_t, uint32_t, bool, uint32_t,
                                     uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT GetCurrentApplicationSpeedLimit(uint32_t*, uint32_t*, uint32_t*, bool*,
                                            uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT GetCriticalApplicationSpeedLimit(uint32_t*, uint32_t*, uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT QueryApplicationSpeedLimit(uint32_t, uint32_t*, uint32_t*, uint32_t*, bool*,
                                       uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT CancelApplicationSpeedLimit(uint32_t) override { return E_NOTIMPL; }
    HRESULT AddSpeedProtectProcess(const char16_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT RemoveSpeedProtectProcess(const char16_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT Reserved8(uintptr_t, uintptr_t) override { return E_NOTIMPL; }
    HRESULT Reserved9(uintptr_t) override { return E_NOTIMPL; }
    HRESULT SetLanUserCount(uint32_t) override { return E_NOTIMPL; }
    HRESULT Reserved11(uintptr_t) override { return E_NOTIMPL; }
    HRESULT SetDcdnQuota(const char16_t*, uint64_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT Reserved13(uintptr_t, uintptr_t, uintptr_t) override { return E_NOTIMPL; }
    HRESULT AddDcdnTask(const uint8_t*, const uint8_t*, uint64_t, uint32_t, const char16_t* const*,
                        uint32_t, const char16_t* const*, uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT DeleteDcdnTask(const uint8_t*) override { return E_NOTIMPL; }
    HRESULT GetUrlFeature(const char16_t*, uint32_t, os::VARIANT*) override { return E_NOTIMPL; }
    HRESULT ParseValdrunPrivateUrlEx(const char16_t*, os::BSTR*, int32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT DisableAccelerateForInvalidOrigin(bool) override { return E_NOTIMPL; }
    HRESULT IsAccelerateForInvalidOriginDisabled() override { return E_NOTIMPL; }
    HRESULT SetUserInfo(const char16_t*, const char16_t*, const char16_t*) override {
        return E_NOTIMPL;
    }
    HRESULT OnLogin(int32_t) override { return E_NOTIMPL; }
    HRESULT EnableProcessProtect(uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT RequestProcessProtectStatusAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetProtectedProcessCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetProtectedProcessStatus(uint32_t, os::BSTR*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT RequestProcessProtectRecordAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetProtectProcessRecordCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetProtectProcessRecord(uint32_t, uint64_t*, uint64_t*, uint32_t*, uint64_t*) override {
        return E_NOTIMPL;
    }
    HRESULT SetDcdnQuotaAsync(const char16_t*, uint64_t, uint32_t, os::IUnknown*,
                              uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT EnableDcdn(uint32_t) override { return E_NOTIMPL; }
    HRESULT IsDcdnEnabled() override { return E_NOTIMPL; }
    HRESULT EnableQueryDcdnResource(uint32_t) override { return E_NOTIMPL; }
    HRESULT IsQueryDcdnResourceEnabled() override { return E_NOTIMPL; }
    HRESULT Request3rdSpeedLimitStatusAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT Get3rdSpeedLimitStatus(uint32_t*, uint32_t*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT RequestLocalPeerInfoAsync(os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT GetLocalPeerInfo(uint8_t*, os::BSTR*, uint16_t*, uint16_t*, uint32_t*, uint32_t*,
                             uint32_t*) override {
        return E_NOTIMPL;
    }

protected:
    CTorvaneSlots() = default;
    ~CTorvaneSlots() = default;
};

}  // namespace ZkTorvane
