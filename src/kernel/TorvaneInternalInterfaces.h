// The kernel object's faces without COM identity, for the managers it owns:
// the task manager holds ITorvaneInternal as its owner, the category manager
// ITorvaneCategoryOwner, the utility services ITorvaneResources. None is
// counted: the kernel outlives them all. Also the
// category side the kernel itself drives (IKernelCategoryMgr), which the module
// makes and hands to the kernel at construction, so that this layer never sees
// the category layer, and the task manager as the category manager reaches it
// (ICategoryTaskSource), so that the category layer sees only this header and
// no concrete manager. Interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/BatchOperationJournalInterfaces.h"
#include "platform/base/Result.h"
#include "platform/com/Com.h"
#include "storage/StorageBootTargets.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

class CCommandProcessor;
class CConfigurationStore;
class CMessageWindow;
class CTableVersionRegistry;
class IKernelCategoryMgr;
struct IEnumTask;
struct ILoadViewTaskList;
struct ITask;
struct TaskSearchLoadServices;

class ITorvaneInternal {
public:
    // The kernel's window; null outside start-up and shut-down.
    virtual CMessageWindow* GetMessageWindow() = 0;
    virtual CCommandProcessor* GetCommandExecutor() = 0;
    virtual IKernelCategoryMgr* GetCategoryMgr() = 0;
    virtual CConfigurationStore* GetConfigurationStore() = 0;
    // The open task database.
    virtual CTableVersionRegistry* GetTableVersionRegistry() = 0;
    // True once the asynchronous start-up has completed.
    virtual bool IsAsyncInitialized() = 0;
    // False while the engine is down (crashed) or was not started.
    virtual bool IsEngineUp() = 0;
    // Starts the engine's process thread unless this process started it, once
    // the kernel has started the engine: a start-up that held it back
    // (kStartWithoutProcessThread) leaves it to the first foreground task start.
    virtual void StartEngineProcessThread() = 0;
    // The user name when set, else the user id.
    virtual const std::u16string& GetCurrentUserName() = 0;
    // Adds the flow of a task whose engine task goes away to the kernel's totals.
    virtual void AddTaskFlowToTotal(ITask* task) = 0;
    virtual void RefreshCategoryStatistics() = 0;

protected:
    ~ITorvaneInternal() = default;
};

// What the kernel's utility services make storage transactions over: the
// kernel's window and its open task database (the statement set).
class ITorvaneResources {
public:
    // The kernel's window; null outside start-up and shut-down.
    virtual CMessageWindow* GetMessageWindow() = 0;
    virtual CTableVersionRegistry* GetTableVersionRegistry() = 0;

protected:
    ~ITorvaneResources() = default;
};

// The task manager as the category manager uses it.
class ICategoryTaskSource {
public:
    // The basics of a category, ascending ids.
    virtual std::vector<os::ComPtr<CTaskBasic>> CollectTasksOfCategory(
        uint32_t categoryId) const = 0;
    // The kept basic behind object (a task face a caller gives), null when it
    // is no task of this manager.
    virtual CTaskBasic* FindKeptBasic(os::IUnknown* object) const = 0;
    // The task enumerator of a kind, as the manager's own face hands it out.
    virtual HRESULT EnumTask(int32_t kind, IEnumTask** ppEnum) = 0;
    // Loads the tasks at first to min(first + count, the list's count) - 1 of
    // list to level: callback (ILoadTaskCallback; null or without it: none)
    // hears each loaded task with source and cookie, then Complete. S_FALSE,
    // after Complete (S_OK), when there is nothing to load; else the
    // submission's answer.
    virtual HRESULT LoadViewTasksAsync(ILoadViewTaskList* list, uint32_t first, uint32_t count,
                                       int32_t level, os::IUnknown* callback, os::IUnknown* source,
                                       uint32_t cookie) = 0;
    // A start queue's settings (kStartQueueShared, kStartQueueUser): the
    // started-task limit and the smart-move time-out in seconds.
    virtual uint32_t GetStartedTaskLimit(uint32_t queue) = 0;
    virtual uint32_t GetSmartMoveTimeout(uint32_t queue) const = 0;
    // What a search with loading needs of the manager (the maker of basics, the
    // keeper, the load families), each outliving the search.
    virtual TaskSearchLoadServices GetSearchLoadServices() = 0;

protected:
    ~ICategoryTaskSource() = default;
};

class ITorvaneCategoryOwner {
public:
    virtual CCommandProcessor* GetCommandExecutor() = 0;
    // The store that keeps "MaxCategoryId" and "MaxCategoryViewId" for the
    // inserts; null when there is none.
    virtual CConfigurationStore* GetConfigurationStore() = 0;
    // The open task database, whose sealer opens the stored passwords; null
    // when there is none.
    virtual CTableVersionRegistry* GetTableVersionRegistry() = 0;
    virtual ICategoryTaskSource* GetTaskMgr() = 0;
    // The batch operation journal; null while the kernel has none.
    virtual IBatchOperationJournal* GetBatchOperationJournal() = 0;
    virtual const std::u16string& GetCurrentUserName() = 0;
    virtual const std::vector<uint8_t>& GetPasswordDigest() = 0;

protected:
    ~ITorvaneCategoryOwner() = default;
};

// A category view's ordered task list as the started-task scheduler walks and
// reorders it. Owned by the category manager; interface thread.
class IStartQueueView {
public:
    // The tasks listed now (the scheduler reads it anew at every step).
    virtual uint32_t GetTaskCount() = 0;
    // The basic at position (not counted). REQUIRES: position < GetTaskCount().
    virtual CTaskBasic* GetTaskAt(uint32_t position) = 0;
    // Moves the tasks at positions (ascending) to target in one step (mode 1:
    // before target's task, as the view's own moves do) and stores the order.
    [[nodiscard]] virtual HRESULT MoveTaskPositions(const uint32_t* positions, uint32_t count,
                                                    uint32_t target, uint32_t mode) = 0;
    // The view's tasks in the active status set, for the start requests' limit.
    virtual uint32_t GetActiveTaskCount() = 0;

protected:
    ~IStartQueueView() = default;
};

// The category manager as the kernel drives it. Owned by the kernel.
class IKernelCategoryMgr : public ITaskCategoryManager {
public:
    // The view of a start queue (kStartQueueShared: the aggregate view of type
    // 2; kStartQueueUser: the current user's category view of type 0), null
    // when there is none (not counted).
    virtual IStartQueueView* GetStartQueueView(uint32_t queue) = 0;
    // Lets every active view whose order is out of date sort itself again.
    virtual void RefreshActiveViews() = 0;
    // A basic of the start-up list, before it is registered: placed in the
    // stored category categoryId (-1 none) and its views.
    virtual void PlaceLoadedTask(CTaskBasic* basic, int32_t categoryId) = 0;
    // The start-up list has been loaded: every stored task has its basic.
    virtual void OnTasksLoadedInitially() = 0;
    // A task being destroyed leaves its category and every view.
    virtual void RemoveTaskFromViews(CTaskBasic* basic) = 0;
    // A confirmed login of userName: that user's category, when there is one,
    // takes digest as its account password (stored sealed).
    virtual void ApplyUserIdentity(const std::u16string& userName,
                                   const std::vector<uint8_t>& digest) = 0;
    // The lists the batch operation journal fires into at its flush.
    virtual IBatchJournalEventTarget* GetJournalTarget() = 0;
    virtual ~IKernelCategoryMgr() = default;
    // The face the boot command raises the stored id counters through; its
    // counts are the kernel's. Its QueryInterface answers ICategoryMgr once the
    // category tree has one.
    virtual ICategoryIdCounterOwner* GetIdCounterOwner() = 0;
    // Starts the initial load of the tree: S_OK when queued or done, else the
    // failure.
    [[nodiscard]] virtual HRESULT Initialize() = 0;
    virtual void Uninitialize() = 0;
};

// Makes the category manager for a kernel: outer is the kernel's identity (the
// manager's counts), owner its category face.
using CategoryMgrFactory = std::function<std::unique_ptr<IKernelCategoryMgr>(
    os::IUnknown* outer, ITorvaneCategoryOwner* owner)>;

}  // namespace ZkTorvane
