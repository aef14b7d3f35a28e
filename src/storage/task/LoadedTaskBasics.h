// The row visitor of the short task rows (TaskId, CategoryId, Type, Status,
// RemovingToRecycleTime, UserRead, Playable: the start-up list and the search
// loads): each
// row of a known family whose task is not registered yet becomes a task basic.
// Rows are outside data: a row whose id or type is missing or of another SQLite
// type is skipped; an unreadable optional column reads as its default.
// Interface thread.
#pragma once

#include <functional>

#include "platform/com/Com.h"
#include "storage/sql/SqlResultSet.h"
#include "storage/sql/StorageStatement.h"
#include "storage/task/TaskListLoadTarget.h"

namespace ZkTorvane {

// The row mapped to a basic's values; false for a row to skip.
bool ReadLoadedTaskBasicRow(const CSqlRow& row, CLoadedTaskBasicRow* pRow);

// Creates the basic of a usable row through target and hands it to
// onItemLoaded before it is released; a row to skip, a task known already or a
// refused basic makes nothing.
void AddLoadedTaskBasic(ITaskListLoadTarget* target, const CSqlRow& row,
                        const std::function<void(os::IUnknown*)>& onItemLoaded);
// AddLoadedTaskBasic for every row of statement. 1.
int AddLoadedTaskBasics(ITaskListLoadTarget* target, const CStorageStatement& statement,
                        const std::function<void(os::IUnknown*)>& onItemLoaded);

}  // namespace ZkTorvane
