// CEngineRecovery: the kernel's side of an engine crash, on the interface
// thread: the listeners hear of the crash and may veto the restart, and a
// restarted engine gets the kernel's settings, the families' options and the
// engine tasks of the tasks in use again before the listeners hear it is back.
// Owned by the kernel object; interface thread.
#pragma once

#include <functional>

#include "kernel/TorvaneInterfaces.h"
#include "kernel/events/TorvaneEventFirer.h"
#include "kernel/settings/KernelSettings.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CTaskMgr;

class CEngineRecovery final {
public:
    // What the recovery needs of the rooms above it: the data-flow counters
    // folded into their totals, and the families' recorded options sent again.
    struct KernelSteps {
        std::function<void()> foldFlowCounters;
        std::function<void()> replayFamilyOptions;
    };

    // REQUIRES: every pointer outlives the object. A new kernel has answered
    // no crash yet. Interface thread.
    CEngineRecovery(ITorvane* kernel, CTorvaneEventFirer* events, CKernelSettings* settings,
                    CTaskMgr* tasks, KernelSteps steps);
    CEngineRecovery(const CEngineRecovery&) = delete;
    CEngineRecovery& operator=(const CEngineRecovery&) = delete;

    // The crashed message: Crashed, then Crashed2 with a shared veto, whose
    // answer releases the waiting engine thread. Interface thread.
    void OnDownloadCrashed();
    // The recovered message: Restarting, the replay, the families' options, the
    // tasks' engine tasks, Restarted, and only then the crashed flag cleared.
    // withEngine: the kernel started the engine. Interface thread.
    void OnDownloadRecovered(bool withEngine);
    // Folds the flow counters, then replays the recorded settings. Interface thread.
    void ReapplyEngineSettings(bool withEngine);

private:
    ITorvane* const m_kernel;
    CTorvaneEventFirer* const m_events;
    CKernelSettings* const m_settings;
    CTaskMgr* const m_tasks;
    const KernelSteps m_steps;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
