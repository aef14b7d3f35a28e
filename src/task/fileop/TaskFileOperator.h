// CTaskFileOperator: the per-file control object through which the interface and
// the family code steer what the engine does for one file: the play URL of the
// engine's local play server, the VIP resource information, the sources added to
// the engine task (resent until the engine lists them), the CDN resources, the
// video head-first mode, the download position and the per-resource-type byte
// counts. The extra of an eD2k or P2SP task owns the
// task-level operator; each BitTorrent file owns one of its own. Everything that
// differs between the two comes from the owner (ITaskFileOperatorOwner).
//
// Lifetime: the owner holds the first reference. While anyone else holds the
// operator (count 2 and up) it holds a reference on its owner, so a script that
// keeps the operator keeps the file alive; at 0 the operator is destroyed.
// Interface thread, plain count.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/EngineHandle.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "platform/text/Bstr.h"
#include "task/bytes/ResourceByteCounts.h"
#include "task/fileop/CdnResourceCountTarget.h"
#include "task/fileop/CdnResourceTable.h"
#include "task/fileop/FileOperatorRequestTarget.h"
#include "task/model/TaskFileOperatorInterfaces.h"
#include "task/model/TaskFileOperatorOwner.h"
#include "task/resource/PeerResource.h"
#include "task/resource/ResourceEntryTable.h"
#include "task/resource/ServerResource.h"
#include "task/vip/VipResourceStatus.h"

namespace ZkTorvane {

class CCommandProcessor;
class CEngineRequest;
class CFamilyResultInfoProcesser;

class CTaskFileOperator final : public ITaskFileOperator,
                                public ITaskFileOperator2,
                                public ITaskFileOperator3,
                                public ITaskFileOperator4,
                                public ITaskFileOperator5,
                                public ITaskFileOperator6,
                                public ICdnResourceCountTarget,
                                public IPlayUrlTarget,
                                public IVipResourceTarget {
public:
    // Flag bits.
    static constexpr uint32_t kByteCountsSaved = 1u << 0;
    static constexpr uint32_t kDownloadPositionApplied = 1u << 1;
    static constexpr uint64_t kNoDownloadPosition = ~uint64_t{0};

    // A new operator of owner with one reference (the owner's); E_OUTOFMEMORY
    // when it cannot be made, E_INVALIDARG for null pointers.
    static HRESULT Create(ITaskFileOperatorOwner* owner, CTaskFileOperator** ppOperator);

    CTaskFileOperator(const CTaskFileOperator&) = delete;
    CTaskFileOperator& operator=(const CTaskFileOperator&) = delete;

    // IUnknown: ITaskFileOperator to ITaskFileOperator6; the null IID answers the
    // object itself without a reference.
    HRESULT QueryInterface(const os::IID& iid, void** ppv) override;
    uint32_t AddRef() override { return InternalAddRef(); }
    uint32_t Release() override { return InternalRelease(); }
    // count + 1; at 2 the owner is held.
    uint32_t InternalAddRef();
    // count - 1; at 1 the owner is let go of, which may end this operator; at 0
    // the operator is destroyed. Answers the new count.
    uint32_t InternalRelease();

    // ITaskFileOperator. The play URL (BuildPlayUrl) also needs a file index.
    HRESULT RequestPlayUrlAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT GetPlayUrl(os::BSTR* pUrl) override;
    HRESULT AddServerResource(const char16_t* url, const char16_t* referenceUrl,
                              const char16_t* cookie) override;
    HRESULT RequestVipResourceInfoStatusAsync(bool resubmit, os::IUnknown* callback,
                                              uint32_t cookie) override;
    HRESULT GetVipResourceInfoStatus(uint32_t* pStatus) override;
    HRESULT RequestVipResourceInfoListAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT GetVipResourceInfoList(IVipResourceInfoList** ppList) override;
    // VIP resources. A change makes the next refresh pass run at once; turning
    // them off takes the engine task's member CDN resource back.
    HRESULT EnableVipResource(bool on) override;
    HRESULT IsVipResourceEnabled() override;

    // ITaskFileOperator2. Adding sets the next member-resource poll (offline
    // sources) or refresh (VIP servers) due; taking one back calls the engine only
    // while the task has an engine task and the file an index.
    HRESULT AddOffLineServerResource(IVipServerInfo* const* infos, uint32_t count,
                                     bool replace) override;
    HRESULT RemoveOfflineServerResource(IVipServerInfo* const* infos, uint32_t count) override;
    HRESULT AddOfflinePeerResource(IVipPeerInfo* const* infos, uint32_t count,
                                   bool replace) override;
    HRESULT RemoveOfflinePeerResource(const uint8_t* peerIds, uint32_t count) override;
    HRESULT AddVipServerResource(IVipServerInfo* const* infos, uint32_t count,
                                 bool replace) override;
    HRESULT RemoveVipServerResource(IVipServerInfo* const* infos, uint32_t count) override;
    HRESULT CreateVipServerInfoSetting(IVipServerInfoSetting** ppSetting) override;
    HRESULT CreateVipPeerInfoSetting(IVipPeerInfoSetting** ppSetting) override;

    // ITaskFileOperator3.
    HRESULT GetTaskExtra(ITaskExtra** ppExtra) override;
    HRESULT GetFileIndex(int32_t* pIndex) override;
    HRESULT RequestCdnResourceCountAsync(uint32_t maxCount, os::IUnknown* callback,
                                         uint32_t cookie) override;

    // ITaskFileOperator4 / 6.
    HRESULT SetDownloadVideoFileTime(int32_t time) override;
    HRESULT GetHeadFirstStatus(uint32_t* pStatus) override;
    HRESULT GetLogicFileIndex(uint32_t* pIndex) override;
    HRESULT SetDownloadPosition(uint64_t position) override;

    // ITaskFileOperator5. Tracking keeps a type's entry, whose details the
    // engine's answers replace.
    HRESULT TrackResourceStatusDetail(uint32_t resourceType, bool track) override;
    HRESULT GetResourceCount(uint32_t resourceType, uint32_t* pCount) override;
    HRESULT GetResourceStatusDetail(uint32_t resourceType, uint32_t index,
                                    IResourceStatusDetail** ppDetail) override;
    HRESULT SetTaskVerificationInfo(ITaskVerificationInfo* info) override;
    HRESULT CreateTaskVerificationInfo(ITaskVerificationInfoSetting** ppInfo) override;

    // The request seams (ICdnResourceCountTarget, IPlayUrlTarget, IVipResourceTarget).
    int32_t GetEngineTaskId() override { return m_owner->GetEngineTaskId(); }
    uint32_t GetFileIndex() override;
    bool PassesStatusGuard() override;
    bool AreCdnResourceCountsValid() override { return m_cdnResources.AreCountsValid(); }
    void SetCdnResourceCount(uint32_t kind, uint32_t count) override;
    void SetCdnResourceCountsValid() override { m_cdnResources.SetCountsValid(true); }
    uint64_t GetPlayId() override { return m_playId; }
    uint16_t GetSharedPlayPort() override { return GetPlayPort(); }
    void SetSharedPlayPort(uint16_t port) override { SetPlayPort(port); }
    bool SkipsBlockRefresh() override { return m_owner->SkipsBlockRefresh(); }
    uint32_t GetVipStatus() override { return m_vipStatus; }
    void SetVipStatus(uint32_t status) override;
    uint32_t GetVipResourceCount() override { return m_vipResourceCount; }
    void SetVipResourceCount(uint32_t count) override;
    bool HasVipResourceInfoList() override { return m_vipResourceList != nullptr; }
    void SetVipResourceInfoList(IVipResourceInfoList* list) override;
    void SetAcceleratedGcid(const uint8_t* gcid) override { m_owner->SetGcid(gcid); }

    // Set-if-changed setters: 1 when the stored value changed.
    int SetPlayId(uint64_t playId) override;
    int SetVideoHeadFirstTime(int32_t time);
    int32_t GetVideoHeadFirstTime() const { return m_videoHeadFirstTime; }
    int SetHeadFirstStatus(uint32_t status);
    // The play port of the engine's play server, shared by every operator (0 = unknown).
    static void SetPlayPort(uint16_t port);
    static uint16_t GetPlayPort();

    // Refresh-pass operations. Each needs an engine task and a file index; failed
    // engine calls change nothing, so the next pass retries.
    // set_need_download_video_file_index while a time is set and the file is
    // selected and active.
    void ApplyVideoHeadFirstTime();
    // Collects an outstanding head-first status answer, then submits the next query.
    void PollHeadFirstStatus();
    // Takes the head-first status of the engine's record.
    void UpdateHeadFirstStatus(CFamilyResultInfoProcesser& record);
    // set_play_position once per position, while the task is TS_StartPending or TS_Started.
    void ApplyDownloadPosition();

    // Byte counts per resource type.
    void UpdateOptionalChannelDataSize(CFamilyResultInfoProcesser& record);
    // get_data_bytes_of_resource; nothing changes without an engine task or
    // when the engine lacks the function.
    void QueryResourceDataBytes();
    uint64_t GetResourceTypeBytes(uint32_t resourceType) const;
    // E_INVALIDARG for null; E_FAIL for a type without a count.
    HRESULT GetResourceDownloadSize(uint32_t resourceType, uint64_t* pSize) override;
    void FoldCurrentIntoSaved() { m_byteCounts.FoldCurrentIntoSaved(); }
    std::vector<uint8_t> SaveOptionalChannelDataSize() const;
    void LoadOptionalChannelDataSize(std::span<const uint8_t> blob);
    // Stores the blob (TaskBase for the task level, BtFile for a BitTorrent file)
    // when the counts changed since the last save and the owner is persistent.
    // The counts count as saved only once the executor took the command.
    void SaveByteCounts();

    // The status of the remote (member) task: states 0 to 3 of the engine's
    // record; a change fires the task manager's RemoteTaskStatusChanged.
    HRESULT TrackRemoteTaskStatus(bool track) override;
    HRESULT IsRemoteTaskStatusTracked() override;
    HRESULT GetRemoteTaskStatus(uint32_t* pStatus) override;
    void UpdateRemoteTaskStatus(CFamilyResultInfoProcesser& record);

    // Refresh passes: the VIP state and resource entries of the engine's record
    // (only when both are in it) give the status, and for 2 and 3 a new list;
    // any other status drops the list.
    void UpdateVipResourceInfo(CFamilyResultInfoProcesser& record);

    // CDN resources (CCdnResourceTable answers). Enabling one makes the next
    // refresh pass run at once; disabling one takes it back from the engine.
    void SetCdnResourceCounts(std::span<const te_resource_count_entry> counts);
    HRESULT GetCdnResourceCount(uint32_t kind, uint32_t* pCount) override;
    HRESULT AddCdnResource(uint32_t kind) override;
    HRESULT RemoveCdnResoure(uint32_t kind) override;
    HRESULT IsCdnResourceEnabled(uint32_t kind) override;
    // After the engine task stopped: the engine has forgotten them.
    void ClearCdnResourceCounts();

    // Refresh pass, at most every 30000 ms: gives a selected file's engine task
    // the member CDN resources (VIP resources enabled), resends the VIP server
    // resources and gives it every enabled CDN kind.
    void RefreshMemberResources();
    // Refresh pass, at most every 10000 ms: collects the member-resource answers of
    // the types added sources use, resends the offline server and peer resources
    // the engine does not list, and asks again.
    void PollMemberResourceInfo();
    // Refresh pass of a started task: collects every entry's answer and asks again.
    void RestartMemberResourceQueries();
    // After the engine task stopped: every added source of the list is forgotten
    // (its entry reference dropped, no engine call), to be added again.
    void ReleaseOfflinePeerResources();
    void ReleaseVipServerResources();
    void ReleaseOfflineServerResources();
    // The engine task stopped or no longer downloads the file: the engine forgot
    // everything the operator gave or learnt (play id, VIP answers, status and
    // switch, added sources, CDN counts), so the next engine task is told again.
    void ReleaseEngineResources();
    // The engine task was deleted: its byte counts join the saved ones and the
    // play id goes.
    void OnEngineTaskDeleted();

    uint32_t GetFlags() const { return m_flags; }

private:
    explicit CTaskFileOperator(ITaskFileOperatorOwner* owner) : m_owner(owner) {}
    ~CTaskFileOperator() = default;

    // The engine task, the file index and the flags an engine call of this file
    // needs; false when one is missing.
    bool GetEngineTarget(int32_t* pEngineTask, uint32_t* pFileIndex);
    bool IsHeadFirstApplicable();
    // The preconditions of the Async methods: a selected file and an executor.
    CCommandProcessor* GetRequestExecutor();
    // Completes the request's preparation: S_FALSE (done) answers at once, else submits.
    HRESULT SubmitRequest(CCommandProcessor* executor, HRESULT prepared,
                          std::unique_ptr<CEngineRequest> request);
    template <class Resource>
    HRESULT AddServerResources(std::vector<os::ComPtr<Resource>>* list,
                               IVipServerInfo* const* infos, uint32_t count, bool duplicates);
    template <class Resource>
    HRESULT RemoveServerResources(std::vector<os::ComPtr<Resource>>* list,
                                  IVipServerInfo* const* infos, uint32_t count);
    // Takes every source of the list back from the engine (takeBack) or not,
    // drops their references and empties the list.
    template <class Resource>
    void ClearResources(std::vector<os::ComPtr<Resource>>* list, bool takeBack);
    template <class Resource>
    void TakeBack(Resource* resource);
    template <class Resource>
    void Resend(const std::vector<os::ComPtr<Resource>>& list);
    // Runs the member-resource poll at once when the task's status lets the engine take sources.
    void PollNowWhenAccepting();
    // Stores a changed head-first status and tells the task manager.
    void OnHeadFirstStatus(uint32_t status);
    // Queues the update of the head-first time or status of the operator's row
    // (P2spTask, EmuleTask or BtFile).
    void StoreHeadFirst(bool status, int32_t value);

    ITaskFileOperatorOwner* const m_owner;
    int32_t m_refs = 1;
    uint32_t m_vipStatus = kNoVipStatus;
    uint64_t m_playId = 0;
    os::ComPtr<IVipResourceInfoList> m_vipResourceList;
    uint32_t m_vipResourceCount = kInitialVipResourceCount;
    static constexpr uint32_t kNoRemoteTaskStatus = 0xFFFFFFFF;
    uint32_t m_remoteTaskStatus = kNoRemoteTaskStatus;
    bool m_remoteTaskStatusTracked = false;
    bool m_vipResourcesEnabled = false;
    // Tick of the last member-resource refresh, and whether the next pass
    // refreshes whatever the tick (a flag, since any tick value can be real).
    uint32_t m_lastPollTime = 0;
    bool m_pollDue = true;
    uint32_t m_lastRefreshTime = 0;
    bool m_refreshDue = true;
    std::vector<os::ComPtr<COfflinePeerResource>> m_offlinePeers;
    std::vector<os::ComPtr<CVipServerResource>> m_vipServers;
    std::vector<os::ComPtr<COfflineServerResource>> m_offlineServers;
    CCdnResourceTable m_cdnResources;
    CResourceEntryTable m_resourceEntries;
    CResourceByteCounts m_byteCounts;
    int32_t m_videoHeadFirstTime = -1;
    uint32_t m_headFirstStatus = 0;
    CEngineHandle m_headFirstRequest;
    uint64_t m_downloadPosition = kNoDownloadPosition;
    uint32_t m_flags = ~uint32_t{0};
    // Interface thread.
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
