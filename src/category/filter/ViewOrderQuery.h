// The view-order query (kSelectTaskColumns): TaskId and the columns of a view's
// group and sort properties for every task its filter takes, the rows a sort in
// row mode orders by. Built on the interface thread by a view, on the serial
// worker by the start-up load (from values alone). Pure function.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "category/filter/TaskFilter.h"
#include "category/filter/TaskSortProperty.h"
#include "storage/sql/StorageStatement.h"

namespace ZkTorvane {

// The statement for filter, the group property ids and the sort property: the
// group columns, then the sort columns; null when neither has a column.
std::unique_ptr<CStorageStatement> BuildViewOrderQuery(const CTaskFilter& filter,
                                                       const CTaskSortProperty& property,
                                                       std::span<const uint32_t> groupIds);

}  // namespace ZkTorvane
