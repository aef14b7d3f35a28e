/*
 * Connects the engine's crash and recovery messages to the kernel's listeners, with
 * CEngineCrashState as the shared state between them. A crash ends by storing the listeners'
 * combined answer there; a recovery ends by clearing the crashed flag there. The settings replay
 * is a separate step because it can also be called on its own.
 */
#include "kernel/crash/EngineRecovery.h"

#include <utility>

#include "kernel/crash/EngineCrashState.h"
#include "kernel/taskmgr/TaskMgr.h"

namespace ZkTorvane {

CEngineRecovery::CEngineRecovery(ITorvane* kernel, CTorvaneEventFirer* events,
                                 CKernelSettings* settings, CTaskMgr* tasks, KernelSteps steps)
    : m_kernel(kernel),
      m_events(events),
      m_settings(settings),
      m_tasks(tasks),
      m_steps(std::move(steps)) {
    CEngineCrashState::Get().ForgetLastCrash();
}

void CEngineRecovery::OnDownloadCrashed() {
    ZK_ASSERT_THREAD(m_thread);
    (void)m_events->List<ICrashEvents>().Fire(&ICrashEvents::Crashed, m_kernel);
    // Starts at 0, so a crash that no listener vetoes counts as allowed.
    int32_t veto = 0;
    (void)m_events->FireCrashed2(m_kernel, &veto);
    // Exactly 1 is a veto; 0, -1 or 2 would all store kAllowed.
    CEngineCrashState::Get().StoreAnswer(veto == 1 ? CEngineCrashState::kVetoed
                                                   : CEngineCrashState::kAllowed);
}

void CEngineRecovery::OnDownloadRecovered(bool withEngine) {
    ZK_ASSERT_THREAD(m_thread);
    (void)m_events->List<ICrashEvents>().Fire(&ICrashEvents::Restarting, m_kernel);
    ReapplyEngineSettings(withEngine);
    // Calling an empty std::function throws, so an unset step is skipped.
    if (m_steps.replayFamilyOptions) m_steps.replayFamilyOptions();
    m_tasks->OnEngineRecovered();
    (void)m_events->List<ICrashEvents>().Fire(&ICrashEvents::Restarted, m_kernel);
    // Last: the timer and the refresh pass stay idle until the engine has it all.
    CEngineCrashState::Get().ClearCrashed();
}

void CEngineRecovery::ReapplyEngineSettings(bool withEngine) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_steps.foldFlowCounters) m_steps.foldFlowCounters();
    m_settings->Replay(withEngine);
}

}  // namespace ZkTorvane
