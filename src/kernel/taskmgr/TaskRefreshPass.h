// CTaskRefreshPass: the task manager's refresh pass over the tasks in use. Each
// refreshes from the engine (a full pass: its whole state), the pass period
// follows the freshness of the engine's data, then each start queue's scheduler
// runs over its view, the views re-sort and the kernel's category statistics
// are refreshed. Nothing runs while the engine is down. Owned by the task
// manager, whose refresh timer ticks it; interface thread.
#pragma once

#include <cstdint>

#include "kernel/TorvaneInternalInterfaces.h"
#include "kernel/tasks/TaskKeeper.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

// The scheduler's settings per start queue (kStartQueueShared, kStartQueueUser):
// the started-task limit and the smart-move time-out in seconds, both
// 0xFFFFFFFF (unlimited) at start.
struct StartQueueSettings {
    uint32_t startedTaskLimits[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t smartMoveTimeouts[2] = {0xFFFFFFFF, 0xFFFFFFFF};
};

class CTaskRefreshPass final {
public:
    // REQUIRES: owner, keeper and queues outlive the pass. Interface thread.
    CTaskRefreshPass(ITorvaneInternal* owner, CTaskKeeper* keeper,
                     const StartQueueSettings* queues);
    CTaskRefreshPass(const CTaskRefreshPass&) = delete;
    CTaskRefreshPass& operator=(const CTaskRefreshPass&) = delete;

    // The refresh timer's tick: nothing while the engine is down, else a pass,
    // in full at least every 30 s. Interface thread.
    void OnTimer();
    // A pass (full when full is non-zero); one that is not full runs only once
    // the period has passed. Interface thread.
    void Run(int full);
    // The period in 500 ms steps, 2 to 10. Interface thread.
    uint32_t GetPeriod() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_refreshPeriod;
    }

private:
    ITorvaneInternal* const m_owner;
    CTaskKeeper* const m_keeper;
    const StartQueueSettings* const m_queues;
    uint32_t m_lastFullPassTick GUARDED_BY(m_thread) = 0;
    uint32_t m_refreshPeriod GUARDED_BY(m_thread) = 2;
    uint32_t m_lastPassTick GUARDED_BY(m_thread) = 0;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
