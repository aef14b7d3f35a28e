// The TaskBase values of a task's insert, read from its basic, task record and
// extra: one fill for every family, whose insert adds only its own rows.
// Interface thread.
#pragma once

#include "storage/task/TaskInsertSource.h"

namespace ZkTorvane {

class CTaskT;

// Fills *pValues from task, its basic and, when loaded, its extra.
// RemovingToRecycleTime keeps both flags the task holds before its commit: the
// removal stamp while in recycle, negated when the task is also background, -1
// for a background task outside recycle, else 0.
void FillTaskBaseInsertValues(CTaskT& task, TaskBaseInsertValues* pValues);

}  // namespace ZkTorvane
