// CTaskExtra: the part of a task extra the three families share (their extras
// derive from it through CTaskExtraT). It holds the links to the task and the
// task manager, the extra's flag and option words, the per-protocol proxies,
// the search switches, the acceleration token, the socket-connect data and the
// channel accounting, and gives the common bodies of ITaskExtraCore, of the
// side interfaces and of the setters the families' extras share. A change is
// written only for a persistent extra of a task manager.
// Interface thread; the task object holds the extra, the keeper ends its life.
//
// References: the task object holds one and the extra holds its task. The step
// 1->2 (someone else holds the extra) enters the task's basic in the keeper and
// takes a second task reference; 2->1 tells the keeper and drops it. The final
// release releases the task, so the keeper unloads the extra before its task.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/KernelResults.h"
#include "foundation/data/DataObject.h"
#include "foundation/links/ProtocolProxyList.h"
#include "platform/WeakPtr.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "task/extra/ChannelDataRefresh.h"
#include "task/extra/DispatchSupportTarget.h"
#include "task/extra/ExtraEngineSettings.h"
#include "task/extra/FailureDetailTarget.h"
#include "task/extra/TaskChannelAccounting.h"
#include "task/model/LoadedExtraInterfaces.h"
#include "task/model/TaskAdditionalFlag.h"
#include "task/model/TaskExtraCore.h"
#include "task/model/TaskForbidden.h"
#include "task/model/TaskOwner.h"
#include "task/model/TaskResourceSearch.h"
#include "task/model/TaskSocketConnectInfo.h"
#include "task/model/TaskUserData.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

class CCommandProcessor;
class CTaskBasic;
struct ITaskAux;

// Flag word.
constexpr uint32_t kExtraTemporary = 0x1;
constexpr uint32_t kExtraPreDownload = 0x2;
constexpr uint32_t kExtraFailureDetailPending = 0x4;

// ExtraPropertyChanged ids of the Task list.
enum ExtraProperty : uint32_t {
    kExtraPropertyProxy = 0,
    kExtraPropertySpecialType = 1,
    kExtraPropertyPlayDispatch = 2,
    kExtraPropertyTemporary = 3,
    kExtraPropertyOpenOnComplete = 4,
    kExtraPropertyVipResourceEnableNecessary = 5,
    kExtraPropertyConsumedVipSize = 6,
    kExtraPropertyForbidden = 7,
    kExtraPropertyCreationRequestType = 8,
};

class CTaskExtra : public ITaskForbidden,
                   public ITaskSocketConnectInfo,
                   public ITaskAdditionalFlag,
                   public ITaskOwner,
                   public ITaskUserData,
                   public ITaskResourceSearch,
                   public ITaskExtraCore,
                   public IFailureDetailTarget,
                   public IDispatchSupportTarget,
                   public ILoadedExtra {
public:
    CTaskExtra(const CTaskExtra&) = delete;
    CTaskExtra& operator=(const CTaskExtra&) = delete;

    // ITaskExtraScriptOperations: the common bodies. Interface thread.
    HRESULT GetTask(ITask** ppTask) override;
    HRESULT SetProxy(uint32_t mask, IProxyInfo* proxy) override;
    HRESULT GetProxy(uint32_t mask, IProxyInfo** ppProxy) override;
    HRESULT SetSpecialType(uint32_t type) override;
    HRESULT GetSpecialType(uint32_t* pType) override;
    // E_FAIL without a task manager; S_OK once the question is submitted, else
    // what the request's preparation answered (S_FALSE: known already, the
    // callback was told).
    HRESULT RequestPlayDispatchSupportedAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT IsPlayDispatchSupported() override;
    HRESULT SetPlayDispatch(bool on) override;
    HRESULT IsPlayDispatch() override;
    // E_FAIL without a task manager; the submission's answer once submitted,
    // else what the request's preparation answered (S_FALSE: nothing to ask,
    // the callback was told).
    HRESULT RequestFailureErrorCodeAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT GetFailureErrorCode(uint32_t* pCode) override;
    HRESULT SetTemporary(bool on) override;
    HRESULT IsTemporary() override;
    HRESULT SetOpenOnComplete(bool on) override;
    HRESULT IsOpenOnComplete() override;
    HRESULT GetPreviousStatus(uint32_t* pStatus) override;
    HRESULT GetDuplicatedSourceTask(ITaskBasic** ppBasic) override;
    // E_FAIL when the family makes no channel information.
    HRESULT GetChannelInfo(ITaskChannelInfo** ppInfo) override;
    // A change runs the forced on-demand channel refresh.
    HRESULT TrackChannelInfo(bool on) override;
    HRESULT IsChannelInfoTracked() override;
    HRESULT Accelerate(os::BSTR token) override;
    HRESULT RequestAccelerationSupportedAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT IsAccelerationSupported() override;
    HRESULT SetVipResourceEnableNecessary(bool on) override;
    HRESULT IsVipResourceEnableNecessary() override;
    HRESULT SetConsumedVipSize(uint64_t size) override;
    HRESULT GetConsumedVipSize(uint64_t* pSize) override;

    // ITaskExtra internal operations with common bodies. Interface thread.
    HRESULT ApplySettingsToEngine() override;
    // Sets or clears bit (bit mod 32) of the extra's option word; S_OK. (The
    // BitTorrent extra keeps the bits per file instead.)
    HRESULT SetOptionBit(uint32_t bit, bool on) override;
    void OnEngineTaskStarted() override {}
    void OnEngineTaskStopping() override {}
    void OnEngineTaskDeleting() override {}

    // ITaskExtraCore. Interface thread.
    int IsPersistent() override;
    int IsPreDownload() override;
    ITaskAdditionalFlag* GetAdditionalFlags() override { return this; }
    void SetFailureErrorCode(uint32_t code) override;
    void SetPreviousStatus(uint32_t status) override;
    void SetTask(ITask* task) override;
    // Reads the engine's channel figures and blocks (a new run or a task not
    // Started only rebases the sizes) and stores the block information when
    // persistent, forced or for a reason other than 0 to 2. Keeps the previous
    // values when the engine cannot answer.
    void RefreshChannelData(uint32_t reason, bool force) override;
    void ClearSocketConnectInfo() override;
    // The family's copy with this extra's settings and proxies, marked as the
    // duplicate of this task (which is marked as duplicated). E_FAIL without a
    // task manager.
    HRESULT Duplicate(ITaskExtraCore** ppCopy) override;
    void DetachFromTaskMgr() override;
    void ForgetTaskMgr() override;

    // ITaskForbidden. Interface thread.
    HRESULT SetForbidden(bool on) override;
    HRESULT IsForbidden() override;
    // ITaskSocketConnectInfo. Interface thread.
    HRESULT SetSocketConnectInfo(const te_socket_connect_record* record, const uint8_t* block,
                                 uint32_t size) override;
    HRESULT GetSocketConnectInfo(te_socket_connect_record* pRecord, uint8_t** ppBlock,
                                 uint32_t* pSize) override;
    HRESULT ReleaseSocketConnectInfo(uint8_t* block) override;
    HRESULT SetCreationRequestType(uint32_t type) override;
    HRESULT GetCreationRequestType(uint32_t* pType) override;
    // ITaskAdditionalFlag (the download-file list is the families'). Interface thread.
    HRESULT SetAdditionalFlag(uint32_t flag, bool on) override;
    HRESULT IsAdditionalFlagOn(uint32_t flag) override;
    HRESULT ReleaseDownloadFileList(os::BSTR* files, uint32_t count) override;
    // ITaskOwner: forwarded to the task's. Interface thread.
    HRESULT SetOwnerProductId(uint32_t id, bool background) override;
    HRESULT GetOwnerProductId(uint32_t* pId) override;
    HRESULT IsOwnerBackground() override;
    // ITaskUserData. A changed value saves the whole store into UserData.
    // Interface thread.
    HRESULT GetCdnSaveModeInfo(uint32_t* pMode, uint32_t* pValue) override;
    HRESULT SetUserData(const os::GUID* owner, os::BSTR key, const os::VARIANT* value) override;
    HRESULT GetUserData(const os::GUID* owner, os::BSTR key, os::VARIANT* pValue) override;
    // ITaskResourceSearch (the property check is the families'). Interface thread.
    HRESULT ForbidResourceSearchSource(uint32_t source, bool forbidden) override;
    HRESULT GetLastStatusChangeTime(uint64_t* pSeconds) override;

    // The user-data store: kEngineNotLoaded without the engine library; S_OK with no
    // store when the data library is absent. A new store is empty (its node is
    // made with the first value). Interface thread.
    HRESULT CreateDataObject();
    // The whole user-data store as UserData holds it; empty without a store.
    // Interface thread.
    std::string SaveUserData();

    // IFailureDetailTarget and IDispatchSupportTarget: what the extra's two
    // engine questions read and store. Interface thread.
    uint32_t GetStoredFailureCode() override;
    bool IsFailureDetailPending() override;
    void SetFailureDetailPending(bool on) override;
    bool HasTask() override;
    int32_t GetEngineTaskId() override;
    bool IsTaskFailedOrWithoutBasic() override;
    void StoreEngineFailureCode(uint32_t engineCode) override;
    int32_t GetPlayDispatchSupportedState() override;
    void SetPlayDispatchSupportedState(int32_t state) override;

    // ILoadedExtra: the stored detail columns. The channel totals become each
    // channel's capacity and assigned, stored and base size; the blocks the
    // channel information's kept blocks; a user-data blob the data object's
    // tree (made first when the data library is there). Interface thread.
    ITaskExtraCore* GetCore() override { return this; }
    void LoadChannelSizes(const std::array<uint64_t, kDownloadChannelCount>& sizes) override;
    void SetBlocks(std::vector<CLoadedBlock> blocks) override;
    bool SetProxyRecord(uint32_t kindMask, std::span<const uint8_t> record) override;
    void MarkProxyColumnUnopened() override;
    void LoadUserData(std::span<const uint8_t> bytes) override;

    // The channel figures of a refresh read from the family's engine record
    // (resource statistics, CDN save mode, downloaded blocks) where it holds
    // them; null reads them from the engine's calls. Interface thread.
    void RefreshChannelData(uint32_t reason, bool force, CTaskResultInfoProcesser* record);
    // Each pair as the channel's {capacity, assigned}; see LoadChannelSizes above.
    void LoadChannelSizes(std::span<const StoredChannelSize, kChannelCount> sizes);
    // Forgets the channel accounting, the CDN save mode and (in memory) the
    // failure code, for a new download. Interface thread.
    void ResetStatistics();
    // After the engine task stopped: the channel speed samplers restart and the
    // socket-connect information is dropped. Interface thread.
    void ResetChannelSamplers();

    // Links and record updates. Interface thread.
    void SetTaskMgr(ITaskManagerServices* manager);
    ITaskManagerServices* GetTaskMgr() const;
    // The task manager's command executor; null without either.
    CCommandProcessor* GetCommandExecutor() const;
    uint32_t* GetKeeperEntry();
    // 1 when nobody but the task object holds the extra, it is persistent and
    // its task (if any) is committed and not locked at level 2.
    int CanUnload();
    // True while somebody besides its task object holds the extra.
    bool IsHeldBesidesItsTask() const;
    // ITaskExtraCore: its link back and, while only the extra holds it, its
    // channel information's (0 to 2).
    uint32_t CountTaskReferences(const ITask* task) const override;
    // Set-if-changed, memory only: 1 when the value changed.
    int UpdateFailureErrorCode(uint32_t code);
    int UpdateSpecialType(uint32_t type);
    int UpdateCreationRequestType(uint32_t type);
    int UpdateTemporary(bool on);
    int UpdatePreDownload(bool on);
    int UpdateOpenOnComplete(bool on);
    int UpdateVipResourceEnableNecessary(bool on);
    int UpdateForbidden(bool on);
    const CProtocolProxyList& GetProxies() const;
    // A proxy of the loaded Proxy column (ILoadedExtra::SetProxyRecord): the
    // serialised record for every kind in mask, in memory only (no engine call,
    // column write or event). False for a record that does not load, which ends
    // the column's walk.
    bool LoadProxyRecord(uint32_t mask, std::span<const uint8_t> record);
    CTaskChannelAccounting& GetChannelAccounting();
    // What IsPlayDispatchSupported answers from now on (the families' refresh).
    void SetPlayDispatchSupported(bool supported);
    // The option word SetOptionBit keeps, and whether bit (bit mod 32) of it
    // is set.
    uint32_t GetOptionBits() const;
    bool IsOptionBitSet(uint32_t bit) const;
    // 1 on a task that was duplicated, 2 on the duplicate, else 0.
    uint32_t GetDuplicateRole() const;
    // The TaskId of the task this one duplicates, -1 for none.
    int64_t GetDuplicatedSourceTaskId() const;

protected:
    CTaskExtra() = default;
    ~CTaskExtra();

    // os::ComObject hooks.
    void OnReferenceStep(uint32_t from, uint32_t to);
    void FinalRelease();
    // Tells the keeper when somebody besides the task comes to hold the
    // extra (RegisterTask, with a second reference on the task) or nobody
    // does any more (OnExtraReleased, also after a release that leaves an
    // extra the keeper listed with its task alone): at every reference step
    // (released: a step down) and every change of its task or manager.
    void ReviewHolders(bool released);

    // Family: its part of the channel refresh's input (P2SP: the P2SP rules,
    // the completion rest and rtsp). Interface thread.
    virtual void DescribeChannelRefresh(ChannelRefreshInput*) {}

    // The body of the families' statistics reference URL setters (the record's
    // StatisticsReferenceUrl and its code page). E_INVALIDARG for a null url;
    // S_OK and nothing else when both are as stored. A change of an extra
    // without a task manager is kept in memory only. Otherwise a persistent
    // extra writes it first (kUpdateTaskBaseStatisticsReferenceUrl): a write that
    // cannot be submitted is answered, with the stored values as they were and
    // nothing announced; then memory takes it and OnStatisticsReferenceUrlChanged
    // runs. S_OK.
    // Interface thread.
    HRESULT ChangeStatisticsReferenceUrl(const char16_t* url, uint32_t codePage);
    // Family: the last step of a kept statistics URL change (its engine note
    // and its list's event). Interface thread.
    virtual void OnStatisticsReferenceUrlChanged() {}

    // kKernelNotReady for an extra made for a task manager that has shut
    // down: its setters that would store a column refuse and change nothing.
    // S_OK otherwise (an uncommitted extra, or one a deletion detached).
    HRESULT CheckTaskMgr() const;

    // The linked task (no new reference), null without one.
    ITask* LinkedTask() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_task.Get();
    }
    // The family's channel information (CreateChannelInfo) as the extra keeps
    // track of it: the extra's and the family's code reach it through here, so
    // that the extra can make it forget its task when the extra goes.
    // Interface thread.
    CTaskChannelInfo* ChannelInfo();
    // The task's basic, engine task id (NoEngineTask without one) and TaskId.
    CTaskBasic* TaskBasic() const;
    int32_t EngineTaskId() const;

    // The task-level file operator's owner answers from the extra's links.
    friend class CExtraFileOperatorOwner;

private:
    // The column writer for a persistent extra of a task with a basic in a task
    // manager; null otherwise.
    ITaskUpdateSink* PersistentSink();
    int64_t TaskId() const;
    // The task's ITaskAux, taken once per linked task (it is asked on every
    // refresh pass); null without one.
    static ITaskAux* AuxOf(ITask* task);
    // Sets or clears a record flag-word bit; 1 when its truth value changed.
    int UpdateRecordBit(uint32_t bit, bool on);
    int UpdateFlagBit(uint32_t bit, bool on);
    void FireExtraPropertyChanged(ExtraProperty property);

    uint32_t m_references GUARDED_BY(m_thread) = 1;
    uint32_t m_flags GUARDED_BY(m_thread) = 0;
    uint32_t m_optionBits GUARDED_BY(m_thread) = 0;
    int32_t m_playDispatchSupported GUARDED_BY(m_thread) = -1;
    bool m_playDispatch GUARDED_BY(m_thread) = false;
    bool m_channelInfoTracked GUARDED_BY(m_thread) = false;
    uint32_t m_previousStatus GUARDED_BY(m_thread) = 0;
    uint32_t m_duplicateRole GUARDED_BY(m_thread) = 0;
    uint32_t m_keeperPosition GUARDED_BY(m_thread) = 0;
    int64_t m_duplicatedSourceTaskId GUARDED_BY(m_thread) = -1;
    bool m_goingAway GUARDED_BY(m_thread) = false;
    // Additional flag 0: its value and whether it was ever set.
    bool m_additionalFlag GUARDED_BY(m_thread) = false;
    bool m_additionalFlagSet GUARDED_BY(m_thread) = false;
    // The extra has a user-data store: m_userData, or an empty one while it is null.
    bool m_hasUserData GUARDED_BY(m_thread) = false;
    // The stored Proxy column did not open: m_proxies is not what it holds.
    bool m_proxyColumnUnopened GUARDED_BY(m_thread) = false;
    os::ComPtr<ITask> m_task GUARDED_BY(m_thread);
    // m_task's ITaskAux, held through m_task.
    ITaskAux* m_taskAux GUARDED_BY(m_thread) = nullptr;
    // The second task reference while someone besides the task holds the extra.
    os::ComPtr<ITask> m_keeperTaskReference GUARDED_BY(m_thread);
    // Cut when the manager shuts down: a caller may hold the object past it.
    os::WeakPtr<ITaskManagerServices> m_taskMgr GUARDED_BY(m_thread);
    // Set by SetTaskMgr, cleared only by a deletion's detach: tells a manager
    // gone from an extra that never had one or left it.
    bool m_madeForTaskMgr GUARDED_BY(m_thread) = false;
    CTaskChannelAccounting m_channels GUARDED_BY(m_thread);
    // What CreateChannelInfo handed out (the family holds it).
    CTaskChannelInfo* m_channelInfo GUARDED_BY(m_thread) = nullptr;
    // The socket-connect information, null while none is set.
    struct SocketConnect {
        te_socket_connect_record record;
        std::vector<uint8_t> bytes;
    };
    std::unique_ptr<SocketConnect> m_socketConnect GUARDED_BY(m_thread);
    uint32_t m_cdnSaveMode[2] GUARDED_BY(m_thread) = {0, 0};
    std::u16string m_accelerationToken GUARDED_BY(m_thread);
    CProtocolProxyList m_proxies GUARDED_BY(m_thread);
    CDataObjectRef m_userData GUARDED_BY(m_thread);
    std::vector<ForbiddenSearchSource> m_forbiddenSources GUARDED_BY(m_thread);
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
