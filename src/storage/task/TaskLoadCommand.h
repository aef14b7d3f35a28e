// Loads more of tasks whose basics are in memory: the base columns (the task
// object) or base and detail columns (with the extra), at most once at a time
// per task. LoadTasks plans the load-statements per family and level; a task
// whose columns another command is loading right now (its loading marks) waits
// as pending and is reported when this command completes, after that other
// command, which runs earlier on the same worker. The owner reads the rows into
// task objects. The task commands that load a task before they act on it
// derive from it with a type id of their own. Owned by the executor from
// submission. Interface thread, but for Execute.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/KernelResults.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/StorageCommand.h"
#include "storage/task/TaskLoadStatement.h"

namespace ZkTorvane {

// The owner of a load: it fills task objects from the rows and hears of each
// task. Interface thread.
struct ITaskLoadOwner : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("58B1E3C0-7F49-4A2D-9E06-C3D8A4B7F192");

    // The rows of one load statement (its group and level tell the columns);
    // the owner creates the objects, registers the tasks and reports each with
    // OnTaskLoaded. False fails the command.
    virtual bool ReadTaskRows(CTaskLoadStatement* statement) = 0;
    // Nothing had to be loaded (every task was loaded already).
    virtual void OnNothingToLoad(HRESULT result) = 0;
    virtual void OnTaskLoaded(ILoadingTask* task) = 0;
    // A pending task that still lacks its columns when this command ends.
    virtual void OnTaskLoadFailed(ILoadingTask* task, HRESULT result) = 0;
    // The command is done, after every task was reported.
    virtual void OnLoadCompleted(HRESULT result) = 0;

protected:
    ~ITaskLoadOwner() = default;
};

class CTaskLoadCommand : public CStorageCommand {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("A7E04C5B-3B92-4D1F-8C6A-F25D07B9E318");

    explicit CTaskLoadCommand(ITaskLoadOwner* owner);
    ~CTaskLoadCommand() override;

    const os::GUID* GetTypeId() override { return &kTypeId; }
    // LoadTasks with one task.
    int LoadTask(ILoadingTask* task, int32_t level);
    // Plans the load of tasks (nulls and unknown families skipped); level 0 asks
    // for the task objects, any other for task objects and extras. 1 when
    // nothing has to be loaded (after OnNothingToLoad (0)); else 0: statements
    // are queued or tasks are pending, and the caller submits the command.
    int LoadTasks(std::span<ILoadingTask* const> tasks, int32_t level);

    bool OnStatementDone(CStorageStatement* statement) override;
    // Reports the pending tasks, then the owner's OnLoadCompleted.
    void OnCompleted(HRESULT result) override;

private:
    // Reports every pending task: loaded when it reached the level asked for
    // meanwhile, else failed.
    void NotifyLoadedTasks();

    os::ComPtr<ITaskLoadOwner> m_owner;
    int32_t m_level = 0;
    std::vector<os::ComPtr<ILoadingTask>> m_pending;
    os::ThreadChecker m_threadChecker;
};

}  // namespace ZkTorvane
