// DetachTask: takes a task out of the kernel before its files are removed, so
// that nothing reaches it meanwhile: out of the views, its engine task
// deleted, its objects cut from the task manager and the keeper, then the
// task manager's events. What it needs of the task manager, its keeper and the
// category manager is ITaskDetachTarget, which the task manager implements.
// Interface thread, before the removers' DeleteFiles.
#pragma once

#include "task/services/TaskDetachTarget.h"

namespace ZkTorvane {

class CTaskBasic;

// REQUIRES: basic non-null. Interface thread.
void DetachTask(CTaskBasic* basic, ITaskDetachTarget* manager);

}  // namespace ZkTorvane
