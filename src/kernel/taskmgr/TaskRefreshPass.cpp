#include "kernel/taskmgr/TaskRefreshPass.h"

#include "kernel/tasks/StartedTaskScheduler.h"
#include "platform/Clock.h"
#include "task/core/TaskT.h"
#include "task/services/StartedTaskLimits.h"

namespace ZkTorvane {

namespace {

// The pass period's unit, and its bounds in units.
constexpr uint32_t kPassUnitMs = 500;
constexpr uint32_t kMinRefreshPeriod = 2;
constexpr uint32_t kMaxRefreshPeriod = 10;
constexpr uint32_t kFullPassMs = 30000;

}  // namespace

CTaskRefreshPass::CTaskRefreshPass(ITorvaneInternal* owner, CTaskKeeper* keeper,
                                   const StartQueueSettings* queues)
    : m_owner(owner), m_keeper(keeper), m_queues(queues) {}

void CTaskRefreshPass::OnTimer() {
    ZK_ASSERT_THREAD(m_thread);
    // A tick while the engine is down does nothing: a full pass falling due
    // meanwhile keeps its slot and runs with the first tick after.
    if (!m_owner->IsEngineUp()) return;
    const uint32_t now = os::TickCount();
    const bool full = now - m_lastFullPassTick >= kFullPassMs;
    if (full) m_lastFullPassTick = now;
    Run(full ? 1 : 0);
}

void CTaskRefreshPass::Run(int full) {
    ZK_ASSERT_THREAD(m_thread);
    // A crashed engine answers nothing: its tasks would all read as failed.
    if (!m_owner->IsEngineUp()) return;
    const uint32_t now = os::TickCount();
    if ((now - m_lastPassTick) / kPassUnitMs < m_refreshPeriod && !full) return;
    m_lastPassTick = now;
    // In place: a refresh may load, release or register tasks, which the walk
    // takes as they come (a task that left the list before its turn is skipped).
    bool stale = false;
    m_keeper->ForEachTaskInUse([&](CTaskBasic* basic) {
        ZK_ASSERT_THREAD(m_thread);
        // Held: the refresh's listeners may have the keeper let go of it.
        const os::ComPtr<CTaskBasic> hold(basic);
        CTaskT* task = basic->GetTaskObject();
        if (!task) return;
        uint32_t tick = 0;
        (void)task->RefreshTaskDetailStatus(full, &tick);
        // Signed: the engine may stamp its data after this pass read now.
        if (tick != 0 &&
            static_cast<int32_t>(now - tick) > static_cast<int32_t>(m_refreshPeriod * 1000))
            stale = true;
    });
    if (stale && m_refreshPeriod < kMaxRefreshPeriod) ++m_refreshPeriod;
    if (!stale && m_refreshPeriod > kMinRefreshPeriod) --m_refreshPeriod;
    IKernelCategoryMgr* categories = m_owner->GetCategoryMgr();
    if (categories) {
        for (uint32_t queue : {kStartQueueShared, kStartQueueUser}) {
            IStartQueueView* view = categories->GetStartQueueView(queue);
            if (!view) continue;
            ScheduleStartedTasks(view, m_queues->startedTaskLimits[queue],
                                 m_queues->smartMoveTimeouts[queue], now);
        }
        categories->RefreshActiveViews();
    }
    m_owner->RefreshCategoryStatistics();
}

}  // namespace ZkTorvane
