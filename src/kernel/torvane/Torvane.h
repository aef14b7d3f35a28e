// CTorvane: the kernel object, the module's one creatable class, of which the
// process holds one for its whole life. It owns the event lists, the task and
// category managers, the message window, the task database, the executor and
// the configuration store, and starts and stops all of them: InitializeInitially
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

#include "family/helper/DownloadHelperOwner.h"
#include "foundation/KernelResults.h"
#include "foundation/command/CommandProcessor.h"
#include "foundation/command/MessageWindow.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "kernel/events/TorvaneEventFirer.h"
#include "kernel/speed/ApplicationSpeedLimit.h"
#include "kernel/speed/DataFlowMonitor.h"
#include "kernel/speed/GlobalPollSchedule.h"
#include "kernel/speed/SpeedLimitModeArbiter.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "kernel/tasks/TaskGroupStatistics.h"
#include "kernel/torvane/ModuleObject.h"
#include "kernel/torvane/TorvaneSlots.h"
#include "platform/file/FileLock.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/ConfigurationStore.h"
#include "storage/schema/TableVersionRegistry.h"

namespace ZkTorvane {

class CBtDownloadHelper;
class CEmuleDownloadHelper;
class CGlobalStatusRecord;
class CP2spDownloadHelper;
class CStartupCallback;

class CTorvane : public CTorvaneSlots,
                 public ITorvaneInternal,
                 public ITorvaneCategoryOwner,
                 public IDownloadHelperOwner,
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
    HRESULT GetP2spDownloadHelper(IP2spDownloadHelper** ppHelper) override;
    HRESULT GetBtDownloadHelper(IBtDownloadHelper** ppHelper) override;
    HRESULT GetEmuleDownloadHelper(IEmuleDownloadHelper** ppHelper) override;
    HRESULT GetTaskMgr(ITaskMgr** ppTaskMgr) override;
    HRESULT GetCategoryMgr(ICategoryMgr** ppCategoryMgr) override;
    HRESULT GetDhtStatus(uint32_t* pStatus) override;
    HRESULT GetUpnpStatus(uint32_t* pStatus) override;
    HRESULT GetGlobalDownloadSpeed(int32_t group, uint32_t* pSpeed) override;
    HRESULT GetGlobalUploadSpeed(int32_t group, uint32_t* pSpeed) override;
    HRESULT IsNated() override;
    HRESULT GetNetworkQuality(int32_t* pQuality) override;
    HRESULT GetDownloadBandwidth(uint32_t* pSpeed) override;
    HRESULT GetUploadBandwidth(uint32_t* pSpeed) override;
    // ITorvane3.
    HRESULT GetTotalDataFlowRate(uint64_t* pThird, uint64_t* pUpload, uint64_t* pDownload,
                                 uint64_t* pTask) override;
    // ITorvane5.
    HRESULT GetBandwidth(uint32_t kind, uint32_t* pSpeed, uint64_t* pTotal) override;
    HRESULT GetTaskTotalDownloadFlowRateInfo(int32_t group, uint32_t* pSpeed,
                                             uint64_t* pBytes) override;
    HRESULT GetTaskTotalUploadFlowRateInfo(int32_t group, uint32_t* pSpeed,
                                           uint64_t* pBytes) override;
    // ITorvane7.
    HRESULT GetSpeedLimitStatusInfo(uint32_t* pStatus, uint32_t* pValue) override;
    HRESULT GetFlowRateForTime(uint32_t kind, uint32_t offset, uint32_t mode, uint64_t* pBytes,
                               uint32_t* pTick) override;

    // The embedded task manager itself. Interface thread.
    CTaskMgr* GetTaskMgrObject() { return &m_taskMgr; }
    CTorvaneEventFirer& GetEventFirer() { return m_events; }

    // ITorvaneInternal and ITorvaneCategoryOwner.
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
    // Adds the received bytes of a task leaving the kernel to group 6's total
    // when it has an extra with additional flag 0 clear and a status detail.
    void AddTaskFlowToTotal(ITask* task) override;
    // Sums the seven task groups afresh over the tasks in use and fires the
    // global speed events for the groups whose figures changed.
    void RefreshCategoryStatistics() override;
    ICategoryTaskSource* GetTaskMgr() override { return &m_taskMgr; }
    CBatchOperationJournal* GetBatchOperationJournal() override { return nullptr; }
    const std::vector<uint8_t>& GetPasswordDigest() override { return m_passwordDigest; }

    // IDownloadHelperOwner.
    void SetBtConfigurationFilePath(const std::u16string& path) override;
    std::u16string GetBtConfigurationFilePath() override;
    void SetScheduledSeedingPeriod(uint32_t seconds) override;
    uint32_t GetScheduledSeedingPeriod() override;
    void FireTorvanePropertyChanged(uint32_t id) override;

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
    const CGlobalPollSchedule& GetPollSchedule() const { return m_pollSchedule; }
    CSpeedLimitModeArbiter& GetSpeedLimitModeArbiter() { return m_modeArbiter; }
    CApplicationSpeedLimit& GetApplicationSpeedLimit() { return m_applicationLimit; }

protected:
    ~CTorvane();

private:
    ITorvane* Self() { return static_cast<ITorvane*>(this); }
    // Locks the folder (the module folder when null or empty) and opens its
    // TaskDb.dat with its sealing key: S_OK; kStorageFolderInUse while another
    // kernel holds the folder; kTaskDatabaseNotOurs for a TaskDb.dat that is a
    // link or another program's database; kTaskDatabaseNotOpened when the
    // folder, the file or the key file cannot be used. A refusal leaves the
    // storage path, the lock and the files as they were. Interface thread.
    [[nodiscard]] HRESULT OpenTaskDatabase(const char16_t* folder);
    // After a boot failed the serial worker: opens the storage folder's file
    // afresh (it may have been mended) on a new worker. S_OK, or the open's
    // failure (E_FAIL when the worker does not start). Interface thread.
    [[nodiscard]] HRESULT ReopenTaskDatabase();
    // The engine steps of InitializeAsync. Interface thread.
    [[nodiscard]] HRESULT StartEngine(uint32_t flags);
    // Starts the engine's process thread unless this process started it. Interface thread.
    static void StartEngineOnce();
    // Lets queued commands of kinds run and their ends arrive, for at most
    // kStorageDrainMs: the executor's stop drops what has not run. Interface thread.
    void DrainCommands(std::initializer_list<os::GUID> kinds);
    void ReleaseDownloadHelpers();
    // The kernel timer: while the engine runs, polls its global status once the
    // poll interval has passed, takes what the record says, and ticks both
    // speed-limit arbiters. Interface thread.
    void OnTimer(uintptr_t id);
    // The engine's global status once: the interval adapted to its tick, the
    // network, speed-limit, flow and switch states taken, the record released.
    // Interface thread.
    void PollGlobalStatus(uint64_t now);
    // Feeds the data-flow monitor with the record and the tasks' received bytes,
    // firing the bandwidth and flow-rate events for what changed. Interface thread.
    void RefreshSpeedStatus(const CGlobalStatusRecord& record);
    // The seven groups' figures over the tasks in use. Interface thread.
    TaskGroupSums SumCategoryStatistics();
    // False while the engine is marked crashed or its process thread has not run.
    bool IsEngineRunning() const;

    // First, so that the module counts the kernel until its last member is gone.
    CModuleObject m_moduleObject;
    CTorvaneEventFirer m_events GUARDED_BY(m_thread);
    std::u16string m_userName GUARDED_BY(m_thread);
    std::u16string m_userId GUARDED_BY(m_thread);
    std::vector<uint8_t> m_passwordDigest GUARDED_BY(m_thread);
    uintptr_t m_timerId GUARDED_BY(m_thread) = 0;
    std::u16string m_storagePath GUARDED_BY(m_thread);
    // The folder the last InitializeInitially was given (empty for none), which
    // InitializeAsync starts on.
    std::u16string m_givenFolder GUARDED_BY(m_thread);
    os::ComPtr<CP2spDownloadHelper> m_p2spHelper GUARDED_BY(m_thread);
    os::ComPtr<CBtDownloadHelper> m_btHelper GUARDED_BY(m_thread);
    os::ComPtr<CEmuleDownloadHelper> m_emuleHelper GUARDED_BY(m_thread);
    os::ContainedObject<CTaskMgr> m_taskMgr GUARDED_BY(m_thread);
    std::unique_ptr<IKernelCategoryMgr> m_categoryMgr GUARDED_BY(m_thread);
    bool m_initiallyDone GUARDED_BY(m_thread) = false;
    bool m_initialized GUARDED_BY(m_thread) = false;
    uint32_t m_startFlags GUARDED_BY(m_thread) = 0;
    // init_u answered 0 and no uninit followed: the engine refuses a second init_u,
    // so a retry after a later step failed leaves it as it is.
    bool m_engineStarted GUARDED_BY(m_thread) = false;
    // The callback of the start-up queued last, told when a later step fails.
    os::ComPtr<CStartupCallback> m_startup GUARDED_BY(m_thread);
    // Not the interface thread's alone: the workers read it to post their
    // results, made before they start and gone after they stop.
    std::unique_ptr<CMessageWindow> m_window;
    CTableVersionRegistry m_statementSet GUARDED_BY(m_thread);
    CCommandProcessor m_executor GUARDED_BY(m_thread);
    CConfigurationStore m_store GUARDED_BY(m_thread);
    // The storage folder's lock file, held from the database's opening to its closing.
    os::FileLock m_storageLock GUARDED_BY(m_thread);
    bool m_storeBound GUARDED_BY(m_thread) = false;
    uint32_t m_crashedMessage GUARDED_BY(m_thread) = 0;
    uint32_t m_recoveredMessage GUARDED_BY(m_thread) = 0;
    uint32_t m_interfaceCalledMessage GUARDED_BY(m_thread) = 0;
    // The engine's global state as last read; kept across restarts.
    uint32_t m_dhtStatus GUARDED_BY(m_thread) = 0;
    uint32_t m_upnpStatus GUARDED_BY(m_thread) = 0;
    int32_t m_networkQuality GUARDED_BY(m_thread) = -1;
    HRESULT m_natState GUARDED_BY(m_thread) = kNatStateUnknown;
    uint32_t m_speedLimitStatus GUARDED_BY(m_thread) = 0;
    uint32_t m_speedLimitValue GUARDED_BY(m_thread) = 0;
    // The DHT and UPnP switches: -1 never set, else 0 off, 1 on (set by the
    // settings); their status is read only while on.
    int32_t m_dhtSwitch GUARDED_BY(m_thread) = -1;
    int32_t m_upnpSwitch GUARDED_BY(m_thread) = -1;
    CGlobalPollSchedule m_pollSchedule GUARDED_BY(m_thread);
    CDataFlowMonitor m_flowMonitor GUARDED_BY(m_thread);
    CTaskGroupStatistics m_groupStatistics GUARDED_BY(m_thread);
    CSpeedLimitModeArbiter m_modeArbiter GUARDED_BY(m_thread);
    CApplicationSpeedLimit m_applicationLimit GUARDED_BY(m_thread);
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
