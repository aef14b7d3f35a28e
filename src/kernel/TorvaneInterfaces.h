// The kernel object's COM faces, ITorvane to ITorvane12, through which in-process
// clients and the script binding reach every kernel operation. Clients call
// them by slot, so the order of each interface is fixed. Every operation runs on
// the interface thread and answers a result code; an out text is a new BSTR the
// caller frees, an out interface carries one reference. The reserved slots
// answer their fixed codes and touch nothing.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/com/Variant.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct IBatchCallbackTracker;
struct IBatchFileAsyncOperator;
struct IBtDownloadHelper;
struct ICategoryMgr;
struct IEmuleDownloadHelper;
struct IFileExistenceChecker;
struct IP2spDownloadHelper;
struct IProxyInfo;
struct IProxyVerifier;
struct IStorageTransaction;
struct ITaskMgr;

// The one creatable class of the module.
constexpr os::CLSID kTorvaneClassId = os::MakeGuid("24B27D2A-F81C-4169-B2CA-605CD256D6B6");
// The managers' faces the accessors ask for.
constexpr os::IID kTaskMgrIid = os::MakeGuid("D883F084-E2E3-486E-BE06-7A95D3B6659C");
constexpr os::IID kCategoryMgrIid = os::MakeGuid("1B01C311-A054-400B-AAC0-81FA0EFBFB75");

// Flags of InitializeAsync.
enum TorvaneStartFlags : uint32_t {
    // The engine's process thread waits for StartDownloadProcess.
    kStartWithoutProcessThread = 1,
    // No engine call at all, at start-up or shut-down.
    kStartWithoutEngine = 2,
    // The category tree is neither loaded nor uninitialised.
    kStartWithoutCategories = 4,
};

// A callback argument is any object answering the completion callback of the
// operation (Complete(source, result, cookie) first); null asks for no report.
struct ITorvane : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("4D31D9F4-C21B-4EF2-B97B-ED863642E2DA");

    // The synchronous half of start-up on the calling thread, which becomes the
    // interface thread: loads the engine library, takes the download helpers,
    // makes the window and the executor, claims folder (the module folder when
    // null or empty) for this kernel until Uninitialize and opens its
    // TaskDb.dat. S_OK; S_FALSE when already done; kEngineNotLoaded, E_FAIL
    // (window or executor), kStorageFolderInUse (another kernel, of this process
    // or another, has the folder), kTaskDatabaseNotOurs (TaskDb.dat is a link or
    // another program's database) or kTaskDatabaseNotOpened (the folder, the
    // file or its key file), the steps before kept.
    virtual HRESULT InitializeInitially(const char16_t* folder) = 0;
    // Queues the database start-up and starts the engine (flags: TorvaneStartFlags)
    // and the category tree, first running InitializeInitially with the folder
    // the last call of it was given (none after Uninitialize), so a folder it
    // refused is refused again. S_OK when queued: the callback hears the end, before
    // Initialized is fired. S_FALSE when already initialised (the callback hears
    // S_OK at once); E_PENDING when a start-up is queued already; else the first
    // failing step's code, and the failure is the callback's too.
    virtual HRESULT InitializeAsync(uint32_t flags, os::IUnknown* callback, uint32_t cookie) = 0;
    // S_OK with the start flags (pFlags may be null) once initialised; E_PENDING
    // while the start-up is queued or runs; S_FALSE otherwise.
    virtual HRESULT GetInitializationInfo(uint32_t* pFlags) = 0;
    // Takes everything down again, in any state. A start-up under way ends
    // first: its callback hears E_ABORT and Initialized is not fired. S_OK.
    virtual HRESULT Uninitialize() = 0;
    // The folder TaskDb.dat is in, ending in a separator (empty before start-up).
    // E_INVALIDARG for a null pointer.
    virtual HRESULT GetStoragePath(os::BSTR* pPath) = 0;
    // S_OK while the executor holds commands, S_FALSE when idle.
    virtual HRESULT IsBusy() = 0;
    // Starts the engine's process thread held back by kStartWithoutProcessThread:
    // S_OK; S_FALSE when it was not held back.
    virtual HRESULT StartDownloadProcess() = 0;
    // Offers the object to each of the kernel's event lists, which keep it when it
    // answers their interface. S_OK when one did, kNoEventListTookListener when
    // none, E_INVALIDARG for null.
    virtual HRESULT AttachEvent(os::IUnknown* listener) = 0;
    // Takes the object off every list; answered as AttachEvent.
    virtual HRESULT DetachEvent(os::IUnknown* listener) = 0;
    // The process-wide download helpers; *pp must be null on entry (E_INVALIDARG).
    virtual HRESULT GetP2spDownloadHelper(IP2spDownloadHelper** ppHelper) = 0;
    virtual HRESULT GetBtDownloadHelper(IBtDownloadHelper** ppHelper) = 0;
    virtual HRESULT GetEmuleDownloadHelper(IEmuleDownloadHelper** ppHelper) = 0;
    // The managers' faces; *pp must be null on entry (E_INVALIDARG).
    virtual HRESULT GetTaskMgr(ITaskMgr** ppTaskMgr) = 0;
    virtual HRESULT GetCategoryMgr(ICategoryMgr** ppCategoryMgr) = 0;
    virtual HRESULT SetProductVersion(const char16_t* version) = 0;
    virtual HRESULT GetProductVersion(os::BSTR* pVersion) = 0;
    virtual HRESULT SetProductFlag(uint32_t flag) = 0;
    virtual HRESULT GetProductFlag(uint32_t* pFlag) = 0;
    virtual HRESULT SetPartnerId(const char16_t* id) = 0;
    virtual HRESULT GetPartnerId(os::BSTR* pId) = 0;
    virtual HRESULT SetListenPort(uint16_t first, uint16_t second) = 0;
    virtual HRESULT GetListenPort(uint16_t* pFirst, uint16_t* pSecond) = 0;
    virtual HRESULT RequestDefaultListenPortAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT GetDefaultListenPort(uint16_t* pFirst, uint16_t* pSecond) = 0;
    virtual HRESULT EnableDht(bool on) = 0;
    virtual HRESULT IsDhtEnabled() = 0;
    virtual HRESULT GetDhtStatus(uint32_t* pStatus) = 0;
    virtual HRESULT EnableUpnp(bool on) = 0;
    virtual HRESULT IsUpnpEnabled() = 0;
    virtual HRESULT GetUpnpStatus(uint32_t* pStatus) = 0;
    virtual HRESULT CreateProxyInfoSetting(IProxyInfo** ppProxy) = 0;
    virtual HRESULT SetHubProxy(IProxyInfo* proxy) = 0;
    virtual HRESULT GetHubProxy(IProxyInfo** ppProxy) = 0;
    virtual HRESULT ReadIeProxy(IProxyInfo** ppHttp, IProxyInfo** ppFtp, IProxyInfo** ppHttps) = 0;
    virtual HRESULT CreateProxyVerifier(IProxyInfo* proxy, IProxyVerifier** ppVerifier) = 0;
    virtual HRESULT SetCurrentLanguage(const char16_t* language) = 0;
    virtual HRESULT GetCurrentLanguage(os::BSTR* pLanguage) = 0;
    virtual HRESULT SetSpeedLimitMode(uint32_t mode) = 0;
    virtual HRESULT GetSpeedLimitMode(uint32_t* pMode) = 0;
    virtual HRESULT SetDownloadSpeedLimit(uint32_t bytesPerSecond) = 0;
    virtual HRESULT GetDownloadSpeedLimit(uint32_t* pBytesPerSecond) = 0;
    virtual HRESULT SetUploadSpeedLimit(uint32_t bytesPerSecond) = 0;
    virtual HRESULT GetUploadSpeedLimit(uint32_t* pBytesPerSecond) = 0;
    virtual HRESULT SetFileSystemBufferSize(uint32_t size) = 0;
    virtual HRESULT GetFileSystemBufferSize(uint32_t* pSize) = 0;
    virtual HRESULT SetFileSystemFlushBufferSize(uint32_t size) = 0;
    virtual HRESULT GetFileSystemFlushBufferSize(uint32_t* pSize) = 0;
    virtual HRESULT SetHalfOpenConnectionLimit(uint32_t limit) = 0;
    virtual HRESULT GetHalfOpenConnectionLimit(uint32_t* pLimit) = 0;
    virtual HRESULT SetConnectionLimit(uint32_t limit) = 0;
    virtual HRESULT GetConnectionLimit(uint32_t* pLimit) = 0;
    // Reserved: E_NOTIMPL.
    virtual HRESULT Reserved52(uintptr_t first, uintptr_t second) = 0;
    virtual HRESULT GetUserInfo(os::BSTR* pUserName, os::BSTR* pUserId) = 0;
    virtual HRESULT GetPeerId(uint8_t* pPeerId) = 0;
    virtual HRESULT GetGlobalDownloadSpeed(int32_t group, uint32_t* pSpeed) = 0;
    virtual HRESULT GetGlobalUploadSpeed(int32_t group, uint32_t* pSpeed) = 0;
    virtual HRESULT IsNated() = 0;
    virtual HRESULT GetNetworkQuality(int32_t* pQuality) = 0;
    virtual HRESULT SetStartedTaskLimit(uint32_t limit) = 0;
    virtual HRESULT GetStartedTaskLimit(uint32_t* pLimit) = 0;
    virtual HRESULT SetStartedTaskSmartMoveTimeout(uint32_t seconds) = 0;
    virtual HRESULT GetStartedTaskSmartMoveTimeout(uint32_t* pSeconds) = 0;
    virtual HRESULT EnableCommonP2sChannel(bool on) = 0;
    virtual HRESULT IsCommonP2sChannelEnabled() = 0;
    virtual HRESULT EnableCommonP2pChannel(bool on) = 0;
    virtual HRESULT IsCommonP2pChannelEnabled() = 0;
    virtual HRESULT RequestCommonP2pChannelCreditAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT GetCommonP2pChannelCredit(uint32_t* pFirst, uint32_t* pSecond,
                                              uint32_t* pThird) = 0;
    virtual HRESULT ReleaseBatchCallbackTracker(os::IUnknown* tracker) = 0;
    virtual HRESULT CreateBatchCallbackTracker(IBatchCallbackTracker** ppTracker) = 0;
    virtual HRESULT GetTaskTypeFromUrl(const char16_t* url, uint32_t* pType) = 0;
    virtual HRESULT GetTaskTypeFromImportingFile(const char16_t* path, uint32_t* pType) = 0;
    virtual HRESULT IsValdrunPrivateUrl(const char16_t* url) = 0;
    virtual HRESULT ParseValdrunPrivateUrl(const char16_t* link, os::BSTR* pUrl) = 0;
    virtual HRESULT MakeValdrunPrivateUrl(const char16_t* url, os::BSTR* pLink) = 0;
    virtual HRESULT CreateStorageTransaction(IStorageTransaction** ppTransaction) = 0;
    virtual HRESULT StartBatchOperationJournal() = 0;
    virtual HRESULT IsBatchOperationJournalStarted() = 0;
    virtual HRESULT EndBatchOperationJournal() = 0;
    virtual HRESULT CreateFileExistenceChecker(const char16_t* const* paths, uint32_t count,
                                               const char16_t* folder,
                                               IFileExistenceChecker** ppChecker) = 0;
    virtual HRESULT GetDownloadBandwidth(uint32_t* pBandwidth) = 0;
    virtual HRESULT GetUploadBandwidth(uint32_t* pBandwidth) = 0;
    virtual HRESULT SaveFileInfoToCidStore(const char16_t* path, uint64_t size, const uint8_t* cid,
                                           const uint8_t* gcid, uint32_t flag) = 0;
    // Reserved: S_OK.
    virtual HRESULT Reserved84(uintptr_t first, uintptr_t second) = 0;
    virtual HRESULT Reserved85(uintptr_t first) = 0;
    virtual HRESULT SetEngineOptionMask(uint32_t bits, bool set) = 0;

protected:
    ~ITorvane() = default;
};

struct ITorvane2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("78DD123F-E303-472D-8543-1BCAB1C94E76");
    virtual HRESULT DeleteFileInfoFromCidStoreByCid(const uint8_t* cid) = 0;
    virtual HRESULT DeleteFileInfoFromCidStoreByGcid(const uint8_t* gcid) = 0;
    virtual HRESULT DeleteFileInfoFromCidStoreByPath(const char16_t* path) = 0;
    virtual HRESULT RequestUploadDataBytesAsync(uint8_t flag, os::IUnknown* callback,
                                                uint32_t cookie) = 0;
    virtual HRESULT GetUploadDataBytes(uint64_t* pBytes) = 0;
    virtual HRESULT ClearUploadDataBytes() = 0;
    virtual HRESULT SetJumpKey(const char16_t* key) = 0;
    virtual HRESULT GetJumpKey(os::BSTR* pKey) = 0;

protected:
    ~ITorvane2() = default;
};

struct ITorvane3 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("B76548AC-4A25-4A6F-ABAB-2A6970DA45D5");
    virtual HRESULT RequestDownloadDataBytesAsync(uint8_t flag, os::IUnknown* callback,
                                                  uint32_t cookie) = 0;
    virtual HRESULT GetDownloadDataBytes(uint64_t* pBytes) = 0;
    virtual HRESULT ForbidPipe(uint32_t kind, uint32_t subKind, bool forbid) = 0;
    virtual HRESULT IsPipeForbidden(uint32_t kind, uint32_t subKind) = 0;
    // Reserved: E_NOINTERFACE.
    virtual HRESULT Reserved5(uintptr_t first, uintptr_t second, uintptr_t third) = 0;
    virtual HRESULT Reserved6(uintptr_t first, uintptr_t second) = 0;
    virtual HRESULT GetTotalDataFlowRate(uint64_t* pFirst, uint64_t* pSecond, uint64_t* pThird,
                                         uint64_t* pFourth) = 0;

protected:
    ~ITorvane3() = default;
};

struct ITorvane4 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("DF769C2D-3E89-49D7-B586-6E906908D0BA");
    virtual HRESULT SetTemporarySpeedLimitMode(uint32_t mode, uint32_t seconds, uint32_t priority,
                                               uint32_t* pCookie) = 0;
    virtual HRESULT CancelTemporarySpeedLimitMode(uint32_t cookie) = 0;
    virtual HRESULT GetEpProcessId(uint32_t* pId) = 0;

protected:
    ~ITorvane4() = default;
};

struct ITorvane5 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("E07E4609-3C6F-456D-8436-6D92BC650682");
    // A new idle batch file operator of kind (0 copy, 1 move) running on this
    // kernel's executor, with one reference. E_INVALIDARG for another kind or
    // ppOperator not pointing to null; E_FAIL when its window cannot be made.
    virtual HRESULT CreateBatchFileAsyncOperator(uint32_t kind,
                                                 IBatchFileAsyncOperator** ppOperator) = 0;
    virtual HRESULT SetStartedTaskLimitEx(uint32_t limit, uint32_t queue) = 0;
    virtual HRESULT GetStartedTaskLimitEx(uint32_t* pLimit, uint32_t queue) = 0;
    virtual HRESULT SetStartedTaskSmartMoveTimeoutEx(uint32_t seconds, uint32_t queue) = 0;
    virtual HRESULT GetStartedTaskSmartMoveTimeoutEx(uint32_t* pSeconds, uint32_t queue) = 0;
    virtual HRESULT GetBandwidth(uint32_t kind, uint32_t* pSpeed, uint64_t* pTotal) = 0;
    virtual HRESULT GetTaskTotalDownloadFlowRateInfo(int32_t group, uint32_t* pSpeed,
                                                     uint64_t* pBytes) = 0;
    virtual HRESULT GetTaskTotalUploadFlowRateInfo(int32_t group, uint32_t* pSpeed,
                                                   uint64_t* pBytes) = 0;

protected:
    ~ITorvane5() = default;
};

struct ITorvane6 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("522B1B3E-E9FD-4C26-A3E7-CC1BF065F5E2");
    virtual HRESULT SetApplicationSpeedLimit(uint32_t kind, uint32_t download, uint32_t upload,
                                             bool critical, uint32_t seconds,
                                             uint32_t* pCookie) = 0;
    virtual HRESULT GetCurrentApplicationSpeedLimit(uint32_t* pKind, uint32_t* pDownload,
                                                    uint32_t* pUpload, bool* pCritical,
                                                    uint32_t* pExpiry) = 0;
    virtual HRESULT GetCriticalApplicationSpeedLimit(uint32_t* pKind, uint32_t* pDownload,
                                                     uint32_t* pUpload) = 0;
    virtual HRESULT QueryApplicationSpeedLimit(uint32_t cookie, uint32_t* pKind,
                                               uint32_t* pDownload, uint32_t* pUpload,
                                               bool* pCritical, uint32_t* pExpiry) = 0;
    virtual HRESULT CancelApplicationSpeedLimit(uint32_t cookie) = 0;
    virtual HRESULT AddSpeedProtectProcess(const char16_t* name, uint32_t kind) = 0;
    virtual HRESULT RemoveSpeedProtectProcess(const char16_t* name, uint32_t kind) = 0;
    // Reserved: E_NOTIMPL.
    virtual HRESULT Reserved8(uintptr_t first, uintptr_t second) = 0;
    virtual HRESULT Reserved9(uintptr_t first) = 0;
    virtual HRESULT SetLanUserCount(uint32_t count) = 0;
    // Reserved: E_NOTIMPL.
    virtual HRESULT Reserved11(uintptr_t first) = 0;
    // The DCDN quota without a callback.
    virtual HRESULT SetDcdnQuota(const char16_t* text, uint64_t quota, uint32_t value) = 0;
    // Reserved: E_NOTIMPL.
    virtual HRESULT Reserved13(uintptr_t first, uintptr_t second, uintptr_t third) = 0;
    virtual HRESULT AddDcdnTask(const uint8_t* firstId, const uint8_t* secondId, uint64_t size,
                                uint32_t flag, const char16_t* const* firstList,
                                uint32_t firstCount, const char16_t* const* secondList,
                                uint32_t secondCount) = 0;
    virtual HRESULT DeleteDcdnTask(const uint8_t* id) = 0;

protected:
    ~ITorvane6() = default;
};

struct ITorvane7 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("5AF769FF-FB18-4266-85CA-AD09D6417B69");
    virtual HRESULT GetSpeedLimitStatusInfo(uint32_t* pStatus, uint32_t* pValue) = 0;
    virtual HRESULT GetFlowRateForTime(uint32_t kind, uint32_t tickOffset, uint32_t mode,
                                       uint64_t* pBytes, uint32_t* pTick) = 0;

protected:
    ~ITorvane7() = default;
};

struct ITorvane8 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("65FFD42A-A8A2-423D-B43C-7159AE1457A4");
    virtual HRESULT GetUrlFeature(const char16_t* url, uint32_t feature, os::VARIANT* pValue) = 0;
    virtual HRESULT ParseValdrunPrivateUrlEx(const char16_t* link, os::BSTR* pUrl,
                                             int32_t* pCodePage) = 0;

protected:
    ~ITorvane8() = default;
};

struct ITorvane9 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("00768057-DE75-483D-949C-9F3F812F4F39");
    virtual HRESULT DisableAccelerateForInvalidOrigin(bool disable) = 0;
    virtual HRESULT IsAccelerateForInvalidOriginDisabled() = 0;

protected:
    ~ITorvane9() = default;
};

struct ITorvane10 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("47B3465A-B992-4426-9180-44BFFC9345AA");
    virtual HRESULT SetUserInfo(const char16_t* userName, const char16_t* userId,
                                const char16_t* password) = 0;
    virtual HRESULT OnLogin(int32_t state) = 0;

protected:
    ~ITorvane10() = default;
};

struct ITorvane11 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("45F726D1-4FF0-43DA-B427-B6651D114183");
    virtual HRESULT EnableProcessProtect(uint32_t kind, bool enable) = 0;
    virtual HRESULT RequestProcessProtectStatusAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT GetProtectedProcessCount(uint32_t* pCount) = 0;
    virtual HRESULT GetProtectedProcessStatus(uint32_t index, os::BSTR* pName,
                                              uint32_t* pValue) = 0;
    virtual HRESULT RequestProcessProtectRecordAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT GetProtectProcessRecordCount(uint32_t* pCount) = 0;
    virtual HRESULT GetProtectProcessRecord(uint32_t index, uint64_t* pFirst, uint64_t* pSecond,
                                            uint32_t* pThird, uint64_t* pFourth) = 0;
    virtual HRESULT SetDcdnQuotaAsync(const char16_t* text, uint64_t quota, uint32_t value,
                                      os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT EnableDcdn(uint32_t on) = 0;
    virtual HRESULT IsDcdnEnabled() = 0;
    virtual HRESULT EnableQueryDcdnResource(uint32_t on) = 0;
    virtual HRESULT IsQueryDcdnResourceEnabled() = 0;

protected:
    ~ITorvane11() = default;
};

struct ITorvane12 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("12764D07-1F6A-42F7-9FEC-E381B3438E15");
    virtual HRESULT Request3rdSpeedLimitStatusAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT Get3rdSpeedLimitStatus(uint32_t* pFirst, uint32_t* pSecond,
                                           uint32_t* pThird) = 0;
    virtual HRESULT RequestLocalPeerInfoAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT GetLocalPeerInfo(uint8_t* pPeerId, os::BSTR* pAddress, uint16_t* pFirstPort,
                                     uint16_t* pSecondPort, uint32_t* pFirst, uint32_t* pSecond,
                                     uint32_t* pThird) = 0;

protected:
    ~ITorvane12() = default;
};

}  // namespace ZkTorvane
