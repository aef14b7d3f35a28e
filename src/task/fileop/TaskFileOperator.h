// CTaskFileOperator: the per-file control object through which the interface and
// the family code steer what the engine does for one file: the play URL of the
// engine's local play server, the video head-first mode, the download position and
// the per-resource-type byte counts. The extra of an eD2k or P2SP task owns the
// task-level operator; each BitTorrent file owns one of its own. Everything that
// differs between the two comes from the owner (ITaskFileOperatorOwner).
//
// Lifetime: the owner holds the first reference. While anyone else holds the
// operator (count 2 and up) it holds a reference on its owner, so a script that
// keeps the operator keeps the file alive; at 0 the operator is destroyed.
// Interface thread, plain count.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/EngineHandle.h"
#include "platform/Bstr.h"
#include "platform/Com.h"
#include "platform/ThreadChecker.h"
#include "task/bytes/ResourceByteCounts.h"
#include "task/fileop/CdnResourceTable.h"
#include "task/model/TaskFileOperator.h"
#include "task/model/TaskFileOperatorOwner.h"
#include "task/resource/ResourceEntryTable.h"

namespace ZkTorvane {

class CFamilyResultInfoProcesser;

class CTaskFileOperator final : public ITaskFileOperator4, public ITaskFileOperator6 {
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

    // IUnknown: ITaskFileOperator4, ITaskFileOperator6; the null IID answers the
    // object itself without a reference.
    HRESULT QueryInterface(const os::IID& iid, void** ppv) override;
    uint32_t AddRef() override { return InternalAddRef(); }
    uint32_t Release() override { return InternalRelease(); }
    // count + 1; at 2 the owner is held.
    uint32_t InternalAddRef();
    // count - 1; at 1 the owner is let go of, which may end this operator; at 0
    // the operator is destroyed. Answers the new count.
    uint32_t InternalRelease();

    // ITaskFileOperator4 / 6.
    HRESULT SetDownloadVideoFileTime(int32_t time) override;
    HRESULT GetHeadFirstStatus(uint32_t* pStatus) override;
    HRESULT GetLogicFileIndex(uint32_t* pIndex) override;
    HRESULT SetDownloadPosition(uint64_t position) override;

    // The play URL (BuildPlayUrl) as a new text; E_FAIL while the play id or the
    // process-wide play port is unknown or the file has no index; E_INVALIDARG
    // unless pUrl is non-null and points to null.
    HRESULT GetPlayUrl(os::BSTR* pUrl);
    // Set-if-changed setters: 1 when the stored value changed.
    int SetPlayId(uint64_t playId);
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
    HRESULT GetResourceDownloadSize(uint32_t resourceType, uint64_t* pSize);
    void FoldCurrentIntoSaved() { m_byteCounts.FoldCurrentIntoSaved(); }
    std::vector<uint8_t> SaveOptionalChannelDataSize() const;
    void LoadOptionalChannelDataSize(std::span<const uint8_t> blob);
    // Stores the blob (TaskBase for the task level, BtFile for a BitTorrent file)
    // when the counts changed since the last save and the owner is persistent.
    // The counts count as saved only once the executor took the command.
    void SaveByteCounts();

    // The status of the remote (member) task: states 0 to 3 of the engine's
    // record; a change fires the task manager's RemoteTaskStatusChanged.
    HRESULT TrackRemoteTaskStatus(bool track);
    // S_OK tracked, S_FALSE not.
    HRESULT IsRemoteTaskStatusTracked();
    // E_INVALIDARG for null; E_FAIL while no status came.
    HRESULT GetRemoteTaskStatus(uint32_t* pStatus);
    void UpdateRemoteTaskStatus(CFamilyResultInfoProcesser& record);

    // VIP resources. A change makes the next refresh pass run at once; turning
    // them off takes the engine task's member CDN resource back.
    HRESULT EnableVipResource(bool on);
    // S_OK enabled, S_FALSE not.
    HRESULT IsVipResourceEnabled();

    // CDN resources (CCdnResourceTable answers). Enabling one makes the next
    // refresh pass run at once; disabling one takes it back from the engine.
    void SetCdnResourceCounts(std::span<const te_resource_count_entry> counts);
    HRESULT GetCdnResourceCount(uint32_t kind, uint32_t* pCount);
    HRESULT AddCdnResource(uint32_t kind);
    HRESULT RemoveCdnResoure(uint32_t kind);
    HRESULT IsCdnResourceEnabled(uint32_t kind);
    // After the engine task stopped: the engine has forgotten them.
    void ClearCdnResourceCounts();

    // Refresh pass, at most every 30000 ms: gives a selected file's engine task
    // the member CDN resources (VIP resources enabled) and every enabled CDN kind.
    void RefreshMemberResources();

    // Member resources per resource type (CResourceEntryTable): tracking keeps a
    // type's entry, whose records the engine's answers replace.
    HRESULT TrackResourceStatusDetail(uint32_t resourceType, bool track);
    HRESULT GetResourceCount(uint32_t resourceType, uint32_t* pCount);
    // Refresh pass of a started task: collects every entry's answer and asks again.
    void RestartMemberResourceQueries();

    uint32_t GetFlags() const { return m_flags; }

private:
    explicit CTaskFileOperator(ITaskFileOperatorOwner* owner) : m_owner(owner) {}
    ~CTaskFileOperator() = default;

    // The engine task, the file index and the flags an engine call of this file
    // needs; false when one is missing.
    bool GetEngineTarget(int32_t* pEngineTask, uint32_t* pFileIndex);
    bool IsHeadFirstApplicable();
    // Stores a changed head-first status and tells the task manager.
    void OnHeadFirstStatus(uint32_t status);
    // Queues the head-first time (statement 100, 102 or 98) or status (101, 103, 99).
    void StoreHeadFirst(bool status, int32_t value);

    ITaskFileOperatorOwner* const m_owner;
    int32_t m_refs = 1;
    uint64_t m_playId = 0;
    static constexpr uint32_t kNoRemoteTaskStatus = 0xFFFFFFFF;
    uint32_t m_remoteTaskStatus = kNoRemoteTaskStatus;
    bool m_remoteTaskStatusTracked = false;
    bool m_vipResourcesEnabled = false;
    // Tick of the last member-resource refresh, and whether the next pass
    // refreshes whatever the tick (a flag, since any tick value can be real).
    uint32_t m_lastRefreshTime = 0;
    bool m_refreshDue = true;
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
