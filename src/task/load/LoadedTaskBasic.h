// The task basic of one start-up list row: what the task manager's
// AddLoadedTaskBasic creates before it hands the basic to the categories and
// registers it. Interface thread.
#pragma once

#include "platform/com/Com.h"
#include "storage/task/TaskListLoadTarget.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

// S_OK and a new basic of manager with the row's id, type, status and flags in
// *ppBasic; the creation's failure and null otherwise.
[[nodiscard]] HRESULT CreateLoadedTaskBasic(ITaskManagerServices* manager,
                                            const CLoadedTaskBasicRow& row,
                                            os::ComPtr<CTaskBasic>* ppBasic);

}  // namespace ZkTorvane
