// What the task core needs of the task manager and the category manager, as
// interfaces the kernel root and category subsystems implement: the change
// stamp and id services, the keeper, the scheduler timer, the event lists, the
// column writes and the asynchronous task operations. The task core's other
// seams to the layers above sit beside this header in task/services/, one
// header each; docs/ARCHITECTURE.md ("The kernel's seams") lists them all with
// storage's targets. Every call is on the interface thread; none of these
// objects is counted: they outlive every task the kernel holds, and a basic a
// caller holds past them reaches the task manager through its weak pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/WeakPtr.h"
#include "platform/com/Com.h"
#include "task/record/ChangeStamp.h"

namespace ZkTorvane {

class CCommandProcessor;
class CConfigurationStore;
class CProtocolProxyList;
class CTaskBasic;
class CTaskChannelInfo;
struct IEmuleTask;
struct IEmuleTaskStatusDetail;
struct ITask;
struct ITaskAdditionalFlag;
struct ITaskFileOperator3;
struct ITaskFileOperator4;
struct ITaskStatusDetail;

// ICategory {AAD8BD0A-2072-4AFB-847C-19669A6678F9}, which CTaskBasic::GetCategory
// queries for.
constexpr os::IID kCategoryIid = os::MakeGuid("AAD8BD0A-2072-4AFB-847C-19669A6678F9");

// The side of a category a task reads. The basic holds it through a weak
// pointer, so a basic never reaches a category that has gone (a caller may
// hold a basic past the category tree). Interface thread.
struct ITaskCategory : os::IUnknown {
    // The category's id (the task's CategoryId column).
    virtual uint32_t GetCategoryId() = 0;
    // The category's user name, empty when it has none.
    virtual std::u16string GetCategoryUserName() = 0;
    // A weak pointer to the category, cut when it goes.
    virtual os::WeakPtr<ITaskCategory> GetTaskLink() = 0;

protected:
    ~ITaskCategory() = default;
};

// The bits of a DispatchTaskChange mask: what of a task changed, for the views
// that list it.
enum TaskChange : uint32_t {
    kTaskChangeSavePath = 0x1,
    kTaskChangeName = 0x2,
    kTaskChangeDescription = 0x4,
    kTaskChangeReceiveSize = 0x8,
    kTaskChangeSendSize = 0x10,
    kTaskChangeValidReceiveSize = 0x20,
    kTaskChangeTotalSendSize = 0x40,
    kTaskChangeDownloadSpeed = 0x80,
    kTaskChangeUploadSpeed = 0x100,
    kTaskChangeResourceSize = 0x200,
    kTaskChangeStatus = 0x400,  // status or background
    kTaskChangeUsingResources = 0x800,
    kTaskChangeTotalResources = 0x1000,
    kTaskChangeDownloadingPeriod = 0x2000,
    kTaskChangeRemainingPeriod = 0x4000,
    kTaskChangeNameExtension = 0x8000,
    kTaskChangeRecycle = 0x10000,
    kTaskChangeCategory = 0x20000,
    kTaskChangeLoaded = 0x40000,
    kTaskChangeCommit = 0x80000,
    kTaskChangeCompletionTime = 0x100000,
};

// The category manager. Interface thread.
class ITaskCategoryManager {
public:
    // True once the categories and their views are loaded.
    virtual bool IsInitialized() = 0;
    // Passes a task's change to the views; 0 before the categories are loaded.
    virtual int DispatchTaskChange(CTaskBasic* basic, uint32_t mask) = 0;
    // Updates the unread counts of the views that list the task.
    virtual void OnTaskUserReadChanged(CTaskBasic* basic) = 0;

protected:
    ~ITaskCategoryManager() = default;
};

// Told once, on the interface thread, whether the file kept a submitted column
// write (false also for a write that never ran). A write whose command is
// deleted without completion, at shut-down, tells nothing.
using TaskWriteDone = std::function<void(bool kept)>;

// The column writes of a stored task. Each builds the storage command of one
// update statement for the task and submits it to the command executor; a
// failure means nothing was built or submitted, and the change stays in memory.
// Interface thread.
class ITaskUpdateSink {
public:
    // Status and StatusChangeTime together.
    [[nodiscard]] virtual HRESULT UpdateTaskBaseStatus(int64_t task, int32_t status,
                                                       int64_t changeTime) = 0;
    // RemovingToRecycleTime and StatusChangeTime together.
    [[nodiscard]] virtual HRESULT UpdateTaskBaseRemovingToRecycleTime(int64_t task, int64_t time,
                                                                      int64_t changeTime) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseUserRead(int64_t task, int32_t flag) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBasePlayable(int64_t task, int32_t flag) = 0;
    // done hears the outcome of an accepted write.
    [[nodiscard]] virtual HRESULT UpdateTaskBaseName(int64_t task, const char16_t* name,
                                                     TaskWriteDone done) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseFileCreated(int64_t task, int32_t flag) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseResourceSize(int64_t task, int64_t size) = 0;
    // TotalReceiveSize, TotalSendSize, TotalReceiveValidSize and DownloadingPeriod.
    [[nodiscard]] virtual HRESULT UpdateTaskBaseTotalReceiveSize(int64_t task, int64_t receive,
                                                                 int64_t valid, int64_t send,
                                                                 int64_t period) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseCompletionTime(int64_t task, int64_t time) = 0;
    // BlockInfo (24-byte block records) and the five channel receive sizes
    // (origin, P2P, P2S, offline, VIP), two statements in one command.
    [[nodiscard]] virtual HRESULT UpdateTaskBaseBlockInfo(
        int64_t task, std::span<const uint8_t> blockRecords,
        std::span<const int64_t, 5> receiveSizes) = 0;
    // The extra's columns; the proxies are each kind's, sealed.
    [[nodiscard]] virtual HRESULT UpdateTaskBaseFailureErrorCode(int64_t task, int32_t code) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseOpenOnComplete(int64_t task, int32_t flag) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseSpecialType(int64_t task, int32_t type) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseProxy(int64_t task,
                                                      const CProtocolProxyList& proxies) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseVipResourceEnableNecessary(int64_t task,
                                                                           int32_t flag) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseForbidden(int64_t task, int32_t flag) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseCreationRequestType(int64_t task, int32_t type) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseConsumedVipSize(int64_t task, int64_t size) = 0;
    // The saved user-data store.
    [[nodiscard]] virtual HRESULT UpdateTaskBaseUserData(int64_t task, std::string_view data) = 0;
    // The family task setters; ids are 20 bytes, a code page -1 for none. done hears the outcome of
    // an accepted write.
    [[nodiscard]] virtual HRESULT UpdateTaskBaseSavePath(int64_t task, const char16_t* path) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseDescription(int64_t task,
                                                            const char16_t* description,
                                                            TaskWriteDone done) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseFileSafetyFlag(int64_t task, int32_t flag,
                                                               TaskWriteDone done) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseCid(int64_t task, const uint8_t* cid) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseGcid(int64_t task, const uint8_t* gcid) = 0;
    [[nodiscard]] virtual HRESULT UpdateTaskBaseStatisticsReferenceUrl(int64_t task,
                                                                       const char16_t* url,
                                                                       uint32_t codePage) = 0;
    // The owner product id, bit 31 set for a background owner; done hears
    // the outcome of an accepted write.
    [[nodiscard]] virtual HRESULT UpdateTaskBaseOwnerProductId(int64_t task, uint32_t id,
                                                               bool background,
                                                               TaskWriteDone done) = 0;

protected:
    ~ITaskUpdateSink() = default;
};

// An asynchronous task operation between its creation and its submission: the
// command and the preparation that binds it to its task. Deleting it before
// Submit deletes the command. Interface thread.
class ITaskOperation {
public:
    virtual ~ITaskOperation() = default;
    // Keeps callback (null: none; counted) to be told the outcome with source
    // and cookie. S_OK, also for a callback without the operation's callback
    // interface, which is dropped (the operation runs untold); a failure
    // stops the operation before Prepare.
    [[nodiscard]] virtual HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                              uint32_t cookie) = 0;
    // 0 lets the operation be submitted; anything else is the operation's answer
    // (the preparation may have called the callback already).
    [[nodiscard]] virtual HRESULT Prepare() = 0;
    // Hands the command to the command executor and answers its Submit (a
    // refused command is deleted untold); E_FAIL without an executor.
    [[nodiscard]] virtual HRESULT Submit() = 0;
};

enum class TaskOperationKind { Start, BtStart, Stop, Load, Bind, ReDownload };

// The preparation's arguments; each kind reads its own.
struct TaskOperationArgs {
    bool flag = false;           // Start, BtStart: may start beyond the limit
    int32_t engineTaskId = -12;  // Start, BtStart: an engine task to adopt
    uint32_t level = 0;          // Load
    int32_t bindFirst = 0;       // Bind
    int32_t bindSecond = 0;      // Bind
    int32_t bindKind = 0;        // Bind
};

// Events of the TaskBasic list fired with the basic alone.
enum class TaskBasicEvent {
    InRecycleStateChanged,
    CategoryChanged,
    UserReadChanged,
    PlayableChanged,
    BackgroundChanged,
};

// The task manager: what the task core and the family tasks need of it. Every
// method is pure, so a manager states what each one does, even when that is
// nothing. Interface thread.
class ITaskManagerServices {
public:
    // A weak pointer to the manager, cut when it shuts down or goes: the
    // basics hold it, since a caller may keep one past the kernel. Interface
    // thread.
    virtual os::WeakPtr<ITaskManagerServices> GetWeakPtr() = 0;
    // A change stamp later than every one answered before. Interface thread.
    virtual CChangeStamp NextChangeStamp() = 0;
    // Sets *pId to a task id no task has had yet and answers S_OK; on failure
    // answers the error and leaves *pId unchanged. Interface thread.
    [[nodiscard]] virtual HRESULT NewTaskId(int64_t* pId) = 0;
    // Enters the basic (and its task object and extra when they may not be
    // unloaded) in the task keeper. Interface thread.
    virtual void RegisterTask(CTaskBasic* basic) = 0;
    // The task object is held by nobody but its basic any more, so the keeper
    // may unload it. Interface thread.
    virtual void OnTaskReleased(CTaskBasic* basic) = 0;
    // The extra is held by nobody but its task object any more, so the keeper
    // may unload it. Interface thread.
    virtual void OnExtraReleased(CTaskBasic* basic) = 0;
    // The last load planned for the task ended, so the keeper may unload what
    // it kept for the load. Interface thread.
    virtual void OnTaskLoadsEnded(CTaskBasic* basic) = 0;
    // Keeps the task loaded until unpinned. Answers 1. Interface thread.
    virtual int PinTask(CTaskBasic* basic) = 0;
    // Undoes a PinTask. Answers 1, or 0 when the task was not pinned.
    // Interface thread.
    virtual int UnpinTask(CTaskBasic* basic) = 0;
    // A task entered (Start) or left (Stop) the active status set; the
    // scheduler timer runs while any task is active. Interface thread.
    virtual void StartSchedulerTimer() = 0;
    virtual void StopSchedulerTimer() = 0;
    // Passes change mask 0x400 to the views once the categories are loaded.
    // Interface thread.
    virtual void NotifyTaskStatusToCategories(CTaskBasic* basic) = 0;
    // Adds the flow of a task whose engine task goes away to the kernel's
    // totals. Interface thread.
    virtual void AddTaskFlowToTotal(ITask* task) = 0;
    // The category manager (not counted), or null when there is none.
    // Interface thread.
    virtual ITaskCategoryManager* GetCategoryMgr() = 0;
    // The column writes (the command executor with the update builders), not
    // counted. Null only from a manager whose tasks store nothing: a stored
    // task's basic writes through it unchecked. Interface thread.
    virtual ITaskUpdateSink* GetUpdateSink() = 0;
    // The kernel's command executor (not counted); null once there is none.
    // Interface thread.
    virtual CCommandProcessor* GetCommandExecutor() = 0;
    // The keeper's basic of the task with that id (not counted), null when the
    // keeper does not hold it. Interface thread.
    virtual CTaskBasic* FindTask(int64_t id) = 0;
    // A new operation of kind for the basic, or null when it cannot be made
    // (the caller answers E_OUTOFMEMORY). Interface thread.
    virtual std::unique_ptr<ITaskOperation> CreateOperation(TaskOperationKind kind,
                                                            CTaskBasic* basic,
                                                            const TaskOperationArgs& args) = 0;

    // The event lists: each fires its event to the list's listeners at once.
    // StatusChanged of the TaskBasic list with the status before the change.
    // Interface thread.
    virtual void FireTaskBasicStatusChanged(CTaskBasic* basic, uint32_t previousStatus) = 0;
    // The TaskBasic list's event of that kind. Interface thread.
    virtual void FireTaskBasicEvent(TaskBasicEvent event, CTaskBasic* basic) = 0;
    // NameChanged, PreStarted and P2pUploadAllowed (both hashes received) of
    // the Task list. Interface thread.
    virtual void FireTaskNameChanged(ITask* task) = 0;
    virtual void FireTaskPreStarted(ITask* task) = 0;
    virtual void FireP2pUploadAllowed(ITask* task) = 0;
    // ExtraPropertyChanged on the Task list (property ids 0 to 8). Interface
    // thread.
    virtual void FireExtraPropertyChanged(ITask* task, uint32_t property) = 0;
    // BlockInfoChanged on the block-information list with the change mask.
    // Interface thread.
    virtual void FireBlockInfoChanged(CTaskChannelInfo* info, uint32_t mask) = 0;
    // AdditionFlagChanged on the TaskExtra list; previous is 0, 1 or -1 (never
    // set). Interface thread.
    virtual void FireAdditionFlagChanged(ITaskAdditionalFlag* extra, uint32_t flag,
                                         int32_t previous) = 0;

    // What the family tasks need beyond the common layer.
    // The store that keeps "MaxTaskId" for the inserts (not counted); null
    // when there is none, and then no insert moves the stored counter on.
    // Interface thread.
    virtual CConfigurationStore* GetConfigurationStore() = 0;
    // SavePathChanged, DescriptionChanged and FileSafetyFlagChanged of the
    // Task list. Interface thread.
    virtual void FireTaskSavePathChanged(ITask* task) = 0;
    virtual void FireTaskDescriptionChanged(ITask* task) = 0;
    virtual void FireTaskFileSafetyFlagChanged(ITask* task) = 0;
    // StatusDetailChanged of the Task list with the common change mask.
    // Interface thread.
    virtual void FireTaskStatusDetailChanged(ITaskStatusDetail* detail, uint32_t mask) = 0;
    // StatusDetailChanged and ExtraPropertyChanged of the EmuleTask list.
    // Interface thread.
    virtual void FireEmuleTaskStatusDetailChanged(IEmuleTaskStatusDetail* detail,
                                                  uint32_t mask) = 0;
    virtual void FireEmuleTaskExtraPropertyChanged(IEmuleTask* task, uint32_t property) = 0;
    // RemoteTaskStatusChanged and HeadFirstStatusChanged of a file operator.
    // Interface thread.
    virtual void FireRemoteTaskStatusChanged(ITaskFileOperator3* fileOperator) = 0;
    virtual void FireHeadFirstStatusChanged(ITaskFileOperator4* fileOperator) = 0;

protected:
    ~ITaskManagerServices() = default;
};

}  // namespace ZkTorvane
