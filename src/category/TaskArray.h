// The task arrays GetAllTask hands a caller: an enumerator's tasks, each with
// its reference, in an array the caller gives back through ReleaseAllTask.
#pragma once

#include <cstdint>

#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

// *pppTasks = a new array of the tasks of tasks (a CEnumTask), *pCount their
// number. S_FALSE with *pCount 0 and no array when there are none;
// kNoAnswerBuffer when the array cannot be made.
HRESULT CopyTasksToArray(IEnumTask* tasks, ITaskBasic*** pppTasks, uint32_t* pCount);
// Frees an array of CopyTasksToArray. E_INVALIDARG for null.
HRESULT FreeTaskArray(ITaskBasic** ppTasks);

}  // namespace ZkTorvane
