// CTaskMgr: the kernel's task manager, embedded in the kernel object, whose
// counts it shares. It creates the tasks of the three families, hands out task
// ids and change stamps, keeps every known task (CTaskKeeper), pins the tasks
// whose data files are in use, carries the seventeen task event lists and is
// the task core's and the families' services (ITaskManagerServices,
// IP2spTaskServices, IBtTaskServices, ITaskLoadReport, IStartedTaskLimits) and
// what the category manager reads of it (ICategoryTaskSource). Its creations,
// refresh pass and event firing are objects of their own (CTaskCreation,
// CTaskRefreshPass, CTaskMgrEventFirer), to which its methods forward.
// Interface thread; the kernel ends its life.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "family/ReDownloadFileRemovers.h"
#include "family/bt/BtTaskLoadFamily.h"
#include "family/bt/BtTaskServices.h"
#include "family/emule/EmuleTaskLoadFamily.h"
#include "family/p2sp/P2spTaskLoadFamily.h"
#include "family/p2sp/P2spTaskServices.h"
#include "family/p2sp/P2spTaskUpdateSubmitter.h"
#include "foundation/command/MessageWindow.h"
#include "kernel/TaskMgrInterfaces.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "kernel/events/TaskMgrEventFirer.h"
#include "kernel/taskmgr/TaskCreation.h"
#include "kernel/taskmgr/TaskDestroyJob.h"
#include "kernel/taskmgr/TaskFindOperation.h"
#include "kernel/taskmgr/TaskRefreshPass.h"
#include "kernel/tasks/TaskIdGenerator.h"
#include "kernel/tasks/TaskKeeper.h"
#include "kernel/tasks/TaskMgrTimer.h"
#include "kernel/tasks/TaskPins.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/StorageBootTargets.h"
#include "storage/task/TaskListLoadTarget.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskUpdateSubmitter.h"
#include "task/services/StartedTaskLimits.h"
#include "task/services/TaskDetachTarget.h"
#include "task/services/TaskLoadReport.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

class CTaskMgr : public ITaskMgr,
                 public ITaskMgr2,
                 public ITaskIdCounterOwner,
                 public ITaskListLoadTarget,
                 public ITaskManagerServices,
                 public IP2spTaskServices,
                 public IBtTaskServices,
                 public ITaskLoadReport,
                 public IStartedTaskLimits,
                 public ITaskDetachTarget,
                 public ICategoryTaskSource,
                 public ITaskDestroyJobOwner {
public:
    using Interfaces =
        os::InterfaceMap<ITaskMgr, ITaskMgr2, ITaskIdCounterOwner, ITaskListLoadTarget>;

    // No limit, no time-out, no seeding period.
    static constexpr uint32_t kUnlimited = 0xFFFFFFFF;

    // REQUIRES: owner outlives the manager. Fires Initialized on the manager's
    // list (nobody can listen yet). Interface thread.
    explicit CTaskMgr(ITorvaneInternal* owner);
    CTaskMgr(const CTaskMgr&) = delete;
    CTaskMgr& operator=(const CTaskMgr&) = delete;

    ITorvaneInternal* GetOwner() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_owner;
    }

    // ITaskMgr.
    HRESULT AttachEvent(os::IUnknown* sink) override;
    HRESULT DetachEvent(os::IUnknown* sink) override;
    HRESULT CreateP2spTask(const char16_t* url, const char16_t* referenceUrl,
                           const char16_t* folder, const char16_t* name,
                           const char16_t* description, IP2spTask** ppTask) override;
    HRESULT CreatePreDownloadP2spTask(const char16_t* url, const char16_t* referenceUrl,
                                      IP2spTask** ppTask) override;
    HRESULT CreateImportedP2spTask(IP2spTaskImporterResult* result, IP2spTask** ppTask) override;
    HRESULT CreateBtTask(const char16_t* seedFile, IBtSeedFileInfo* info, const char16_t* folder,
                         const char16_t* name, const uint32_t* indexes, uint32_t indexCount,
                         const char16_t* const* trackers, uint32_t trackerCount,
                         IBtTask** ppTask) override;
    HRESULT CreateImportedBtTask(IBtTaskImporterResult* result, IBtSeedFileInfo* info,
                                 const uint32_t* indexes, uint32_t indexCount,
                                 const char16_t* const* trackers, uint32_t trackerCount,
                                 IBtTask** ppTask) override;
    HRESULT CreateEmuleTask(const char16_t* link, const char16_t* referenceUrl,
                            const char16_t* folder, const char16_t* name,
                            const char16_t* description, IEmuleTask** ppTask) override;
    HRESULT CreateImportedEmuleTask(IEmuleTaskImporterResult* result, IEmuleTask** ppTask) override;
    HRESULT CreateDuplicatedTask(ITask* task, ITask** ppCopy) override;
    HRESULT DestroyTaskAsync(ITaskBasic* task, uint32_t mode, os::IUnknown* callback,
                             uint32_t cookie) override;
    // The start-up list: a basic of every stored task not known yet, each to
    // the callback's ItemLoaded, then Complete; S_FALSE (Complete S_OK first)
    // once the list has been loaded; E_PENDING, with no callback, while an
    // earlier call's load is under way (its caller hears the list).
    HRESULT LoadInitiallyAsync(os::IUnknown* callback, uint32_t cookie) override;
    // Loads the tasks of basics to level (0 the task objects, else with their
    // extras), each to the callback's ItemLoaded, then Complete. E_INVALIDARG,
    // with nothing planned, for a null array, count 0 or an element that is
    // not the very basic the keeper holds under its id (a stale one from
    // before a restart, another manager's, or no basic at all).
    HRESULT LoadTaskAsync(ITaskBasic** basics, uint32_t count, uint32_t level,
                          os::IUnknown* callback, uint32_t cookie) override;
    HRESULT EnumTask(int32_t kind, IEnumTask** ppEnum) override;
    HRESULT LoadViewTasksAsync(ILoadViewTaskList* list, uint32_t first, uint32_t count,
                               int32_t level, os::IUnknown* callback, os::IUnknown* source,
                               uint32_t cookie) override;
    // Finding by key: FindOneTaskAsync and FindTasksAsync (TaskFindOperation.h).
    HRESULT FindTaskAsync(uint32_t keyKind, const char16_t* key, uint32_t flags,
                          os::IUnknown* callback, uint32_t cookie) override;
    HRESULT GetTaskFromId(uint64_t id, ITaskBasic** ppBasic) override;
    HRESULT GetInstanceCounts(uint32_t* pTasks, uint32_t* pExtras) override;

    // ITaskMgr2.
    HRESULT DestroyTaskAsync(ITaskBasic** tasks, uint32_t count, uint32_t mode,
                             os::IUnknown* callback, uint32_t cookie) override;
    HRESULT FindTaskAsync(uint32_t keyKind, const char16_t* const* keys, uint32_t count,
                          uint32_t flags, os::IUnknown* callback, uint32_t cookie) override;
    HRESULT CreateP2spTaskEx(const char16_t* url, const char16_t* referenceUrl,
                             const char16_t* folder, const char16_t* name,
                             const char16_t* description, uint32_t urlCodePage,
                             uint32_t referenceCodePage, IP2spTask** ppTask) override;
    HRESULT CreatePreDownloadP2spTaskEx(const char16_t* url, const char16_t* referenceUrl,
                                        uint32_t urlCodePage, uint32_t referenceCodePage,
                                        IP2spTask** ppTask) override;

    // ITaskIdCounterOwner: the boot raises the counter from "MaxTaskId".
    void RaiseTaskIdCounter(uint64_t value) override;
    uint64_t GetTaskIdCounter() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_ids.GetCounter();
    }

    // ITaskListLoadTarget: the start-up list's rows become basics here.
    bool IsLoadedInitially() override;
    bool IsTaskKnown(int64_t taskId) override;
    HRESULT AddLoadedTaskBasic(const CLoadedTaskBasicRow& row, os::IUnknown** ppBasic) override;
    void OnLoadedInitially(HRESULT result) override;

    // ITaskManagerServices. The weak pointers are cut at Uninitialize.
    os::WeakPtr<ITaskManagerServices> GetWeakPtr() override;
    CChangeStamp NextChangeStamp() override;
    HRESULT NewTaskId(int64_t* pId) override;
    void RegisterTask(CTaskBasic* basic) override;
    void OnTaskReleased(CTaskBasic* basic) override;
    void OnExtraReleased(CTaskBasic* basic) override;
    void OnTaskLoadsEnded(CTaskBasic* basic) override;
    int PinTask(CTaskBasic* basic) override;
    int UnpinTask(CTaskBasic* basic) override;
    void StartSchedulerTimer() override;
    void StopSchedulerTimer() override;
    void NotifyTaskStatusToCategories(CTaskBasic* basic) override;
    void AddTaskFlowToTotal(ITask* task) override;
    ITaskCategoryManager* GetCategoryMgr() override;
    ITaskUpdateSink* GetUpdateSink() override;
    CCommandProcessor* GetCommandExecutor() override;
    CTaskBasic* FindTask(int64_t id) override;
    std::unique_ptr<ITaskOperation> CreateOperation(TaskOperationKind kind, CTaskBasic* basic,
                                                    const TaskOperationArgs& args) override;
    void FireTaskBasicStatusChanged(CTaskBasic* basic, uint32_t previousStatus) override;
    void FireTaskBasicEvent(TaskBasicEvent event, CTaskBasic* basic) override;
    void FireTaskNameChanged(ITask* task) override;
    void FireTaskPreStarted(ITask* task) override;
    void FireP2pUploadAllowed(ITask* task) override;
    void FireExtraPropertyChanged(ITask* task, uint32_t property) override;
    void FireBlockInfoChanged(CTaskChannelInfo* info, uint32_t mask) override;
    void FireAdditionFlagChanged(ITaskAdditionalFlag* extra, uint32_t flag,
                                 int32_t previous) override;
    CConfigurationStore* GetConfigurationStore() override;
    void FireTaskSavePathChanged(ITask* task) override;
    void FireTaskDescriptionChanged(ITask* task) override;
    void FireTaskFileSafetyFlagChanged(ITask* task) override;
    void FireTaskStatusDetailChanged(ITaskStatusDetail* detail, uint32_t mask) override;
    void FireEmuleTaskStatusDetailChanged(IEmuleTaskStatusDetail* detail, uint32_t mask) override;
    void FireEmuleTaskExtraPropertyChanged(IEmuleTask* task, uint32_t property) override;
    void FireRemoteTaskStatusChanged(ITaskFileOperator3* fileOperator) override;
    void FireHeadFirstStatusChanged(ITaskFileOperator4* fileOperator) override;

    // IP2spTaskServices.
    ITaskManagerServices* GetTaskServices() override { return this; }
    IP2spTaskUpdateSink* GetP2spUpdateSink() override;
    void FireUrlChanged(IP2spTask* task) override;
    void FireP2spExtraPropertyChanged(IP2spTask* task, uint32_t property) override;
    void FireP2spStatusDetailChanged(IP2spTaskStatusDetail* detail, uint32_t mask) override;

    // IBtTaskServices.
    std::u16string GetBtConfigurationFolder() override;
    os::ComPtr<IStorageTransaction> CreateStorageTransaction() override;
    uint32_t GetScheduledSeedingPeriod() override;
    void FireBtTaskEvent(BtTaskEvent event, IBtTask* task) override;
    void FireBtExtraPropertyChanged(IBtTask* task, uint32_t property) override;
    void FireBtFileEvent(BtFileEvent event, IBtFile* file) override;
    void FireBtStatusDetailChanged(IBtTaskStatusDetail* detail, uint32_t mask) override;

    // ITaskLoadReport: the families by type and the keeper; the outcomes of a
    // load are its caller's (nothing here).
    ITaskLoadFamily* GetLoadFamily(uint32_t type) override;
    void OnTaskLoaded(CTaskBasic*) override {}
    void OnTaskLoadFailed(CTaskBasic*, HRESULT) override {}
    void OnNothingToLoad(HRESULT) override {}
    void OnLoadCompleted(HRESULT) override {}

    // ITaskDetachTarget: the deletion's last step takes the task out here.
    void RemoveTaskFromViews(CTaskBasic* basic) override;
    void PurgeTask(CTaskBasic* basic) override;
    void FireTaskBasicUninitialized(CTaskBasic* basic) override;
    void FireTaskDestroyed(CTaskBasic* basic) override;

    // IStartedTaskLimits and ICategoryTaskSource.
    uint32_t GetStartedTaskLimit(uint32_t queue) override;
    bool GetQueueActiveTaskCount(uint32_t queue, CTaskBasic* basic, uint32_t* pCount) override;

    // The scheduler's settings per queue (kStartQueueShared, kStartQueueUser):
    // the started-task limit and the smart-move time-out in seconds, both
    // kUnlimited at start. Interface thread.
    void SetStartedTaskLimit(uint32_t queue, uint32_t limit);
    uint32_t GetSmartMoveTimeout(uint32_t queue) const override;
    void SetSmartMoveTimeout(uint32_t queue, uint32_t seconds);

    // Pins of the task deletion: the count (0 without a pin) and the files to
    // delete, by the deletion's mode, once the last pin goes (false without a
    // pin). Interface thread.
    int32_t GetPinCount(CTaskBasic* basic) const;
    bool SetPendingFileDeletion(CTaskBasic* basic, const std::vector<RemovalTarget>& files,
                                int mode) override;
    // ITaskDestroyJobOwner: the manager is its own detach target.
    ITaskDetachTarget* GetDetachTarget() override { return this; }

    // ICategoryTaskSource: the basics of a category, ascending ids. Interface thread.
    std::vector<os::ComPtr<CTaskBasic>> CollectTasksOfCategory(uint32_t categoryId) const override;
    CTaskBasic* FindKeptBasic(os::IUnknown* object) const override;
    // The manager is all three services.
    TaskSearchLoadServices GetSearchLoadServices() override;
    // Every in-use task's loaded object recovers its engine task after an
    // engine restart. Interface thread.
    void OnEngineRecovered();
    // Fires Uninitializing, stops the refresh timer, releases every task (and
    // its engine task), fires Uninitialized and lets every listener go; the
    // pins go without their file deletions. Safe to call again. Interface thread.
    void Uninitialize();

    // The refresh timer's tick and the refresh pass over the tasks in use, as
    // CTaskRefreshPass's OnTimer and Run; the pass period in 500 ms steps, 2
    // to 10. Interface thread.
    void OnTimer();
    void RefreshTasks(int full);
    uint32_t GetRefreshPeriod() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_refresh.GetPeriod();
    }
    const CTaskMgrTimer& GetTimer() const { return m_timer; }
    // The manager's own window messages; false for any other. Interface thread.
    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult);

    // The BitTorrent configuration folder (empty at start): true when the
    // value changed. The scheduled seeding period in seconds (kUnlimited at
    // start). Interface thread.
    bool SetBtConfigurationFilePath(const std::u16string& path);
    const std::u16string& GetBtConfigurationFilePath() const { return m_btConfigurationPath; }
    void SetScheduledSeedingPeriod(uint32_t seconds) {
        ZK_ASSERT_THREAD(m_thread);
        m_scheduledSeedingPeriod = seconds;
    }

    CTaskKeeper& GetKeeper() { return m_keeper; }
    CTaskMgrEventFirer& GetEvents() { return m_events; }

    // Calls visit(CTaskBasic*) on each task in use (the keeper's in-use list,
    // walked in place): the basics the kernel's timer and task-group statistics
    // sum. Interface thread.
    template <class Visit>
    void ForEachTaskInUse(Visit&& visit) {
        ZK_ASSERT_THREAD(m_thread);
        m_keeper.ForEachTaskInUse(visit);
    }

protected:
    ~CTaskMgr();

private:
    ITaskMgr* Self() { return static_cast<ITaskMgr*>(this); }
    CTaskMgrEventFirer& Events() {
        ZK_ASSERT_THREAD(m_thread);
        return m_events;
    }
    CTaskRefreshPass& Refresh() {
        ZK_ASSERT_THREAD(m_thread);
        return m_refresh;
    }
    // Held around a refresh pass: the block-info writes of its tasks reach the
    // file as one command when it ends.
    CTaskUpdateSubmitter::CRefreshPass OpenRefreshPass();
    CTaskCreation& Creation() {
        ZK_ASSERT_THREAD(m_thread);
        return m_creation;
    }
    CBtTaskOwner BtOwner() { return {this, this}; }
    TaskFindServices FindServices() {
        ZK_ASSERT_THREAD(m_thread);
        return {Self(), this, this, m_owner, GetCommandExecutor()};
    }

    ITorvaneInternal* m_owner GUARDED_BY(m_thread);
    CTaskMgrEventFirer m_events GUARDED_BY(m_thread);
    CTaskKeeper m_keeper GUARDED_BY(m_thread);
    StartQueueSettings m_queues GUARDED_BY(m_thread);
    uint32_t m_scheduledSeedingPeriod GUARDED_BY(m_thread) = kUnlimited;
    std::u16string m_btConfigurationPath GUARDED_BY(m_thread);
    CTaskPins m_pins GUARDED_BY(m_thread);
    CTaskIdGenerator m_ids GUARDED_BY(m_thread);
    CChangeStamp m_changeStamp GUARDED_BY(m_thread);
    CTaskMgrTimer m_timer GUARDED_BY(m_thread);
    CTaskRefreshPass m_refresh GUARDED_BY(m_thread){m_owner, &m_keeper, &m_queues};
    // Set once the start-up list has been loaded.
    bool m_loadedInitially GUARDED_BY(m_thread) = false;
    // Set while the start-up list's load is queued or running.
    bool m_loadingInitially GUARDED_BY(m_thread) = false;
    // Made on first use: the owner's executor is not there when the manager is
    // constructed.
    std::unique_ptr<CTaskUpdateSubmitter> m_updateSink GUARDED_BY(m_thread);
    std::unique_ptr<CP2spTaskUpdateSubmitter> m_p2spUpdateSink GUARDED_BY(m_thread);
    // Remade when the BitTorrent folder changes, which its removers read.
    std::unique_ptr<CReDownloadFileRemovers> m_removers GUARDED_BY(m_thread);
    CP2spTaskLoadFamily m_p2spLoads GUARDED_BY(m_thread){this};
    CBtTaskLoadFamily m_btLoads GUARDED_BY(m_thread){BtOwner()};
    CEmuleTaskLoadFamily m_emuleLoads GUARDED_BY(m_thread){
        static_cast<ITaskManagerServices*>(this)};
    CTaskCreation m_creation GUARDED_BY(m_thread){Self(),    m_owner,   this,
                                                  BtOwner(), &m_keeper, &m_events};
    os::ThreadChecker m_thread;
    // Last, so that it goes first.
    os::WeakPtrFactory<ITaskManagerServices> m_weakServices{this};
};

}  // namespace ZkTorvane
