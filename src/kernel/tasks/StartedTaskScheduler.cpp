/*
 * Runs one pass over a start queue's view in three steps. A walk from the first started or pending
 * task counts the places in use, returns the surplus and swaps out stalled tasks; then the
 * swapped-out ones move to the end together; then free places go to startable tasks in view order.
 * The count of started tasks carries over from the first step to the last.
 */
#include "kernel/tasks/StartedTaskScheduler.h"

#include <vector>

#include "engine/DownloadInterface.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

namespace {

struct Scan {
    uint32_t now;
    // 64 bits: the product of a time-out above 4294967 s wraps in 32.
    uint64_t timeoutMs;

    // Signed, clamped at 0: a refresh may stamp progress after the pass read now.
    uint64_t Age(CTaskT* task) const {
        const int32_t age = static_cast<int32_t>(now - task->GetLastProgressTick());
        return age < 0 ? 0 : uint64_t(age);
    }
    // Strict here and in IsFresh: with 60 s, an age of exactly 60000 ms is neither stalled nor
    // fresh.
    bool IsStalled(CTaskT* task) const { return Age(task) > timeoutMs; }
    bool IsFresh(CTaskT* task) const { return Age(task) < timeoutMs; }
};

// A waiting task that still has its engine task is passed over until that is gone.
bool IsStartable(CTaskBasic* basic) {
    return basic->GetStatusValue() == TS_StartWaiting && !basic->IsStartWaitingWithEngineTask();
}

// An unknown size of 0 never counts as complete, even with 0 bytes received.
bool IsComplete(CTaskT* task) {
    const CTaskRecord* record = task->GetTaskRecord();
    return record->resourceSize != 0 && record->resourceSize == record->totalReceiveValidSize;
}

// A task that would make use of a place if it had one.
bool IsCandidate(CTaskBasic* basic, const Scan& scan) {
    if (IsStartable(basic)) return true;
    const uint32_t status = basic->GetStatusValue();
    if (status == TS_StartPending) return true;
    CTaskT* task = basic->GetTaskObject();
    return status == TS_Started && task && scan.IsFresh(task);
}

}  // namespace

void ScheduleStartedTasks(IStartQueueView* view, uint32_t limit, uint32_t timeoutSeconds,
                          uint32_t now) {
    const Scan scan{now, uint64_t{timeoutSeconds} * 1000};
    uint32_t started = 0;
    uint32_t candidates = 0;
    uint32_t scanFrom = 0;
    std::vector<uint32_t> moved;

    uint32_t first = 0;
    for (uint32_t i = 0; i < view->GetTaskCount(); ++i) {
        const uint32_t status = view->GetTaskAt(i)->GetStatusValue();
        if (status == TS_Started || status == TS_StartPending) {
            first = i;
            break;
        }
    }
    for (uint32_t i = first; i < view->GetTaskCount(); ++i) {
        CTaskBasic* basic = view->GetTaskAt(i);
        const uint32_t status = basic->GetStatusValue();
        CTaskT* task = basic->GetTaskObject();
        if (started >= limit && status == TS_Started && task && !IsComplete(task)) {
            (void)basic->ReturnToStartWaiting();
            continue;
        }
        // A pending start takes a place but is never returned, even over the limit.
        if (status == TS_StartPending) {
            ++started;
            continue;
        }
        if (!task || status != TS_Started) continue;
        if (!scan.IsStalled(task)) {
            if (!IsComplete(task)) ++started;
            continue;
        }
        // Stalled: look for a task that can take its place.
        uint32_t j = scanFrom;
        while (j < view->GetTaskCount() && candidates < limit) {
            if (IsCandidate(view->GetTaskAt(j), scan) && ++candidates >= limit) break;
            ++j;
        }
        if (j < view->GetTaskCount()) {
            (void)basic->ReturnToStartWaiting();
            // Only noted here: moving now would shift the positions still to be walked.
            moved.push_back(i);
            scanFrom = j + 1;
        } else {
            ++candidates;
            scanFrom = view->GetTaskCount();
            ++started;
        }
    }
    if (!moved.empty()) {
        (void)view->MoveTaskPositions(moved.data(), static_cast<uint32_t>(moved.size()),
                                      view->GetTaskCount() - 1, 1);
    }
    // Runs after the move, so swapped-out tasks come last in line for a place.
    for (uint32_t k = 0; k < view->GetTaskCount() && started < limit; ++k) {
        CTaskBasic* basic = view->GetTaskAt(k);
        if (!IsStartable(basic)) continue;
        (void)basic->QueueStart(false, nullptr, 0, NoEngineTask);
        ++started;
    }
}

}  // namespace ZkTorvane
