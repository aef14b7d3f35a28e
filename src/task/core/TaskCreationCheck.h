// The one check every family makes of a new task's save folder and name, and
// the shape and contract every family's task creation shares:
//
//   CreateNew<Family>Task(manager, const <Family>TaskCreation& creation, ITask** ppTask)
//   CreateImported<Family>Task(manager, importer result, [creation,] ITask** ppTask)
//
// manager is the family's face of the task manager (not counted; it outlives
// the task). E_INVALIDARG for a null ppTask or one not pointing to null, a
// required value missing (each family says which), or a save folder or name
// CheckCreationFolderAndName refuses. S_OK: *ppTask holds one reference to a
// task registered with manager (a new id, StandBy, its creation stamp), without
// an engine task, written only once it is committed. On failure *ppTask stays
// null and nothing is registered. Interface thread.
#pragma once

#include <string_view>

#include "platform/base/Result.h"

namespace ZkTorvane {

// S_OK when folder starts at the root and holds no NUL (the engine writes the
// task's files there, so it must not depend on the working directory) and name
// is empty (the task names itself) or one path component (it may only name a
// file inside folder); E_INVALIDARG otherwise. Any thread.
[[nodiscard]] HRESULT CheckCreationFolderAndName(std::u16string_view folder,
                                                 std::u16string_view name);

}  // namespace ZkTorvane
