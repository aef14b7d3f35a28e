// CEnumTask: the task enumerator, an ordered snapshot of task basics handed
// out through IEnumTask by the task manager, the categories and the views.
// Interface thread; its last reference ends it.
#pragma once

#include "foundation/EnumSnapshot.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

using CEnumTask = CEnumSnapshot<IEnumTask, ITaskBasic>;

}  // namespace ZkTorvane
