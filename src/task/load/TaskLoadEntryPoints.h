// The ways into a task-load command from above the storage layer: a caller's
// array of task basics, a range of a category view's ordered task list, and
// every stored task at start-up.
// Each wraps the basics as the command's loading tasks and plans the load
// (CTaskLoadCommand::LoadTasks); the caller submits the command unless it was
// answered at once. Interface thread.
#pragma once

#include <cstdint>
#include <span>

#include "platform/com/Com.h"
#include "storage/task/TaskLoadCommand.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/services/LoadViewTaskList.h"

namespace ZkTorvane {

// E_POINTER for a null array; E_INVALIDARG for count 0, or for an element that
// is null or no kernel task basic (nothing is planned then). Otherwise
// LoadTasks' answer: 1 (S_FALSE) when nothing had to be loaded, else 0 (S_OK)
// and the caller submits the command.
[[nodiscard]] HRESULT LoadTasksByInterface(CTaskLoadCommand* command, ITaskBasic* const* tasks,
                                           uint32_t count, int32_t level);

// Every stored task, as the start-up list made their basics (nulls skipped):
// their rows are read by scans of the tables rather than by their ids
// (LoadTasks with everyStored). LoadTasks' answer.
int LoadEveryStoredTask(CTaskLoadCommand* command, std::span<CTaskBasic* const> basics,
                        int32_t level);

// The tasks at positions first to min(first + count, task count) - 1, null
// entries skipped. An empty range completes the command at once (OnCompleted
// with 0) and answers 1; otherwise LoadTasks' answer.
int LoadViewTasks(CTaskLoadCommand* command, ILoadViewTaskList* list, uint32_t first,
                  uint32_t count, int32_t level);

}  // namespace ZkTorvane
