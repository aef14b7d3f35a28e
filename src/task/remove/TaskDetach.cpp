#include "task/remove/TaskDetach.h"

#include "platform/com/Com.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"

namespace ZkTorvane {

void DetachTask(CTaskBasic* basic, ITaskDetachTarget* manager) {
    // The keeper's reference may be the last one: the events still need the basic.
    const os::ComPtr<CTaskBasic> held(basic);
    manager->RemoveTaskFromViews(basic);
    if (CTaskT* task = basic->GetTaskObject()) {
        task->DestroyEngineTask();
        task->DetachFromTaskMgr();
        if (ITaskExtraCore* extra = task->GetExtraCore()) extra->DetachFromTaskMgr();
    }
    manager->PurgeTask(basic);
    manager->FireTaskBasicUninitialized(basic);
    manager->FireTaskDestroyed(basic);
}

}  // namespace ZkTorvane
