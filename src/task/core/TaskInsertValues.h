// The TaskBase values of a task's insert, read from its basic, task record and
// extra: one fill for every family, whose insert adds only its own rows.
// Interface thread.
#pragma once

#include "storage/task/TaskInsertSource.h"

namespace ZkTorvane {

class CTaskT;

// Fills *pValues from task, its basic and, when loaded, its extra; the recycle
// state as StoredRemovingToRecycleTime keeps it, so that a task moved to the
// recycle bin or the background before its commit reloads so.
void FillTaskBaseInsertValues(CTaskT& task, TaskBaseInsertValues* pValues);

}  // namespace ZkTorvane
