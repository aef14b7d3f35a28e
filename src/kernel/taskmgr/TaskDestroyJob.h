// The task deletion's last two stages: CTaskDestroyJob deletes the files of the
// tasks whose rows went (each remover by the mode, a pinned task's collected for
// its last unpin) on a thread of its own; its result, back on the interface
// thread, takes each task out of the kernel in ascending id order, hands a
// pinned task's collected files to its pin, reports each task and then
// completes. Made by the deletion command on the interface thread; owned by
// the command processor after submission.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/command/AsyncCallbackHolder.h"
#include "kernel/TaskMgrInterfaces.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "task/basic/TaskBasic.h"
#include "task/file/FileThreadCommand.h"
#include "task/remove/TaskFileRemover.h"

namespace ZkTorvane {

class ITaskDetachTarget;

// A task the deletion accepted: its basic, its remover, and what the deletion
// changed, so that a failed deletion can put it back.
struct DestroyedTask {
    os::ComPtr<CTaskBasic> basic;
    std::unique_ptr<CTaskFileRemover> remover;
    // The data-file pins when it was accepted; above 0 the deletion holds one more.
    int32_t pinCount = 0;
    // The status before the deletion marked it.
    uint32_t status = 0;
    // Set by the job thread once the remover ran.
    bool deleted = false;
    // How many elements of the caller's array name it: each gets the one result.
    uint32_t reports = 1;
};
// By task id, so that the result walks the tasks in ascending id order.
using DestroyedTaskMap = std::map<int64_t, DestroyedTask>;

// The task manager as the job reaches it: each task leaves through the detach
// target; a pinned task's files go to its pin before the deletion's pin goes.
// Interface thread.
class ITaskDestroyJobOwner {
public:
    virtual ITaskDetachTarget* GetDetachTarget() = 0;
    // The files to delete, by the mode, once the last pin goes (false without a pin).
    virtual bool SetPendingFileDeletion(CTaskBasic* basic, const std::vector<RemovalTarget>& files,
                                        int mode) = 0;
    // Answers 1, or 0 when the task was not pinned.
    virtual int UnpinTask(CTaskBasic* basic) = 0;

protected:
    ~ITaskDestroyJobOwner() = default;
};

inline constexpr os::GUID TaskDestroyJobKind = os::MakeGuid("8C1E5B3A-6F24-4D9B-A07E-3B95D2C4E618");

class CTaskDestroyJob final : public CFileThreadCommand {
public:
    // manager outlives the job. Interface thread.
    CTaskDestroyJob(ITaskDestroyJobOwner* manager, DestroyedTaskMap tasks, int mode, bool allDone);
    // Deleted with its result unhandled (refused at submission, dropped by a
    // stop), it still detaches and reports its tasks and completes with E_ABORT.
    ~CTaskDestroyJob() override;

    const os::GUID* GetTypeId() override { return &TaskDestroyJobKind; }
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;

protected:
    // Each remover deletes by the mode, in id order, to the end even when the
    // job is asked to stop. Job thread.
    HRESULT Run() override;
    // Detaches, unpins and reports each task, then Complete: S_OK when every
    // task's files went, S_FALSE when one's stayed, the job's failure when it
    // could not run. Interface thread.
    void OnCompleted(HRESULT result) override;

private:
    // What OnCompleted does; leaves no task behind. Interface thread.
    void Finish(HRESULT result);

    ITaskDestroyJobOwner* const m_manager;
    DestroyedTaskMap m_tasks;
    const int m_mode;
    bool m_allDone;
    CAsyncCallbackHolder<IDestroyTaskCallback> m_callback;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
