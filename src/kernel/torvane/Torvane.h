// CTorvane: the kernel object, the module's one creatable class, of which the
// process holds one for its whole life. It owns the event lists, the task and
// category managers, the message window, the task database, the executor, the
// configuration store and one object per subject (the engine's global state and
// start, the download helpers, the storage folder), to which its faces forward,
// and starts and stops all of them: InitializeInitially
// on the caller's thread (which becomes the interface thread), InitializeAsync
// queueing the database start-up and starting the engine, Uninitialize. The
// kernel runs inside the host's message loop through its window. Its last
// reference ends it; interface thread.
//
// States (three words: initially done, initialised, start flags):
//   constructed --InitializeInitially--> initially done --InitializeAsync S_OK--> starting
//   starting --boot completed, no step failed--> initialised
//   starting --a step or the boot failed--> initially done (a retry runs the steps again)
//   any --Uninitialize--> uninitialised (all words clear) --InitializeInitially--> ...
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KernelResults.h"
#include "foundation/command/CommandProcessor.h"
#include "foundation/command/MessageWindow.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "kernel/batch/BatchCallbackTrackers.h"
#include "kernel/batch/KernelBatchJournal.h"
#include "kernel/crash/EngineRecovery.h"
#include "kernel/events/TorvaneEventFirer.h"
#include "kernel/requests/KernelProxies.h"
#include "kernel/requests/KernelRequests.h"
#include "kernel/settings/KernelSettings.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "kernel/torvane/DownloadHelpers.h"
#include "kernel/torvane/EngineGlobalState.h"
#include "kernel/torvane/EngineProcess.h"
#include "kernel/torvane/ModuleObject.h"
#include "kernel/torvane/TaskDatabaseFolder.h"
#include "kernel/torvane/TorvaneSlots.h"
#include "kernel/utility/KernelUtility.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/ConfigurationStore.h"
#include "storage/schema/TableVersionRegistry.h"

namespace ZkTorvane {

class CStartupCallback;

class CTorvane : public CTorvaneSlots,
                 public ITorvaneInternal,
                 public ITorvaneCategoryOwner,
                 public ITorvaneResources,
                 public IWindowMessageHandler,
                 public ICommandProcessorHost,
                 public ICommandProcessorListener {
public:
    using Interfaces =
        os::InterfaceMap<ITorvane, ITorvane2, ITorvane3, ITorvane4, ITorvane5, ITorvane6, ITorvane7,
                         ITorvane8, ITorvane9, ITorvane10, ITorvane11, ITorvane12>;

    // The longest Uninitialize waits for queued task deletions, and then for
    // queued storage commands, to run before it stops the executor.
    static constexpr uint32_t kStorageDrainMs = 5000;
    // The kernel timer's period.
    static constexpr uint32_t kTimerPeriodMs = 500;

    // The category manager comes from categories; REQUIRES a factory that makes
    // one. Becomes the process-wide kernel. Interface thread.
    explicit CTorvane(const CategoryMgrFactory& categoryMgrFactory);
    CTorvane(const CTorvane&) = delete;
    CTorvane& operator=(const CTorvane&) = delete;

    // The process-wide kernel: the newest kernel still alive, null when there is
    // none. Interface thread.
    static CTorvane* GetInstance();
    // The interface thread: the first thread that asks. Any thread.
    static uint64_t GetMainThreadId();

    // Shuts down a kernel still running, reporting a release before Uninitialize.
    void FinalRelease();

    // ITorvane, as far as built (the rest answers from CTorvaneSlots).
    HRESULT InitializeInitially(const char16_t* folder) override;
    HRESULT InitializeAsync(uint32_t flags, os::IUnknown* callback, uint32_t cookie) override;
    HRESULT GetInitializationInfo(uint32_t* pFlags) override;
    HRESULT Uninitialize() override;
    HRESULT GetStoragePath(os::BSTR* pPath) override;
    HRESULT IsBusy() override;
    HRESULT StartDownloadProcess() override;
    HRESULT AttachEvent(os::IUnknown* listener) override;
    HRESULT DetachEvent(os::IUnknown* listener) override;
    HRESULT GetP2spDownloadHelper(IP2spDownloadHelper** ppHelper) override {
        return Helpers().GetP2spDownloadHelper(ppHelper);
    }
    HRESULT GetBtDownloadHelper(IBtDownloadHelper** ppHelper) override {
        return Helpers().GetBtDownloadHelper(ppHelper);
    }
    HRESULT GetEmuleDownloadHelper(IEmuleDownloadHelper** ppHelper) override {
        return Helpers().GetEmuleDownloadHelper(ppHelper);
    }
    HRESULT GetTaskMgr(ITaskMgr** ppTaskMgr) override;
    HRESULT GetCategoryMgr(ICategoryMgr** ppCategoryMgr) override;

    // The proxy factories and the batch callback trackers.
    HRESULT CreateProxyInfoSetting(IProxyInfo** ppProxy) override {
        return Proxies().CreateProxyInfoSetting(ppProxy);
    }
    HRESULT GetHubProxy(IProxyInfo** ppProxy) override {
        return Proxies().GetHubProxy(Settings().GetHubProxyObject(), ppProxy);
    }
    HRESULT CreateProxyVerifier(IProxyInfo* proxy, IProxyVerifier** ppVerifier) override {
        return Proxies().CreateProxyVerifier(proxy, ppVerifier);
    }
    HRESULT CreateBatchCallbackTracker(IBatchCallbackTracker** ppTracker) override {
        return Trackers().CreateBatchCallbackTracker(ppTracker);
    }
    HRESULT ReleaseBatchCallbackTracker(os::IUnknown* callback) override {
        return Trackers().ReleaseBatchCallbackTracker(callback);
    }

    // The utility services, of ITorvane, ITorvane2, ITorvane4 and ITorvane8.
    HRESULT GetTaskTypeFromUrl(const char16_t* url, uint32_t* pType) override {
        return Utility().GetTaskTypeFromUrl(url, pType);
    }
    HRESULT GetTaskTypeFromImportingFile(const char16_t* path, uint32_t* pType) override {
        return Utility().GetTaskTypeFromImportingFile(path, pType);
    }
    HRESULT IsValdrunPrivateUrl(const char16_t* text) override {
        return Utility().IsValdrunPrivateUrl(text);
    }
    HRESULT ParseValdrunPrivateUrl(const char16_t* link, os::BSTR* pUrl) override {
        return Utility().ParseValdrunPrivateUrl(link, pUrl);
    }
    HRESULT ParseValdrunPrivateUrlEx(const char16_t* link, os::BSTR* pUrl,
                                     int32_t* pCodePage) override {
        return Utility().ParseValdrunPrivateUrlEx(link, pUrl, pCodePage);
    }
    HRESULT MakeValdrunPrivateUrl(const char16_t* url, os::BSTR* pLink) override {
        return Utility().MakeValdrunPrivateUrl(url, pLink);
    }
    HRESULT GetUrlFeature(const char16_t* url, uint32_t feature, os::VARIANT* pValue) override {
        return Utility().GetUrlFeature(url, feature, pValue);
    }
    HRESULT ReadIeProxy(IProxyInfo** ppHttp, IProxyInfo** ppFtp, IProxyInfo** ppHttps) override {
        return Utility().ReadIeProxy(ppHttp, ppFtp, ppHttps);
    }
    HRESULT GetPeerId(uint8_t* pPeerId) override { return Utility().GetPeerId(pPeerId); }
    HRESULT GetEpProcessId(uint32_t* pId) override { return Utility().GetEpProcessId(pId); }
    HRESULT SaveFileInfoToCidStore(const char16_t* path, uint64_t size, const uint8_t* cid,
                                   const uint8_t* gcid, uint32_t flag) override {
        return Utility().SaveFileInfoToCidStore(path, size, cid, gcid, flag);
    }
    HRESULT DeleteFileInfoFromCidStoreByCid(const uint8_t* cid) override {
        return Utility().DeleteFileInfoFromCidStoreByCid(cid);
    }
    HRESULT DeleteFileInfoFromCidStoreByGcid(const uint8_t* gcid) override {
        return Utility().DeleteFileInfoFromCidStoreByGcid(gcid);
    }
    HRESULT DeleteFileInfoFromCidStoreByPath(const char16_t* path) override {
        return Utility().DeleteFileInfoFromCidStoreByPath(path);
    }
    HRESULT CreateStorageTransaction(IStorageTransaction** ppTransaction) override {
        return Utility().CreateStorageTransaction(ppTransaction);
    }
    HRESULT CreateFileExistenceChecker(const char16_t* const* paths, uint32_t count,
                                       const char16_t* folder,
                                       IFileExistenceChecker** ppChecker) override {
        return Utility().CreateFileExistenceChecker(paths, count, folder, ppChecker);
    }

    // The batch operation journal (CKernelBatchJournal).
    HRESULT StartBatchOperationJournal() override { return Journal().StartBatchOperationJournal(); }
    HRESULT IsBatchOperationJournalStarted() override {
        return Journal().IsBatchOperationJournalStarted();
    }
    HRESULT EndBatchOperationJournal() override { return Journal().EndBatchOperationJournal(); }

    // The engine's global state, of ITorvane, ITorvane3, ITorvane5 and ITorvane7.
    HRESULT GetDhtStatus(uint32_t* pStatus) override { return GlobalState().GetDhtStatus(pStatus); }
    HRESULT GetUpnpStatus(uint32_t* pStatus) override {
        return GlobalState().GetUpnpStatus(pStatus);
    }
    HRESULT GetGlobalDownloadSpeed(int32_t group, uint32_t* pSpeed) override {
        return GlobalState().GetGlobalDownloadSpeed(group, pSpeed);
    }
    HRESULT GetGlobalUploadSpeed(int32_t group, uint32_t* pSpeed) override {
        return GlobalState().GetGlobalUploadSpeed(group, pSpeed);
    }
    HRESULT IsNated() override { return GlobalState().IsNated(); }
    HRESULT GetNetworkQuality(int32_t* pQuality) override {
        return GlobalState().GetNetworkQuality(pQuality);
    }
    HRESULT GetDownloadBandwidth(uint32_t* pSpeed) override {
        return GlobalState().GetDownloadBandwidth(pSpeed);
    }
    HRESULT GetUploadBandwidth(uint32_t* pSpeed) override {
        return GlobalState().GetUploadBandwidth(pSpeed);
    }
    HRESULT GetTotalDataFlowRate(uint64_t* pThird, uint64_t* pUpload, uint64_t* pDownload,
                                 uint64_t* pTask) override {
        return GlobalState().GetTotalDataFlowRate(pThird, pUpload, pDownload, pTask);
    }
    HRESULT GetBandwidth(uint32_t kind, uint32_t* pSpeed, uint64_t* pTotal) override {
        return GlobalState().GetBandwidth(kind, pSpeed, pTotal);
    }
    HRESULT GetTaskTotalDownloadFlowRateInfo(int32_t group, uint32_t* pSpeed,
                                             uint64_t* pBytes) override {
        return GlobalState().GetTaskTotalDownloadFlowRateInfo(group, pSpeed, pBytes);
    }
    HRESULT GetTaskTotalUploadFlowRateInfo(int32_t group, uint32_t* pSpeed,
                                           uint64_t* pBytes) override {
        return GlobalState().GetTaskTotalUploadFlowRateInfo(group, pSpeed, pBytes);
    }
    HRESULT GetSpeedLimitStatusInfo(uint32_t* pStatus, uint32_t* pValue) override {
        return GlobalState().GetSpeedLimitStatusInfo(pStatus, pValue);
    }
    HRESULT GetFlowRateForTime(uint32_t kind, uint32_t offset, uint32_t mode, uint64_t* pBytes,
                               uint32_t* pTick) override {
        return GlobalState().GetFlowRateForTime(kind, offset, mode, pBytes, pTick);
    }

    // The asynchronous engine requests and their stored results (CKernelRequests).
    HRESULT RequestDefaultListenPortAsync(os::IUnknown* callback, uint32_t cookie) override {
        return Requests().RequestDefaultListenPortAsync(callback, cookie);
    }
    HRESULT GetDefaultListenPort(uint16_t* pFirst, uint16_t* pSecond) override {
        return Requests().GetDefaultListenPort(pFirst, pSecond);
    }
    HRESULT RequestCommonP2pChannelCreditAsync(os::IUnknown* callback, uint32_t cookie) override {
        return Requests().RequestCommonP2pChannelCreditAsync(callback, cookie);
    }
    HRESULT GetCommonP2pChannelCredit(uint32_t* pFirst, uint32_t* pSecond,
                                      uint32_t* pThird) override {
        return Requests().GetCommonP2pChannelCredit(pFirst, pSecond, pThird);
    }
    HRESULT RequestUploadDataBytesAsync(uint8_t flag, os::IUnknown* callback,
                                        uint32_t cookie) override {
        return Requests().RequestUploadDataBytesAsync(flag, callback, cookie);
    }
    HRESULT GetUploadDataBytes(uint64_t* pBytes) override {
        return Requests().GetUploadDataBytes(pBytes);
    }
    HRESULT ClearUploadDataBytes() override { return Requests().ClearUploadDataBytes(); }
    HRESULT RequestDownloadDataBytesAsync(uint8_t flag, os::IUnknown* callback,
                                          uint32_t cookie) override {
        return Requests().RequestDownloadDataBytesAsync(flag, callback, cookie);
    }
    HRESULT GetDownloadDataBytes(uint64_t* pBytes) override {
        return Requests().GetDownloadDataBytes(pBytes);
    }
    HRESULT RequestProcessProtectStatusAsync(os::IUnknown* callback, uint32_t cookie) override {
        return Requests().RequestProcessProtectStatusAsync(callback, cookie);
    }
    HRESULT GetProtectedProcessCount(uint32_t* pCount) override {
        return Requests().GetProtectedProcessCount(pCount);
    }
    HRESULT GetProtectedProcessStatus(uint32_t index, os::BSTR* pName, uint32_t* pValue) override {
        return Requests().GetProtectedProcessStatus(index, pName, pValue);
    }
    HRESULT RequestProcessProtectRecordAsync(os::IUnknown* callback, uint32_t cookie) override {
        return Requests().RequestProcessProtectRecordAsync(callback, cookie);
    }
    HRESULT GetProtectProcessRecordCount(uint32_t* pCount) override {
        return Requests().GetProtectProcessRecordCount(pCount);
    }
    HRESULT GetProtectProcessRecord(uint32_t index, uint64_t* pFirst, uint64_t* pSecond,
                                    uint32_t* pThird, uint64_t* pFourth) override {
        return Requests().GetProtectProcessRecord(index, pFirst, pSecond, pThird, pFourth);
    }
    HRESULT SetDcdnQuotaAsync(const char16_t* text, uint64_t quota, uint32_t value,
                              os::IUnknown* callback, uint32_t cookie) override {
        return Requests().SetDcdnQuotaAsync(text, quota, value, callback, cookie);
    }
    HRESULT SetDcdnQuota(const char16_t* text, uint64_t quota, uint32_t value) override {
        return Requests().SetDcdnQuotaAsync(text, quota, value, nullptr, 0);
    }
    HRESULT Request3rdSpeedLimitStatusAsync(os::IUnknown* callback, uint32_t cookie) override {
        return Requests().Request3rdSpeedLimitStatusAsync(callback, cookie);
    }
    HRESULT Get3rdSpeedLimitStatus(uint32_t* pFirst, uint32_t* pSecond, uint32_t* pThird) override {
        return Requests().Get3rdSpeedLimitStatus(pFirst, pSecond, pThird);
    }
    HRESULT RequestLocalPeerInfoAsync(os::IUnknown* callback, uint32_t cookie) override {
        return Requests().RequestLocalPeerInfoAsync(callback, cookie);
    }
    HRESULT GetLocalPeerInfo(uint8_t* pPeerId, os::BSTR* pAddress, uint16_t* pFirstPort,
                             uint16_t* pSecondPort, uint32_t* pValue, uint32_t* pFirstFlag,
                             uint32_t* pSecondFlag) override {
        return Requests().GetLocalPeerInfo(pPeerId, pAddress, pFirstPort, pSecondPort, pValue,
                                           pFirstFlag, pSecondFlag);
    }

    // ITorvane5's batch file operator, which keeps this kernel.
    HRESULT CreateBatchFileAsyncOperator(uint32_t kind,
                                         IBatchFileAsyncOperator** ppOperator) override;

    // The settings, of every face (CKernelSettings).
    HRESULT SetProductVersion(const char16_t* text) override {
        return Settings().SetProductVersion(text);
    }
    HRESULT GetProductVersion(os::BSTR* pText) override {
        return Settings().GetProductVersion(pText);
    }
    HRESULT SetProductFlag(uint32_t flag) override { return Settings().SetProductFlag(flag); }
    HRESULT GetProductFlag(uint32_t* pFlag) override { return Settings().GetProductFlag(pFlag); }
    HRESULT SetPartnerId(const char16_t* text) override { return Settings().SetPartnerId(text); }
    HRESULT GetPartnerId(os::BSTR* pText) override { return Settings().GetPartnerId(pText); }
    HRESULT SetListenPort(uint16_t first, uint16_t second) override {
        return Settings().SetListenPort(first, second);
    }
    HRESULT GetListenPort(uint16_t* pFirst, uint16_t* pSecond) override {
        return Settings().GetListenPort(pFirst, pSecond);
    }
    HRESULT EnableDht(bool value) override { return Settings().EnableDht(value); }
    HRESULT IsDhtEnabled() override { return Settings().IsDhtEnabled(); }
    HRESULT EnableUpnp(bool value) override { return Settings().EnableUpnp(value); }
    HRESULT IsUpnpEnabled() override { return Settings().IsUpnpEnabled(); }
    HRESULT SetHubProxy(IProxyInfo* proxy) override { return Settings().SetHubProxy(proxy); }
    HRESULT SetCurrentLanguage(const char16_t* text) override;
    HRESULT GetCurrentLanguage(os::BSTR* pText) override {
        return Settings().GetCurrentLanguage(pText);
    }
    // Any thread.
    HRESULT SetSpeedLimitMode(uint32_t mode) override { return m_settings.SetSpeedLimitMode(mode); }
    HRESULT GetSpeedLimitMode(uint32_t* pMode) override {
        return Settings().GetSpeedLimitMode(pMode);
    }
    HRESULT SetDownloadSpeedLimit(uint32_t limit) override {
        return Settings().SetDownloadSpeedLimit(limit);
    }
    HRESULT GetDownloadSpeedLimit(uint32_t* pLimit) override {
        return Settings().GetDownloadSpeedLimit(pLimit);
    }
    HRESULT SetUploadSpeedLimit(uint32_t limit) override {
        return Settings().SetUploadSpeedLimit(limit);
    }
    HRESULT GetUploadSpeedLimit(uint32_t* pLimit) override {
        return Settings().GetUploadSpeedLimit(pLimit);
    }
    HRESULT SetFileSystemBufferSize(uint32_t size) override {
        return Settings().SetFileSystemBufferSize(size);
    }
    HRESULT GetFileSystemBufferSize(uint32_t* pSize) override {
        return Settings().GetFileSystemBufferSize(pSize);
    }
    HRESULT SetFileSystemFlushBufferSize(uint32_t size) override {
        return Settings().SetFileSystemFlushBufferSize(size);
    }
    HRESULT GetFileSystemFlushBufferSize(uint32_t* pSize) override {
        return Settings().GetFileSystemFlushBufferSize(pSize);
    }
    HRESULT SetHalfOpenConnectionLimit(uint32_t limit) override {
        return Settings().SetHalfOpenConnectionLimit(limit);
    }
    HRESULT GetHalfOpenConnectionLimit(uint32_t* pLimit) override {
        return Settings().GetHalfOpenConnectionLimit(pLimit);
    }
    HRESULT SetConnectionLimit(uint32_t limit) override {
        return Settings().SetConnectionLimit(limit);
    }
    HRESULT GetConnectionLimit(uint32_t* pLimit) override {
        return Settings().GetConnectionLimit(pLimit);
    }
    HRESULT SetUserInfo(const char16_t* userName, const char16_t* userId,
                        const char16_t* password) override {
        return Settings().SetUserInfo(userName, userId, password);
    }
    HRESULT GetUserInfo(os::BSTR* pUserName, os::BSTR* pUserId) override {
        return Settings().GetUserInfo(pUserName, pUserId);
    }
    HRESULT OnLogin(int32_t state) override { return Settings().OnLogin(state); }
    HRESULT SetStartedTaskLimit(uint32_t limit) override {
        return Settings().SetStartedTaskLimit(limit, kStartQueueShared);
    }
    HRESULT GetStartedTaskLimit(uint32_t* pLimit) override {
        return Settings().GetStartedTaskLimit(pLimit, kStartQueueShared);
    }
    HRESULT SetStartedTaskSmartMoveTimeout(uint32_t seconds) override {
        return Settings().SetSmartMoveTimeout(seconds, kStartQueueShared);
    }
    HRESULT GetStartedTaskSmartMoveTimeout(uint32_t* pSeconds) override {
        return Settings().GetSmartMoveTimeout(pSeconds, kStartQueueShared);
    }
    HRESULT SetStartedTaskLimitEx(uint32_t limit, uint32_t queue) override {
        return Settings().SetStartedTaskLimit(limit, queue);
    }
    HRESULT GetStartedTaskLimitEx(uint32_t* pLimit, uint32_t queue) override {
        return Settings().GetStartedTaskLimit(pLimit, queue);
    }
    HRESULT SetStartedTaskSmartMoveTimeoutEx(uint32_t seconds, uint32_t queue) override {
        return Settings().SetSmartMoveTimeout(seconds, queue);
    }
    HRESULT GetStartedTaskSmartMoveTimeoutEx(uint32_t* pSeconds, uint32_t queue) override {
        return Settings().GetSmartMoveTimeout(pSeconds, queue);
    }
    HRESULT EnableCommonP2sChannel(bool value) override {
        return Settings().EnableCommonP2sChannel(value);
    }
    HRESULT IsCommonP2sChannelEnabled() override { return Settings().IsCommonP2sChannelEnabled(); }
    HRESULT EnableCommonP2pChannel(bool value) override {
        return Settings().EnableCommonP2pChannel(value);
    }
    HRESULT IsCommonP2pChannelEnabled() override { return Settings().IsCommonP2pChannelEnabled(); }
    HRESULT SetEngineOptionMask(uint32_t bits, bool set) override {
        return Settings().SetEngineOptionMask(bits, set);
    }
    HRESULT SetJumpKey(const char16_t* text) override { return Settings().SetJumpKey(text); }
    HRESULT GetJumpKey(os::BSTR* pText) override { return Settings().GetJumpKey(pText); }
    HRESULT ForbidPipe(uint32_t kind, uint32_t subKind, bool forbid) override {
        return Settings().ForbidPipe(kind, subKind, forbid);
    }
    HRESULT IsPipeForbidden(uint32_t kind, uint32_t subKind) override {
        return Settings().IsPipeForbidden(kind, subKind);
    }
    HRESULT SetTemporarySpeedLimitMode(uint32_t mode, uint32_t seconds, uint32_t priority,
                                       uint32_t* pCookie) override {
        return Settings().SetTemporarySpeedLimitMode(mode, seconds, priority, pCookie);
    }
    HRESULT CancelTemporarySpeedLimitMode(uint32_t cookie) override {
        return Settings().CancelTemporarySpeedLimitMode(cookie);
    }
    HRESULT SetApplicationSpeedLimit(uint32_t kind, uint32_t download, uint32_t upload,
                                     bool critical, uint32_t duration, uint32_t* pCookie) override {
        return Settings().SetApplicationSpeedLimit(kind, download, upload, critical, duration,
                                                   pCookie);
    }
    HRESULT GetCurrentApplicationSpeedLimit(uint32_t* pKind, uint32_t* pDownload, uint32_t* pUpload,
                                            bool* pCritical, uint32_t* pExpiry) override {
        return Settings().GetCurrentApplicationSpeedLimit(pKind, pDownload, pUpload, pCritical,
                                                          pExpiry);
    }
    HRESULT GetCriticalApplicationSpeedLimit(uint32_t* pKind, uint32_t* pDownload,
                                             uint32_t* pUpload) override {
        return Settings().GetCriticalApplicationSpeedLimit(pKind, pDownload, pUpload);
    }
    HRESULT QueryApplicationSpeedLimit(uint32_t cookie, uint32_t* pKind, uint32_t* pDownload,
                                       uint32_t* pUpload, bool* pCritical,
                                       uint32_t* pExpiry) override {
        return Settings().QueryApplicationSpeedLimit(cookie, pKind, pDownload, pUpload, pCritical,
                                                     pExpiry);
    }
    HRESULT CancelApplicationSpeedLimit(uint32_t cookie) override {
        return Settings().CancelApplicationSpeedLimit(cookie);
    }
    HRESULT AddSpeedProtectProcess(const char16_t* name, uint32_t kind) override {
        return Settings().AddSpeedProtectProcess(name, kind);
    }
    HRESULT RemoveSpeedProtectProcess(const char16_t* name, uint32_t kind) override {
        return Settings().RemoveSpeedProtectProcess(name, kind);
    }
    HRESULT SetLanUserCount(uint32_t count) override { return Settings().SetLanUserCount(count); }
    HRESULT DisableAccelerateForInvalidOrigin(bool disable) override {
        return Settings().DisableAccelerateForInvalidOrigin(disable);
    }
    HRESULT IsAccelerateForInvalidOriginDisabled() override {
        return Settings().IsAccelerateForInvalidOriginDisabled();
    }
    HRESULT EnableProcessProtect(uint32_t kind, bool enable) override {
        return Settings().EnableProcessProtect(kind, enable);
    }
    HRESULT EnableDcdn(uint32_t value) override { return Settings().EnableDcdn(value); }
    HRESULT IsDcdnEnabled() override { return Settings().IsDcdnEnabled(); }
    HRESULT EnableQueryDcdnResource(uint32_t value) override {
        return Settings().EnableQueryDcdnResource(value);
    }
    HRESULT IsQueryDcdnResourceEnabled() override {
        return Settings().IsQueryDcdnResourceEnabled();
    }
    HRESULT AddDcdnTask(const uint8_t* firstId, const uint8_t* secondId, uint64_t size,
                        uint32_t flag, const char16_t* const* firstList, uint32_t firstCount,
                        const char16_t* const* secondList, uint32_t secondCount) override {
        return Settings().DcdnTasks().AddDcdnTask(firstId, secondId, size, flag, firstList,
                                                  firstCount, secondList, secondCount);
    }
    HRESULT DeleteDcdnTask(const uint8_t* id) override {
        return Settings().DcdnTasks().DeleteDcdnTask(id);
    }

    // The embedded task manager itself, and the settings. Interface thread.
    CTaskMgr* GetTaskMgrObject() { return &m_taskMgr; }
    CKernelSettings& Settings() {
        ZK_ASSERT_THREAD(m_thread);
        return m_settings;
    }

    // ITorvaneInternal, ITorvaneCategoryOwner and ITorvaneResources.
    CMessageWindow* GetMessageWindow() override { return m_window.get(); }
    CCommandProcessor* GetCommandExecutor() override { return &m_executor; }
    IKernelCategoryMgr* GetCategoryMgr() override {
        ZK_ASSERT_THREAD(m_thread);
        return m_categoryMgr.get();
    }
    CConfigurationStore* GetConfigurationStore() override { return &m_store; }
    CTableVersionRegistry* GetTableVersionRegistry() override { return &m_statementSet; }
    bool IsAsyncInitialized() override {
        ZK_ASSERT_THREAD(m_thread);
        return m_initialized;
    }
    bool IsEngineUp() override { return IsEngineRunning(); }
    void StartEngineProcessThread() override;
    const std::u16string& GetCurrentUserName() override;
    void AddTaskFlowToTotal(ITask* task) override { GlobalState().AddTaskFlowToTotal(task); }
    void RefreshCategoryStatistics() override { GlobalState().RefreshCategoryStatistics(); }
    ICategoryTaskSource* GetTaskMgr() override { return &m_taskMgr; }
    IBatchOperationJournal* GetBatchOperationJournal() override { return Journal().GetJournal(); }
    // The digest only once a login confirmed the user.
    const std::vector<uint8_t>& GetPasswordDigest() override {
        return Settings().Identity().ConfirmedDigest();
    }

    // The window's messages: the task manager's, the executor's, the kernel
    // timer and the three registered messages; map id 0 only. Interface thread.
    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) override;

    // ICommandProcessorHost.
    CStatementSet* GetStatementSet() override { return &m_statementSet; }

    // ICommandProcessorListener: a failed command fires FatalError (0 after a
    // failed schema check, else 1); a failed boot also tells its caller.
    void OnExecutorStarted() override {}
    void OnExecutorStopping() override {}
    void OnCommandSubmitted(CCommand*, int) override {}
    void OnCommandFinished(CCommand*, HRESULT) override {}
    void OnCommandFailed(CCommand* command) override;

    // The end of the start-up whose steps startup heard (its boot command's
    // end, or its failure): marks the kernel initialised and fires Initialized,
    // once, unless it failed; the end of a start-up taken over by another
    // changes nothing. Interface thread.
    void OnStartupCompleted(CStartupCallback* startup, bool failed);

    // The registered messages, 0 before InitializeInitially registered them.
    uint32_t GetCrashedMessage() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_crashedMessage;
    }
    uint32_t GetRecoveredMessage() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_recoveredMessage;
    }
    uint32_t GetInterfaceCalledMessage() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_interfaceCalledMessage;
    }
    uintptr_t GetTimerId() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_timerId;
    }
    // The global status poll and the two speed-limit arbiters the timer ticks.
    const CGlobalPollSchedule& GetPollSchedule() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_globalState.GetPollSchedule();
    }
    CSpeedLimitModeArbiter& GetSpeedLimitModeArbiter() {
        return GlobalState().GetSpeedLimitModeArbiter();
    }
    CApplicationSpeedLimit& GetApplicationSpeedLimit() {
        return GlobalState().GetApplicationSpeedLimit();
    }

protected:
    ~CTorvane();

private:
    ITorvane* Self() { return static_cast<ITorvane*>(this); }
    // Opens the storage folder's TaskDb.dat (CTaskDatabaseFolder::Open) and
    // binds the configuration store to it once. Interface thread.
    [[nodiscard]] HRESULT OpenTaskDatabase(const char16_t* folder);
    // After a boot failed the serial worker: opens the storage folder's file
    // afresh (it may have been mended) on a new worker. S_OK, or the open's
    // failure (E_FAIL when the worker does not start). Interface thread.
    [[nodiscard]] HRESULT ReopenTaskDatabase();
    // Lets queued commands of kinds run and their ends arrive, for at most
    // kStorageDrainMs: the executor's stop drops what has not run. Interface thread.
    void DrainCommands(std::initializer_list<os::GUID> kinds);
    // The kernel timer: the engine's global state ticks while the engine runs.
    // Interface thread.
    void OnTimer(uintptr_t id);
    CDownloadHelpers& Helpers() {
        ZK_ASSERT_THREAD(m_thread);
        return m_helpers;
    }
    CEngineGlobalState& GlobalState() {
        ZK_ASSERT_THREAD(m_thread);
        return m_globalState;
    }
    CKernelProxies& Proxies() {
        ZK_ASSERT_THREAD(m_thread);
        return m_proxies;
    }
    CBatchCallbackTrackers& Trackers() {
        ZK_ASSERT_THREAD(m_thread);
        return m_trackers;
    }
    CKernelUtility& Utility() {
        ZK_ASSERT_THREAD(m_thread);
        return m_utility;
    }
    CKernelRequests& Requests() {
        ZK_ASSERT_THREAD(m_thread);
        return m_requests;
    }
    CKernelBatchJournal& Journal() {
        ZK_ASSERT_THREAD(m_thread);
        return m_journal;
    }
    // False while the engine is marked crashed or its process thread has not run.
    bool IsEngineRunning() const;

    // First, so that the module counts the kernel until its last member is gone.
    CModuleObject m_moduleObject;
    CTorvaneEventFirer m_events GUARDED_BY(m_thread);
    uintptr_t m_timerId GUARDED_BY(m_thread) = 0;
    // The folder the last InitializeInitially was given (empty for none), which
    // InitializeAsync starts on.
    std::u16string m_givenFolder GUARDED_BY(m_thread);
    os::ContainedObject<CTaskMgr> m_taskMgr GUARDED_BY(m_thread);
    std::unique_ptr<IKernelCategoryMgr> m_categoryMgr GUARDED_BY(m_thread);
    bool m_initiallyDone GUARDED_BY(m_thread) = false;
    bool m_initialized GUARDED_BY(m_thread) = false;
    uint32_t m_startFlags GUARDED_BY(m_thread) = 0;
    CEngineProcess m_engine GUARDED_BY(m_thread);
    // The callback of the start-up queued last, told when a later step fails.
    os::ComPtr<CStartupCallback> m_startup GUARDED_BY(m_thread);
    // Not the interface thread's alone: the workers read it to post their
    // results, made before they start and gone after they stop.
    std::unique_ptr<CMessageWindow> m_window;
    CTableVersionRegistry m_statementSet GUARDED_BY(m_thread);
    CCommandProcessor m_executor GUARDED_BY(m_thread);
    CConfigurationStore m_store GUARDED_BY(m_thread);
    CTaskDatabaseFolder m_databaseFolder GUARDED_BY(m_thread);
    bool m_storeBound GUARDED_BY(m_thread) = false;
    uint32_t m_crashedMessage GUARDED_BY(m_thread) = 0;
    uint32_t m_recoveredMessage GUARDED_BY(m_thread) = 0;
    uint32_t m_interfaceCalledMessage GUARDED_BY(m_thread) = 0;
    CDownloadHelpers m_helpers GUARDED_BY(m_thread);
    CEngineGlobalState m_globalState GUARDED_BY(m_thread);
    CKernelProxies m_proxies GUARDED_BY(m_thread);
    // Cuts its trackers' tie to the kernel when the kernel goes.
    CBatchCallbackTrackers m_trackers GUARDED_BY(m_thread);
    // Cuts its file-existence checkers' tie to the executor when the kernel goes.
    CKernelUtility m_utility GUARDED_BY(m_thread);
    // The requests' target: they hold the kernel through it.
    os::ContainedObject<CKernelRequests> m_requests GUARDED_BY(m_thread);
    CKernelBatchJournal m_journal GUARDED_BY(m_thread);
    // Its SetSpeedLimitMode runs on any thread; the rest on the interface thread.
    CKernelSettings m_settings;
    CEngineRecovery m_recovery GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
