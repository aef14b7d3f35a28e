// CP2spTaskExtra: the extra of a P2SP task: the settings that shape how the
// engine downloads a URL (origin retries and threads, resource strategies and
// query, statistics URL, cookie and request header, speed limit, reference and
// hub switches), the task's file operator, the hand-off of gzip-encoded
// downloads and the P2SP bodies of the extra's operations. Every setting is kept
// in memory, given to the engine task, stored when the extra is persistent and
// announced with ExtraPropertyChanged of the P2SP list. Interface thread; the
// task object holds it, the task keeper ends its life.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/EngineHandle.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "family/p2sp/P2spTaskRecord.h"
#include "family/p2sp/P2spTaskServices.h"
#include "family/p2sp/ReceiveOriginResourceSizeRequest.h"
#include "foundation/KernelResults.h"
#include "foundation/crypto/HashId20.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "task/extra/ExtraFileOperatorOwner.h"
#include "task/extra/TaskExtraT.h"
#include "task/load/TaskLoadFamily.h"
#include "task/model/TaskInterfaceMaps.h"

namespace ZkTorvane {

class CFamilyResultInfoProcesser;
class CP2spTask;
class CTaskChannelInfo;
class CTaskFileOperator;

// ExtraPropertyChanged ids of the P2SP list.
enum P2spExtraProperty : uint32_t {
    kP2spPropertyRetryStrategy = 0,
    kP2spPropertyUsageStrategy = 1,
    kP2spPropertyReportStrategy = 2,
    kP2spPropertyResourceQuery = 3,
    kP2spPropertyStatisticsUrl = 4,
    kP2spPropertyThreadCount = 5,
    kP2spPropertyCookie = 6,
    kP2spPropertyReferenceExcluded = 7,
    kP2spPropertyIssueHub = 8,
    kP2spPropertySpeedLimit = 9,
    kP2spPropertyRequestHeader = 10,
};

// Option bits (SetOptionBit): the CID, the GCID and the resource size handled.
constexpr uint32_t kOptionCidHandled = 0;
constexpr uint32_t kOptionGcidHandled = 1;
constexpr uint32_t kOptionResourceSizeHandled = 2;

class CP2spTaskExtra
    : public CTaskExtraT<IP2spTaskExtra, IP2spTaskResourceHub, IP2spTaskResourceQuery,
                         IP2spTaskStatistics, IOriginResourceSizeOwner> {
public:
    using Interfaces =
        TaskExtraInterfaceMap<IP2spTaskExtra, IP2spTaskResourceHub, IP2spTaskResourceQuery,
                              IP2spTaskStatistics, IOriginResourceSizeOwner>;

    // A new extra for task: stored in the task, linked to it, of manager (may
    // be null); *ppExtra holds one reference. E_FAIL when it cannot be made.
    // Interface thread.
    [[nodiscard]] static HRESULT CreateForTask(CP2spTask* task, IP2spTaskServices* manager,
                                               os::ComPtr<CP2spTaskExtra>* ppExtra);

    // IP2spTaskExtra. Interface thread.
    HRESULT SetOriginResourceRetryStrategy(uint32_t times, uint32_t interval) override;
    HRESULT GetOriginResourceRetryStrategy(uint32_t* pTimes, uint32_t* pInterval) override;
    HRESULT SetResourceUsageStrategy(uint32_t strategy) override;
    HRESULT GetResourceUsageStrategy(uint32_t* pStrategy) override;
    HRESULT SetResourceReportStrategy(uint32_t strategy) override;
    HRESULT GetResourceReportStrategy(uint32_t* pStrategy) override;
    HRESULT SetResourceQueryCid(const uint8_t* cid) override {
        return SetResourceQueryInfo(cid, 0);
    }
    HRESULT GetResourceQueryCid(uint8_t* pCid) override;
    HRESULT SetStatisticsReferenceUrl(const char16_t* url) override {
        return SetStatisticsReferenceUrl(url, kNoCodePage);
    }
    HRESULT GetStatisticsReferenceUrl(os::BSTR* pUrl) override {
        return GetStatisticsReferenceUrl(pUrl, nullptr);
    }
    HRESULT SetOriginResourceThreadCount(uint32_t count) override;
    HRESULT GetOriginResourceThreadCount(uint32_t* pCount) override;
    HRESULT RequestReceiveOriginResourceSizeAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT GetReceiveOriginResourceSize(uint64_t* pSize) override;
    HRESULT SetCookie(const char16_t* cookie) override;
    HRESULT GetCookie(os::BSTR* pCookie) override;
    HRESULT ExcludeReferenceFromRequest(bool exclude) override;
    HRESULT IsReferenceExcludedFromRequest() override;
    HRESULT SetIssueHub(bool on) override;
    HRESULT IsIssueHub() override;
    HRESULT SetDownloadSpeedLimit(uint32_t limit) override;
    HRESULT GetDownloadSpeedLimit(uint32_t* pLimit) override;
    HRESULT GetFileOperator(ITaskFileOperator4** ppOperator) override;

    // IP2spTaskResourceHub, IP2spTaskResourceQuery, IP2spTaskStatistics.
    // Interface thread.
    HRESULT GetResourceHubInfo(uint8_t* pCid, uint8_t* pGcid, uint64_t* pSize) override;
    HRESULT SetOriginRequestHeader(const char16_t* header) override;
    HRESULT GetOriginRequestHeader(os::BSTR* pHeader) override;
    HRESULT SetResourceQueryInfo(const uint8_t* cid, uint64_t size) override;
    HRESULT GetResourceQueryInfo(uint8_t* pCid, uint64_t* pSize) override;
    HRESULT RequeryResourceInfo() override;
    HRESULT SetStatisticsReferenceUrl(const char16_t* url, uint32_t codePage) override {
        return ChangeStatisticsReferenceUrl(url, codePage);
    }
    HRESULT GetStatisticsReferenceUrl(os::BSTR* pUrl, uint32_t* pCodePage) override;

    // IOriginResourceSizeOwner (the origin-size request). Interface thread.
    uint64_t GetReceiveOriginResourceSize() override;
    int32_t GetEngineTaskId() override;
    void SetReceiveOriginResourceSize(uint64_t size) override;

    // The side interfaces' P2SP bodies. Interface thread.
    // S_FALSE while the file has not been created; the finished file, or the
    // engine's ".vd" and ".vd.cfg" files while it runs.
    HRESULT GetDownloadFileList(os::BSTR** pFiles, uint32_t* pCount) override;
    // S_OK when option bit (bit mod 32) is set.
    HRESULT IsPropertyVerify(uint32_t unused, uint32_t bit) override;

    // ITaskExtra internal operations. Interface thread.
    // The common settings, then every P2SP setting in a fixed order; answers the
    // common step's result (the P2SP steps' refusals are not collected).
    HRESULT ApplySettingsToEngine() override;
    CTaskChannelInfo* CreateChannelInfo() override;
    using CTaskExtra::ChannelInfo;
    void RefreshFileChannels() override {}
    void OnEngineTaskStopped() override;
    void OnEngineTaskDeleted() override;
    // 1 while the extra holds socket-connect data and the file's extension is
    // "gzip" (any case).
    int NeedsGzipDecode() override;
    // Submits the decode of the finished file; E_UNEXPECTED (logged) when no
    // decode is due, E_FAIL without a task manager or executor.
    HRESULT StartGzipDecode() override;
    void ResetForRedownload() override;
    CTaskExtraRecord* GetExtraRecord() override { return &m_record; }
    HRESULT CreateCopy(ITaskExtra** ppCopy) override;
    HRESULT ApplyResourceSearchSwitch(int32_t engineTaskId, uint32_t kind, uint32_t value) override;
    void OnResourceSizeKnown(std::vector<TaskByteRange>* pRanges) override;
    HRESULT RefreshChannelDetails(int full, CTaskResultInfoProcesser* processor) override;

    // The refresh's channel step: the file operator's byte counts from the set
    // record's view (the engine is asked without one), given to every tracked
    // channel detail; save stores them (kUpdateTaskBaseOptionalChannelDataSize). Interface thread.
    void RefreshChannelDetailsFrom(bool save, CFamilyResultInfoProcesser* view);

    // The P2SP data. Interface thread.
    CP2spTaskExtraRecord& GetP2spRecord() {
        ZK_ASSERT_THREAD(m_thread);
        return m_record;
    }
    // The file operator, made on first use; null when it cannot be made.
    CTaskFileOperator* GetFileOperatorObject();
    // The file operator when it was made, else null.
    CTaskFileOperator* FindFileOperator() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_fileOperator;
    }
    void SetPreDownload(bool on) { (void)UpdatePreDownload(on); }
    // The origin request header to the engine task (ConfirmPreDownload).
    HRESULT ApplyOriginRequestHeader() {
        ZK_ASSERT_THREAD(m_thread);
        return ApplyRequestHeader();
    }
    // The loaded row's sealed cookie (kP2spPropertyCookie) or request header
    // (kP2spPropertyRequestHeader) did not open: from now on its getter and
    // setter answer kSecretUnavailable, so the stored value is kept. Interface
    // thread.
    void MarkSecretUnopened(P2spExtraProperty property);

private:
    // The task-level file operator's view of this extra.
    class FileOperatorOwner final : public CExtraFileOperatorOwner {
    public:
        explicit FileOperatorOwner(CP2spTaskExtra* extra)
            : CExtraFileOperatorOwner(extra, 1), m_extra(extra) {}
        std::u16string GetFileName() override;
        // The services' executor, also before the extra has a task manager.
        CCommandProcessor* GetCommandExecutor() override;
        bool SkipsBlockRefresh() override;
        // The task's GCID (an all-zero one is none).
        void SetGcid(const uint8_t* gcid) override;

    private:
        CP2spTaskExtra* m_extra;
    };

    explicit CP2spTaskExtra(IP2spTaskServices* manager);
    ~CP2spTaskExtra();
    friend class os::ComObject<CP2spTaskExtra>;

    // The statistics URL to the engine task, then ExtraPropertyChanged (4).
    void OnStatisticsReferenceUrlChanged() override;
    // The owning P2SP task, null when unlinked.
    CP2spTask* P2spTask();
    // The family services while the task manager lives; null once it shut
    // down (an extra may be held past the kernel).
    IP2spTaskServices* Services();
    CCommandProcessor* Executor();
    // The common and the P2SP column writer while the extra's writes reach the
    // database (a task manager, persistent, with a basic); null otherwise.
    bool KeepsColumns();
    ITaskUpdateSink* PersistentSink();
    IP2spTaskUpdateSink* PersistentP2spSink();
    // The end of every setter whose value changed: the engine step (its answer
    // ignored), the column (a failure to build it is answered and fires
    // nothing; store takes the common or the P2SP sink), the event.
    template <class Store>
    HRESULT OnSettingChanged(HRESULT (CP2spTaskExtra::*engineStep)(), Store store,
                             P2spExtraProperty property);

    // Engine steps: S_OK without an engine task or when a condition skips the
    // call; E_FAIL when the engine refuses, unless noted.
    HRESULT ApplyRetryStrategy() REQUIRES(m_thread);
    HRESULT ApplyUsageStrategy() REQUIRES(m_thread);
    HRESULT ApplyReportStrategy() REQUIRES(m_thread);
    HRESULT ApplyResourceQuery() REQUIRES(m_thread);
    HRESULT ApplyStatisticsUrl() REQUIRES(m_thread);
    HRESULT ApplySpecialUrlMark() REQUIRES(m_thread);
    HRESULT ApplyThreadCount() REQUIRES(m_thread);  // -2: kEngineRefusedSetting
    HRESULT ApplyCookie() REQUIRES(m_thread);       // -2: kEngineRefusedSetting
    HRESULT ApplyReferenceSend()
        REQUIRES(m_thread);  // while Started: kEngineRefusedSetting, nothing sent
    HRESULT ApplyHubType() REQUIRES(m_thread);
    HRESULT ApplySpeedLimit() REQUIRES(m_thread);
    HRESULT ApplyRequestHeader() REQUIRES(m_thread);

    // A secret that did not open at load.
    bool IsUnopened(P2spExtraProperty property) const;

    CP2spTaskExtraRecord m_record GUARDED_BY(m_thread);
    // Bit n: the secret of property n did not open at load.
    uint32_t m_unopenedSecrets GUARDED_BY(m_thread) = 0;
    CEngineHandle m_hubRequest GUARDED_BY(m_thread);
    IP2spTaskServices* m_services GUARDED_BY(m_thread);
    // Made by CreateChannelInfo, reached through ChannelInfo().
    os::ComPtr<CTaskChannelInfo> m_channelInfo GUARDED_BY(m_thread);
    FileOperatorOwner m_fileOperatorOwner{this};
    CTaskFileOperator* m_fileOperator GUARDED_BY(m_thread) =
        nullptr;  // its first reference is ours
    struct HubInfo {
        CHashId20 cid;
        CHashId20 gcid;
        uint64_t size = 0;
    };
    // The engine's answer, null until it came.
    std::unique_ptr<HubInfo> m_hubInfo GUARDED_BY(m_thread);
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
