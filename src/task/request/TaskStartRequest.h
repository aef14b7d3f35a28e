// The start requests behind CTaskBasic::QueueStart. A start refuses what must not
// start, keeps the started-task limit (StartWaiting), sets StartPending, loads the
// task with its extra, starts it, and leaves a CTaskStartFollowUpRequest to tell
// the caller's ITaskStartCallback how the start ended. CTaskStartRequest starts
// P2SP and eD2k tasks; CBtTaskStartRequest (BtTaskStartRequest.h) adds the
// BitTorrent checks. Prepared and completed on the interface thread; the serial
// processor owns a start once submitted.
//
//   Prepare: refusals, completions at once, limit -> StartWaiting
//            otherwise StartPending and the load planned -> submitted
//   load ended (OnLoadFinished): no task or extra -> StartWaiting (kAlreadyStartWaiting);
//            still StartPending -> StartLoadedTask; then HandOver
//   HandOver: follow-up submitted while StartPending, else completed at once
#pragma once

#include <cstdint>

#include "foundation/KernelResults.h"
#include "task/request/TaskLoadingCommand.h"

namespace ZkTorvane {

constexpr os::GUID kTaskStartRequestId = os::MakeGuid("61BDDD84-41B6-4955-A190-2D0E49DF2421");

class CTaskStartRequestBase : public CTaskLoadingCommand {
public:
    // Deleted before its load completed (refused at submission, dropped at a
    // stop), it ends as a failed load: the task waits to start (StartWaiting),
    // the callback hears E_ABORT. Then deletes an engine task it was given and
    // did not hand to the task.
    ~CTaskStartRequestBase() override;

    // 0 to submit; S_FALSE when the start ended at once (the callback was told);
    // E_POINTER without a basic, kPreDownloadTask, kTaskStoppingOrWaiting.
    // Interface thread.
    [[nodiscard]] HRESULT Prepare();

protected:
    // engineTaskId: an engine task for the task to adopt, or NoEngineTask;
    // force: may start beyond the started-task limit. Interface thread.
    CTaskStartRequestBase(CTaskBasic* basic, const TaskCommandServices& services,
                          int32_t engineTaskId, bool force);

    // The family's statements after the load statements. Interface thread.
    virtual void AddStartStatements() {}
    // The loaded task with its extra, still StartPending: starts it and answers
    // the start's result; a failure is told to the callback. Interface thread.
    virtual HRESULT StartLoadedTask(CTaskT* task);
    // The start's result when the status left StartPending during the load.
    virtual HRESULT ResultWhenNoLongerPending() const { return S_FALSE; }
    // CTaskT::StartTask with the engine task this command was given.
    HRESULT StartWithEngineTask(CTaskT* task);
    // Leaves the follow-up with result as its stored result. Interface thread.
    void HandOver(HRESULT result);

private:
    void OnLoadFinished(HRESULT result) override;
    // True when the started-task limit holds the task back.
    bool IsHeldBackByLimit() const;

    int32_t m_engineTaskId;
    const bool m_force;
};

class CTaskStartRequest final : public CTaskStartRequestBase {
public:
    CTaskStartRequest(CTaskBasic* basic, const TaskCommandServices& services, int32_t engineTaskId,
                      bool force)
        : CTaskStartRequestBase(basic, services, engineTaskId, force) {}

    const os::GUID* GetTypeId() override { return &kTaskStartRequestId; }
};

}  // namespace ZkTorvane
