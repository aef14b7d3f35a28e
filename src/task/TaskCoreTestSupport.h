// Test-only doubles for the task basic and the common task layer: a task
// manager that is also the category manager and the column writer (every call
// logged), an extra on the extra table with the common extra's operations, and
// a P2SP-like task object on CTaskT whose family operations log and create real
// engine tasks. Header-only, so it stays out of the task library.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/DownloadInterface.h"
#include "platform/com/Com.h"
#include "task/TaskTestSupport.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"
#include "task/model/TaskExtraCore.h"
#include "task/record/TaskExtraRecord.h"
#include "task/services/TaskServices.h"
#include "task/status/TaskStatusDetailT.h"

namespace ZkTorvane {

// The columns a task's writes left in the database.
struct StoredTaskRow {
    // The zeros are also what a task shows when an accepted write stores no column here, since
    // that write still makes its row.
    int32_t status = 0;
    int64_t statusChangeTime = 0;
    int64_t removingToRecycleTime = 0;
    int32_t userRead = 0;
    int32_t playable = 0;
};

// The logged events of one name (the text before a space).
inline int CountEvents(const std::vector<std::string>& events, const std::string& name) {
    // The compare is on the whole name, so "StatusChanged 3" counts for "StatusChanged" but
    // "StatusDetailChanged 1" does not. An event with no space is compared entire, because find
    // then gives npos. A name that itself holds a space matches nothing.
    int count = 0;
    for (const std::string& event : events)
        if (event.substr(0, event.find(' ')) == name) ++count;
    return count;
}

// Scripted state goes in through the public fields (updateResult, prepareResult, sink, keeper) and
// what the tasks did comes out through the counters, the four log vectors and rows. A write passes
// from its UpdateTaskBase method to Write and, when it takes an outcome observer, on to Track. An
// operation passes from CreateOperation to CFakeOperation, which logs back into this object when
// it is submitted.
class CFakeTaskManager : public ITaskManagerServices,
                         public ITaskCategoryManager,
                         public ITaskUpdateSink {
public:
    CFakeTaskManager() = default;
    // The weak factory is bound to this address and operations keep a raw pointer to the manager,
    // so there must be no second object made from it.
    CFakeTaskManager(const CFakeTaskManager&) = delete;
    CFakeTaskManager& operator=(const CFakeTaskManager&) = delete;

    // ITaskManagerServices.
    os::WeakPtr<ITaskManagerServices> GetWeakPtr() override { return m_weakFactory.GetWeakPtr(); }
    // The increment comes first, so the first stamp is 0x1000001 and no two calls get the same
    // one.
    CChangeStamp NextChangeStamp() override { return CChangeStamp(++stamp); }
    // Ids rise from 0x4000001 and the call does not fail. RegisterTask does not enter the task in
    // keeper, so FindTask finds it only once a test has put it there.
    HRESULT NewTaskId(int64_t* pId) override {
        *pId = ++lastTaskId;
        return S_OK;
    }
    void RegisterTask(CTaskBasic*) override { ++registered; }
    void OnTaskReleased(CTaskBasic*) override { ++released; }
    void OnExtraReleased(CTaskBasic*) override { ++extrasReleased; }
    void OnTaskLoadsEnded(CTaskBasic*) override {}
    // The count is one total over all tasks. The comma expression raises it and then answers 1,
    // whatever the total has become.
    int PinTask(CTaskBasic*) override { return ++pins, 1; }
    // With pins at 2 this leaves 1 and answers 1; at 0 it answers 0 and stays there, so an
    // unmatched unpin shows in the answer and not in the count.
    int UnpinTask(CTaskBasic*) override { return pins > 0 ? (--pins, 1) : 0; }
    // Unlike pins, this balance has no floor: a stop without a start leaves -1, which a test can
    // see.
    void StartSchedulerTimer() override { ++timerReferences; }
    void StopSchedulerTimer() override { --timerReferences; }
    // This goes into the same list as the masks of DispatchTaskChange, but is logged even while
    // categoriesLoaded is false.
    void NotifyTaskStatusToCategories(CTaskBasic*) override { dispatches.push_back(0x400); }
    void AddTaskFlowToTotal(ITask*) override { ++flowsAdded; }
    ITaskCategoryManager* GetCategoryMgr() override { return this; }
    // With sink set, the writes go past this object: statements, rows and updateResult then play
    // no part in them.
    ITaskUpdateSink* GetUpdateSink() override { return sink ? sink : this; }
    CCommandProcessor* GetCommandExecutor() override { return executor; }
    // A find instead of an index keeps a lookup of an unknown id from adding a null entry to
    // keeper.
    CTaskBasic* FindTask(int64_t id) override {
        const auto found = keeper.find(id);
        return found == keeper.end() ? nullptr : found->second;
    }
    // The body stands below CFakeOperation, since it has to create one and that class in turn uses
    // this one's fields.
    std::unique_ptr<ITaskOperation> CreateOperation(TaskOperationKind kind, CTaskBasic*,
                                                    const TaskOperationArgs& args) override;
    // The event is logged before the hook runs, so a hook that reads the log finds its own event
    // there. The hook runs inside the task's call and may call back into the task.
    void FireTaskBasicStatusChanged(CTaskBasic*, uint32_t previous) override {
        events.push_back("StatusChanged " + std::to_string(previous));
        if (onStatusEvent) onStatusEvent();
    }
    void FireTaskBasicEvent(TaskBasicEvent event, CTaskBasic*) override {
        // The enum's numeric value is the index, with no range check. The names must keep the
        // order of TaskBasicEvent, and a new event needs a name here too.
        static const char* const kNames[] = {"InRecycleStateChanged", "CategoryChanged",
                                             "UserReadChanged", "PlayableChanged",
                                             "BackgroundChanged"};
        events.push_back(kNames[static_cast<int>(event)]);
    }
    void FireTaskNameChanged(ITask*) override { events.push_back("NameChanged"); }
    void FireTaskPreStarted(ITask*) override { events.push_back("PreStarted"); }
    void FireP2pUploadAllowed(ITask*) override { events.push_back("P2pUploadAllowed"); }
    void FireExtraPropertyChanged(ITask*, uint32_t property) override {
        events.push_back("ExtraPropertyChanged " + std::to_string(property));
    }
    void FireBlockInfoChanged(CTaskChannelInfo*, uint32_t mask) override {
        events.push_back("BlockInfoChanged " + std::to_string(mask));
    }
    // The flag comes first and its previous value second: flag 2 that was 0 gives
    // "AdditionFlagChanged 2 0".
    void FireAdditionFlagChanged(ITaskAdditionalFlag*, uint32_t flag, int32_t previous) override {
        events.push_back("AdditionFlagChanged " + std::to_string(flag) + " " +
                         std::to_string(previous));
    }
    // No store: the inserts move no id counter on.
    CConfigurationStore* GetConfigurationStore() override { return nullptr; }
    void FireTaskSavePathChanged(ITask*) override { events.push_back("SavePathChanged"); }
    void FireTaskDescriptionChanged(ITask*) override { events.push_back("DescriptionChanged"); }
    void FireTaskFileSafetyFlagChanged(ITask*) override {
        events.push_back("FileSafetyFlagChanged");
    }
    void FireTaskStatusDetailChanged(ITaskStatusDetail*, uint32_t mask) override {
        events.push_back("StatusDetailChanged " + std::to_string(mask));
    }
    void FireEmuleTaskStatusDetailChanged(IEmuleTaskStatusDetail*, uint32_t mask) override {
        events.push_back("EmuleStatusDetailChanged " + std::to_string(mask));
    }
    void FireEmuleTaskExtraPropertyChanged(IEmuleTask*, uint32_t property) override {
        events.push_back("EmuleExtraPropertyChanged " + std::to_string(property));
    }
    void FireRemoteTaskStatusChanged(ITaskFileOperator3*) override {
        events.push_back("RemoteTaskStatusChanged");
    }
    void FireHeadFirstStatusChanged(ITaskFileOperator4*) override {
        events.push_back("HeadFirstStatusChanged");
    }

    // ITaskCategoryManager.
    bool IsInitialized() override { return categoriesLoaded; }
    // Before the categories are loaded a change is dropped, not queued: it answers 0 and leaves no
    // mask in dispatches.
    int DispatchTaskChange(CTaskBasic*, uint32_t mask) override {
        if (!categoriesLoaded) return 0;
        dispatches.push_back(mask);
        return 1;
    }
    void OnTaskUserReadChanged(CTaskBasic*) override { ++userReadNotices; }

    // ITaskUpdateSink: each answers updateResult and, on success, stores the row.
    HRESULT UpdateTaskBaseStatus(int64_t task, int32_t status, int64_t time) override {
        // The number is the statement id that lands in statements; the lambda runs only when the
        // write is accepted. For task 7, status 3 and time 100, statements gains 62 and rows[7]
        // holds 3 and 100.
        return Write(62, task, [&](StoredTaskRow& row) {
            row.status = status;
            row.statusChangeTime = time;
        });
    }
    HRESULT UpdateTaskBaseRemovingToRecycleTime(int64_t task, int64_t time,
                                                int64_t changeTime) override {
        // The change time shares its column with UpdateTaskBaseStatus, so the later of the two
        // writes is what the row shows.
        return Write(69, task, [&](StoredTaskRow& row) {
            row.removingToRecycleTime = time;
            row.statusChangeTime = changeTime;
        });
    }
    HRESULT UpdateTaskBaseUserRead(int64_t task, int32_t flag) override {
        return Write(70, task, [&](StoredTaskRow& row) { row.userRead = flag; });
    }
    HRESULT UpdateTaskBasePlayable(int64_t task, int32_t flag) override {
        return Write(72, task, [&](StoredTaskRow& row) { row.playable = flag; });
    }
    // The observer is moved on only if the write is accepted. When updateResult is a failure it is
    // dropped unheard, and the returned code is the sole answer. Capturing done by reference works
    // because Write runs the lambda before it returns.
    HRESULT UpdateTaskBaseName(int64_t task, const char16_t*, TaskWriteDone done) override {
        return Write(55, task, [&](StoredTaskRow&) { Track(std::move(done)); });
    }
    // The value is not kept, here or in the other writes with an empty lambda; a test can check
    // only that the statement was written and that the task has a row.
    HRESULT UpdateTaskBaseFileCreated(int64_t task, int32_t) override {
        return Write(63, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseResourceSize(int64_t task, int64_t) override {
        return Write(64, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseTotalReceiveSize(int64_t task, int64_t, int64_t, int64_t,
                                           int64_t) override {
        return Write(66, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseCompletionTime(int64_t task, int64_t) override {
        return Write(68, task, [](StoredTaskRow&) {});
    }
    // Neither span is read, so nothing here depends on how long the caller's buffers live.
    HRESULT UpdateTaskBaseBlockInfo(int64_t task, std::span<const uint8_t>,
                                    std::span<const int64_t, 5>) override {
        return Write(74, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseFailureErrorCode(int64_t task, int32_t) override {
        return Write(73, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseOpenOnComplete(int64_t task, int32_t) override {
        return Write(75, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseSpecialType(int64_t task, int32_t) override {
        return Write(76, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseProxy(int64_t task, const CProtocolProxyList&) override {
        return Write(77, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseVipResourceEnableNecessary(int64_t task, int32_t) override {
        return Write(79, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseForbidden(int64_t task, int32_t) override {
        return Write(80, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseCreationRequestType(int64_t task, int32_t) override {
        return Write(84, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseConsumedVipSize(int64_t task, int64_t) override {
        return Write(85, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseUserData(int64_t task, std::string_view) override {
        return Write(83, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseSavePath(int64_t task, const char16_t*) override {
        return Write(54, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseDescription(int64_t task, const char16_t*, TaskWriteDone done) override {
        return Write(59, task, [&](StoredTaskRow&) { Track(std::move(done)); });
    }
    HRESULT UpdateTaskBaseFileSafetyFlag(int64_t task, int32_t, TaskWriteDone done) override {
        return Write(71, task, [&](StoredTaskRow&) { Track(std::move(done)); });
    }
    HRESULT UpdateTaskBaseCid(int64_t task, const uint8_t*) override {
        return Write(60, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseGcid(int64_t task, const uint8_t*) override {
        return Write(61, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseStatisticsReferenceUrl(int64_t task, const char16_t*, uint32_t) override {
        return Write(48, task, [](StoredTaskRow&) {});
    }
    HRESULT UpdateTaskBaseOwnerProductId(int64_t task, uint32_t, bool,
                                         TaskWriteDone done) override {
        return Write(82, task, [&](StoredTaskRow&) { Track(std::move(done)); });
    }

    int Count(const std::string& name) const { return CountEvents(events, name); }
    // Forgets what was logged so far.
    void ClearLog() {
        // Counters, rows, stamps and writesUnderWay stay, so the outcome of a write made before
        // the clear can still be delivered after it. A separate log vector given to the task and
        // extra doubles is not touched either.
        statements.clear();
        events.clear();
        dispatches.clear();
        operations.clear();
    }

    uint64_t stamp = 0x1000000;
    int64_t lastTaskId = 0x4000000;
    int registered = 0;
    int released = 0;
    int extrasReleased = 0;
    int pins = 0;
    int timerReferences = 0;
    int flowsAdded = 0;
    int userReadNotices = 0;
    bool categoriesLoaded = true;
    HRESULT updateResult = S_OK;
    // What the next operation's preparation answers.
    HRESULT prepareResult = S_OK;
    // Only the statement id is kept, not the task's, so with several tasks the order is that of
    // all their writes together.
    std::vector<int> statements;  // the ids of the statements written
    std::vector<std::string> events;
    std::vector<uint32_t> dispatches;
    std::vector<std::string> operations;  // "kind flag engineTaskId" per submitted operation
    std::map<int64_t, StoredTaskRow> rows;
    // The outcome observers of the accepted writes that take one, in order.
    std::vector<TaskWriteDone> writesUnderWay;
    // When set, each tracked write hears this outcome inside its submit instead.
    std::optional<bool> outcomeAtOnce;
    std::function<void()> onStatusEvent;
    // The column writer in place of the logging one, when set.
    ITaskUpdateSink* sink = nullptr;
    // What GetCommandExecutor answers.
    CCommandProcessor* executor = nullptr;
    // What FindTask answers.
    std::map<int64_t, CTaskBasic*> keeper;

private:
    // A set outcomeAtOnce counts even when it holds false: the observer then hears a failure
    // although the write itself answers S_OK. It hears it before the UpdateTaskBase call returns,
    // so the caller must be ready for that. Otherwise the observer waits in writesUnderWay until a
    // test calls it.
    void Track(TaskWriteDone done) {
        if (outcomeAtOnce) {
            done(*outcomeAtOnce);
            return;
        }
        writesUnderWay.push_back(std::move(done));
    }
    template <class Apply>
    HRESULT Write(int statement, int64_t task, Apply apply) {
        // A refused write leaves no trace, neither a statement nor a row. The test is FAILED, so a
        // success code other than S_OK lets the write through, and the caller gets S_OK.
        if (FAILED(updateResult)) return updateResult;
        // This precedes apply, so an observer called at once from Track already finds its
        // statement logged.
        statements.push_back(statement);
        // The index creates the row on a task's first accepted write.
        apply(rows[task]);
        return S_OK;
    }
    // Last, so the basics' weak pointers are cut first.
    os::WeakPtrFactory<ITaskManagerServices> m_weakFactory{this};
};

// An operation that logs its submission and answers the manager's prepareResult.
class CFakeOperation : public ITaskOperation {
public:
    CFakeOperation(CFakeTaskManager* manager, std::string name)
        : m_manager(manager), m_name(std::move(name)) {}
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown*, uint32_t) override {
        // The callback is neither kept nor called; only its presence is recorded. A start with
        // flag 0 and engine task 5 is then logged as "Start 0 5 callback", and a null callback
        // leaves the name alone.
        if (callback) m_name += " callback";
        return S_OK;
    }
    // The manager's field is read at this moment, so a test may still change it after the
    // operation was created. All operations share it.
    HRESULT Prepare() override { return m_manager->prepareResult; }
    // The log entry is made here and not on creation, so an operation that is created or prepared
    // but never submitted does not appear in operations.
    HRESULT Submit() override {
        m_manager->operations.push_back(m_name);
        return S_OK;
    }

private:
    // A plain pointer: the manager has to outlive every operation it created.
    CFakeTaskManager* m_manager;
    std::string m_name;
};

// Defined outside the class in a header, so it must be inline for several test sources to include
// it.
inline std::unique_ptr<ITaskOperation> CFakeTaskManager::CreateOperation(
    TaskOperationKind kind, CTaskBasic*, const TaskOperationArgs& args) {
    // Indexed by the numeric value of TaskOperationKind without a range check, so the order must
    // follow that enum.
    static const char* const kNames[] = {"Start", "BtStart", "Stop", "Load", "Bind", "ReDownload"};
    std::string name = kNames[static_cast<int>(kind)];
    // Only the two starts carry numbers: flag 1 and engine task 5 give "Start 1 5", while a stop
    // is just "Stop".
    if (kind == TaskOperationKind::Start || kind == TaskOperationKind::BtStart)
        name += " " + std::to_string(args.flag) + " " + std::to_string(args.engineTaskId);
    return std::make_unique<CFakeOperation>(this, name);
}

// The extra double: the common extra's operations over a record, the engine
// hooks logged.
class CFakeExtra : public CDoubleExtraOn<ITaskExtraCore, IDoubleP2spTaskExtra> {
public:
    // The vector is borrowed and must outlive the extra. Passing the task's vector puts the events
    // of both in one sequence, which shows their order.
    explicit CFakeExtra(std::vector<std::string>* log) : m_log(log) {}

    int IsPersistent() override { return persistent; }
    int IsPreDownload() override { return preDownload; }
    ITaskAdditionalFlag* GetAdditionalFlags() override { return this; }
    void SetFailureErrorCode(uint32_t code) override { record.failureErrorCode = code; }
    void SetPreviousStatus(uint32_t status) override { previousStatus = status; }
    // The ComPtr makes the extra hold its task while the task holds the extra, so the pair lives
    // on until one side lets go; SetTask(nullptr) is how this side does.
    void SetTask(ITask* task) override { m_task = os::ComPtr<ITask>(task); }
    uint32_t CountTaskReferences(const ITask* task) const override {
        return m_task.Get() == task ? 1 : 0;
    }
    // The prefix tells the extra's events from the task's in a shared log. As CountEvents cuts at
    // the first space, "extra" is the counted name of all of them, so a single one has to be
    // searched for by its full text.
    void RefreshChannelData(uint32_t reason, bool) override {
        m_log->push_back("extra RefreshChannelData " + std::to_string(reason));
    }
    void ClearSocketConnectInfo() override { m_log->push_back("extra ClearSocketConnectInfo"); }
    void DetachFromTaskMgr() override { m_log->push_back("extra DetachFromTaskMgr"); }
    void ForgetTaskMgr() override { m_log->push_back("extra ForgetTaskMgr"); }
    // The copy starts with a default record, default settings and no task; it shares only the log.
    // Detach passes the one reference to the caller, who must release it.
    HRESULT Duplicate(ITaskExtraCore** ppCopy) override {
        *ppCopy = os::ComObject<CFakeExtra>::Create(m_log).Detach();
        return S_OK;
    }

    // This points into the extra itself, so it is valid only while the extra lives.
    CTaskExtraRecord* GetExtraRecord() override { return &record; }
    int NeedsGzipDecode() override { return needsGzipDecode; }
    HRESULT StartGzipDecode() override {
        // Counted before the answer, so an attempt that gzipStartResult makes fail is counted as
        // well.
        ++gzipDecodes;
        return gzipStartResult;
    }
    HRESULT SetOptionBit(uint32_t bit, bool on) override {
        // The switch is written as 1 or 0: bit 3 turned on gives "extra SetOptionBit 3 1".
        m_log->push_back("extra SetOptionBit " + std::to_string(bit) + " " + std::to_string(on));
        return S_OK;
    }
    HRESULT ApplySettingsToEngine() override {
        m_log->push_back("extra ApplySettingsToEngine");
        return S_OK;
    }
    HRESULT SetAdditionalFlag(uint32_t index, bool on) override {
        m_log->push_back("extra SetAdditionalFlag " + std::to_string(index) + " " +
                         std::to_string(on));
        return S_OK;
    }
    void OnEngineTaskStarted() override { m_log->push_back("extra OnEngineTaskStarted"); }
    void OnEngineTaskStopping() override { m_log->push_back("extra OnEngineTaskStopping"); }
    void OnEngineTaskStopped() override { m_log->push_back("extra OnEngineTaskStopped"); }
    void OnEngineTaskDeleting() override { m_log->push_back("extra OnEngineTaskDeleting"); }
    void OnEngineTaskDeleted() override { m_log->push_back("extra OnEngineTaskDeleted"); }
    void ResetForRedownload() override { m_log->push_back("extra ResetForRedownload"); }

    CTaskExtraRecord record;
    int persistent = 1;
    int preDownload = 0;
    int needsGzipDecode = 0;
    int gzipDecodes = 0;
    HRESULT gzipStartResult = S_OK;
    uint32_t previousStatus = 0;

protected:
    ~CFakeExtra() = default;

private:
    std::vector<std::string>* m_log;
    os::ComPtr<ITask> m_task;
};

// A task object on CTaskT: the family operations log; CreateEngineTask makes a
// real engine task named after the record.
class CFakeTask : public CTaskInterfacesT<IDoubleP2spTask, IDoubleP2spTaskUrl> {
public:
    using Interfaces = TaskInterfaceMap<IDoubleP2spTask, IDoubleP2spTaskUrl>;

    // The base is built before m_taskRecord, so at this point its constructor may keep the address
    // but must not read the record through it.
    explicit CFakeTask(std::vector<std::string>* log)
        : CTaskInterfacesT(&m_taskRecord), m_log(log) {}

    // The family's count of resources in use, from its status detail.
    uint32_t UsingResourceCount() const override;

    // Family script operations.
    HRESULT GetStatusDetail(ITaskStatusDetail**) override { return E_NOTIMPL; }
    HRESULT IsContinuable() override { return E_NOTIMPL; }

    // Family internal operations.
    int RefreshTaskDetailStatus(int full, uint32_t* pTick) override {
        m_log->push_back("RefreshTaskDetailStatus " + std::to_string(full));
        // With refreshTick at 0 the caller's tick keeps its old value, which is how a refresh
        // without a reading looks. Otherwise pTick must not be null.
        if (refreshTick != 0) *pTick = refreshTick;
        // It runs last, so the hook sees the event logged and the tick delivered, and can change
        // the task in the middle of a refresh.
        if (onRefresh) onRefresh();
        return 0;
    }
    HRESULT CreateEngineTask(int32_t*) override {
        m_log->push_back("CreateEngineTask");
        // No engine is involved on this path, so even S_OK leaves the task without an engine task.
        if (!createsEngineTask) return createResult;
        const std::u16string url = u"http://host/file.bin";
        // Folder and name are joined as they stand, so savePath must end in its separator: "d/"
        // and "a.bin" give "d/a.bin".
        const std::u16string& folder = m_taskRecord.savePath;
        const std::u16string& name = m_taskRecord.name;
        // As a real task does, a download whose files are on disk goes on with them.
        const std::u16string path = folder + name;
        // The result of the probe is ignored: if the call does not set this, it stays 0 and a new
        // task is created.
        uint32_t continued = 0;
        (void)CallEngine<&EngineFunctionTable::is_tempfile_exist_u>(
            path.data(), uint32_t(path.size()), &continued);
        const EngineFunctionTable& engine = CDownloadInterface::Functions();
        // Both entries take the same arguments, so one call serves for either. A null entry is not
        // called.
        const auto create = continued ? engine.create_continued_task_u : engine.create_new_task_u;
        int32_t id = NoEngineTask;
        const int32_t result =
            create ? create(url.data(), uint32_t(url.size()), 936u, nullptr, 0u, 0xFFFFFFFFu,
                            nullptr, 0u, folder.data(), uint32_t(folder.size()), name.data(),
                            uint32_t(name.size()), &id)
                   : EngineResultPending;
        // Any nonzero engine result becomes E_FAIL, and no id is adopted.
        if (result != 0) return E_FAIL;
        // Adoption comes before createResult is answered, so a failing createResult gives a task
        // that reports failure while it already has its engine task. The id reaches the task only
        // this way; the out parameter is not written.
        AdoptEngineTask(id);
        return createResult;
    }
    HRESULT CreateExtra() override { return E_NOTIMPL; }
    HRESULT CreateSaveCommand() override {
        m_log->push_back("CreateSaveCommand");
        return saveResult;
    }
    void ResetTransferSizes() override {
        // The real reset still happens, and the event is logged once it is done.
        CTaskT::ResetTransferSizes();
        m_log->push_back("ResetTransferSizes");
    }
    void OnEngineTaskStarted() override { m_log->push_back("OnEngineTaskStarted"); }
    // Only logged: nothing is removed from disk.
    void DeleteDataFiles() override { m_log->push_back("DeleteDataFiles"); }
    int SkipsBlockRefresh() override { return 0; }
    void SyncStatusDetailFlags() override { SyncStatusDetailFromRecord(); }
    // The copy has a blank record and no basic, extra or status detail; it takes over only the
    // log. The cast picks the ITask base among the several this class has, and the caller owns the
    // reference.
    HRESULT CreateCopy(ITask** ppCopy) override {
        *ppCopy = static_cast<ITask*>(os::ComObject<CFakeTask>::Create(m_log).Detach());
        return S_OK;
    }
    HRESULT NotifyHubMoved(const std::u16string&, const std::u16string&) override {
        return E_NOTIMPL;
    }
    void PollFileOperatorResources() override {}
    uint32_t GetFileEntryCount() const override { return fileEntries; }

    uint32_t fileEntries = 1;
    bool createsEngineTask = true;
    HRESULT createResult = S_OK;
    HRESULT saveResult = S_OK;
    std::function<void()> onRefresh;
    // The engine tick a refresh reports (0: none read).
    uint32_t refreshTick = 0;

protected:
    // The event shows when the last reference went, so a test can tell a leaked cycle by its
    // absence. The log must outlive the task for this line.
    ~CFakeTask() { m_log->push_back("~CFakeTask"); }

private:
    std::vector<std::string>* m_log;
    CTaskRecord m_taskRecord;
};

// The fake family's status-detail interface: resource counters, as a family's
// detail has them.
struct IFakeFamilyStatusDetail : ITaskStatusDetailScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("EF3216BF-F61B-43E3-9F9D-69DE6D6C8B28");

    virtual HRESULT GetUsingResourceCount(uint32_t* pCount) = 0;

protected:
    ~IFakeFamilyStatusDetail() = default;
};

// The fake family's status detail: the family counter 1 is the count of
// resources in use, counter 3 the total resource count.
class CFakeStatusDetail : public CTaskStatusDetailT<IFakeFamilyStatusDetail> {
public:
    // Family words are indexed from 0, so counter 1 is word 0 and counter 3 is word 2.
    HRESULT GetUsingResourceCount(uint32_t* pCount) override { return ReadFamilyWord(0, pCount); }
    HRESULT GetTotalResourceCount(uint32_t* pCount) override { return ReadFamilyWord(2, pCount); }
};

// Placed after CFakeStatusDetail because the cast below needs the complete type.
inline uint32_t CFakeTask::UsingResourceCount() const {
    uint32_t count = 0;
    // The cast is unchecked, so the detail set on this task must be a CFakeStatusDetail. Without a
    // detail the count stays 0.
    if (ITaskStatusDetail* detail = GetStatusDetailObject())
        (void)static_cast<CFakeStatusDetail*>(detail)->GetUsingResourceCount(&count);
    return count;
}

// A basic and its task object linked both ways, belonging to manager, with
// an extra unless withExtra is false. The basic holds the task; the caller
// holds the basic. Going away unloads the task object as the keeper does,
// which breaks the cycle between the two.
struct LinkedTask {
    LinkedTask() = default;
    // The move empties the source's basic, so its destructor finds nothing to unload. Its plain
    // pointers keep their values but no longer belong to it.
    LinkedTask(LinkedTask&&) = default;
    LinkedTask& operator=(LinkedTask&& other) {
        // The old pair must be unlinked first: merely overwriting basic would leave its task and
        // basic holding each other.
        Unload();
        basic = std::move(other.basic);
        task = other.task;
        extra = other.extra;
        detail = other.detail;
        return *this;
    }
    ~LinkedTask() { Unload(); }
    void Unload() {
        // The link is cut while basic is still held. The plain pointers are not cleared and may
        // dangle from here on, unless the caller took its own reference. A second call finds basic
        // null and does nothing.
        if (basic) basic->SetTaskObject(nullptr);
        basic = nullptr;
    }

    os::ComPtr<CTaskBasic> basic;
    CFakeTask* task = nullptr;            // held by the basic
    CFakeExtra* extra = nullptr;          // held by the task
    CFakeStatusDetail* detail = nullptr;  // held by the task
};

// The manager and the log are borrowed and must outlive the returned value, whose destruction
// still reaches both. What the setup itself logs remains in them, so a test that counts events
// exactly should clear them first.
inline LinkedTask MakeLinkedTask(CFakeTaskManager* manager, std::vector<std::string>* log,
                                 bool withExtra = true) {
    LinkedTask linked;
    // EXPECT_EQ only records a failure and goes on; ASSERT_EQ cannot stand here, because it
    // returns without a value.
    EXPECT_EQ(CTaskBasic::Create(manager, &linked.basic), S_OK);
    os::ComPtr<CFakeTask> task = os::ComObject<CFakeTask>::Create(log);
    os::ComPtr<CFakeStatusDetail> detail = os::ComObject<CFakeStatusDetail>::Create();
    detail->SetTask(task.Get());
    task->SetStatusDetail(detail.Get());
    linked.detail = detail.Get();
    task->SetTaskMgr(manager);
    // This is the link from the task to the basic; the opposite one is set further down.
    task->SetTaskBasic(linked.basic.Get());
    if (withExtra) {
        os::ComPtr<CFakeExtra> extra = os::ComObject<CFakeExtra>::Create(log);
        task->SetExtra(extra.Get());
        linked.extra = extra.Get();
    }
    // From here the basic holds the task, which keeps linked.task valid after the local ComPtr
    // goes at the return.
    linked.basic->SetTaskObject(task.Get());
    linked.task = task.Get();
    // Registration comes last, when the manager, basic, detail and any extra are all in place. It
    // has to succeed without an extra too.
    EXPECT_EQ(task->RegisterNewTask(), S_OK);
    return linked;
}

}  // namespace ZkTorvane
