// CTaskExtra: the part of a task extra the three families share (their extras
// derive from it through CTaskExtraT). It holds the links to the task and the
// task manager, the extra's flag word, the per-protocol proxies, the search
// switches, the acceleration token, the socket-connect data and the channel
// accounting, and gives the common bodies of ITaskExtraCore and of the side
// interfaces. A change is written only for a persistent extra of a task manager.
// Interface thread; the task object holds the extra, the keeper ends its life.
//
// References: the task object holds one and the extra holds its task. The step
// 1->2 (someone else holds the extra) enters the task's basic in the keeper and
// takes a second task reference; 2->1 tells the keeper and drops it. The final
// release releases the task, so the keeper unloads the extra before its task.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/DataObject.h"
#include "foundation/ProtocolProxyList.h"
#include "platform/Com.h"
#include "platform/ThreadChecker.h"
#include "task/TaskServices.h"
#include "task/extra/ChannelDataRefresh.h"
#include "task/extra/ExtraEngineSettings.h"
#include "task/extra/TaskChannelAccounting.h"
#include "task/model/TaskAdditionalFlag.h"
#include "task/model/TaskExtraCore.h"
#include "task/model/TaskForbidden.h"
#include "task/model/TaskOwner.h"
#include "task/model/TaskResourceSearch.h"
#include "task/model/TaskSocketConnectInfo.h"
#include "task/model/TaskUserData.h"

namespace ZkTorvane {

class CTaskBasic;

// The committed task may not change its temporary flag.
constexpr HRESULT kTemporaryFixed = static_cast<HRESULT>(0x84000028);
// The engine task is missing in a status that needs one.
constexpr HRESULT kNoEngineTaskForOperation = static_cast<HRESULT>(0x84000031);

// Flag word.
constexpr uint32_t kExtraTemporary = 0x1;
constexpr uint32_t kExtraPreDownload = 0x2;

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
                   public ITaskExtraCore {
public:
    CTaskExtra(const CTaskExtra&) = delete;
    CTaskExtra& operator=(const CTaskExtra&) = delete;

    // ITaskExtraScriptOperations: the common bodies. Interface thread.
    HRESULT GetTask(ITask** ppTask) override;
    HRESULT SetProxy(uint32_t mask, IProxyInfo* proxy) override;
    HRESULT GetProxy(uint32_t mask, IProxyInfo** ppProxy) override;
    HRESULT SetSpecialType(uint32_t type) override;
    HRESULT GetSpecialType(uint32_t* pType) override;
    HRESULT IsPlayDispatchSupported() override;
    HRESULT SetPlayDispatch(bool on) override;
    HRESULT IsPlayDispatch() override;
    HRESULT GetFailureErrorCode(uint32_t* pCode) override;
    HRESULT SetTemporary(bool on) override;
    HRESULT IsTemporary() override;
    HRESULT SetOpenOnComplete(bool on) override;
    HRESULT IsOpenOnComplete() override;
    HRESULT GetPreviousStatus(uint32_t* pStatus) override;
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
    void OnEngineTaskStarted() override {}
    void OnEngineTaskStopping() override {}
    void OnEngineTaskDeleting() override {}

    // ITaskExtraCore. Interface thread.
    int IsPersistent() override;
    int IsPreDownload() override;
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

    // The user-data store: 0x8400000B without the engine library; S_OK with no
    // store when the data library is absent. Interface thread.
    HRESULT CreateDataObject();
    // The whole user-data store as UserData holds it; empty without a store.
    // Interface thread.
    std::string SaveUserData();
    // Loading a stored extra, memory only. A serialised proxy for every kind of
    // kindMask: false when it does not deserialise. The UserData bytes as the
    // store (an unloadable store leaves an empty one). Interface thread.
    bool LoadProxyRecord(uint32_t kindMask, std::span<const uint8_t> record);
    void LoadUserDataBytes(std::span<const uint8_t> bytes);

    // Links and record updates. Interface thread.
    void SetTaskMgr(ITaskManagerServices* manager);
    ITaskManagerServices* GetTaskMgr() const;
    uint32_t* GetKeeperEntry();
    // 1 when nobody but the task object holds the extra, it is persistent and
    // its task (if any) is committed and not locked at level 2.
    int CanUnload();
    // Set-if-changed, memory only: 1 when the value changed.
    int UpdateFailureErrorCode(uint32_t code);
    int UpdateSpecialType(uint32_t type);
    int UpdateCreationRequestType(uint32_t type);
    int UpdateTemporary(bool on);
    int UpdatePreDownload(bool on);
    int UpdateOpenOnComplete(bool on);
    int UpdateVipResourceEnableNecessary(bool on);
    int UpdateForbidden(bool on);
    // What IsPlayDispatchSupported answers from now on (the engine told).
    void SetPlayDispatchSupported(bool supported);
    const CProtocolProxyList& GetProxies() const;
    CTaskChannelAccounting& GetChannelAccounting();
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

    // Family: its part of the channel refresh's input (P2SP: the P2SP rules,
    // the completion rest and rtsp). Interface thread.
    virtual void DescribeChannelRefresh(ChannelRefreshInput*) {}

    // The task's basic, engine task id (NoEngineTask without one) and TaskId.
    CTaskBasic* TaskBasic() const;
    int32_t EngineTaskId() const;

private:
    // The column writer for a persistent extra of a task with a basic in a task
    // manager; null otherwise.
    ITaskUpdateSink* PersistentSink();
    int64_t TaskId() const;
    // Sets or clears a record flag-word bit; 1 when its truth value changed.
    int UpdateRecordBit(uint32_t bit, bool on);
    int UpdateFlagBit(uint32_t bit, bool on);
    void FireExtraPropertyChanged(ExtraProperty property);

    uint32_t m_references = 1;
    uint32_t m_flags = 0;
    int32_t m_playDispatchSupported = -1;
    bool m_playDispatch = false;
    bool m_channelInfoTracked = false;
    uint32_t m_previousStatus = 0;
    uint32_t m_duplicateRole = 0;
    int64_t m_duplicatedSourceTaskId = -1;
    uint32_t m_keeperPosition = 0;
    bool m_goingAway = false;
    // Additional flag 0: its value and whether it was ever set.
    bool m_additionalFlag = false;
    bool m_additionalFlagSet = false;
    os::ComPtr<ITask> m_task;
    // The second task reference while someone besides the task holds the extra.
    os::ComPtr<ITask> m_keeperTaskReference;
    ITaskManagerServices* m_taskMgr = nullptr;
    CTaskChannelAccounting m_channels;
    std::optional<te_socket_connect_record> m_socketConnect;
    std::vector<uint8_t> m_socketConnectBytes;
    uint32_t m_cdnSaveMode[2] = {0, 0};
    std::u16string m_accelerationToken;
    CProtocolProxyList m_proxies;
    CDataObjectRef m_userData;
    std::vector<ForbiddenSearchSource> m_forbiddenSources;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
