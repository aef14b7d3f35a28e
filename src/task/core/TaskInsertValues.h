// The family-independent values of a task's insert, read from its basic, task
// record and extra (the families' ITaskInsertSource::GetTaskBaseValues).
// Interface thread.
#pragma once

#include "storage/task/TaskInsertSource.h"

namespace ZkTorvane {

class CTaskT;

// Fills *pValues from task, its basic and, when loaded, its extra.
void FillTaskBaseInsertValues(CTaskT& task, TaskBaseInsertValues* pValues);

}  // namespace ZkTorvane
