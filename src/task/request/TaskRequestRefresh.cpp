/*
 * Runs one light refresh on a loaded task and drops its result, so a caller learns the outcome
 * from the basic's status.
 */
#include "task/request/TaskRequestRefresh.h"

#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"

namespace ZkTorvane {

void RefreshTaskFromEngine(CTaskBasic* basic) {
    CTaskT* task = basic->GetTaskObject();
    if (!task) return;
    if (basic->GetTypeValue() == kTaskTypeBt &&
        task->GetFileEntryCount() >= kLargeBtTaskFileEntries)
        return;
    uint32_t tick = 0;
    (void)task->RefreshTaskDetailStatus(0, &tick);
}

}  // namespace ZkTorvane
