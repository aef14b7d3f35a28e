// CCallerTaskLoadCommand: a caller's load of an array of tasks. Its loader
// reads the rows into the tasks through the task manager's families and
// registration; each task that reaches the level asked for goes to the
// caller's ItemLoaded (a task loaded already at once, while the load is
// planned), then Complete with the command's result. Prepared and completed
// on the interface thread; the serial processor owns it once submitted.
#pragma once

#include <cstdint>

#include "foundation/command/AsyncCallbackHolder.h"
#include "platform/com/Com.h"
#include "storage/task/TaskLoadCommand.h"
#include "task/load/LoadTaskCallback.h"
#include "task/load/TaskLoadFamily.h"
#include "task/model/Task.h"

namespace ZkTorvane {

class CSecretSealer;

class CCallerTaskLoadCommand final : public CTaskLoadCommand, private CManagerLoadReport {
public:
    // loads (the task manager's side of loading) and sealer outlive the
    // command. Interface thread.
    CCallerTaskLoadCommand(ITaskLoadReport* loads, CSecretSealer* sealer);
    // Deleted before its completion (refused at submission, dropped at a
    // stop), it completes: the caller hears Complete (E_ABORT).
    ~CCallerTaskLoadCommand() override;

    // A callback without ILoadTaskCallback is never called; the load runs.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;

private:
    void OnTaskLoaded(CTaskBasic* basic) override;
    void OnTaskLoadFailed(CTaskBasic*, HRESULT) override {}
    // Nothing is submitted then: the caller hears Complete (S_OK) here.
    void OnNothingToLoad(HRESULT result) override;
    void OnLoadCompleted(HRESULT result) override;

    CAsyncCallbackHolder<ILoadTaskCallback> m_callback;
};

}  // namespace ZkTorvane
