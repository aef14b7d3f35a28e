// The five view types and the filter preset of each: which tasks a category
// view of that type lists before its category condition is added. Pure
// functions; interface thread (the filters they build are).
#pragma once

#include <cstdint>
#include <memory>

#include "category/filter/TaskFilterAnd.h"

namespace ZkTorvane {

constexpr uint32_t kViewTypeCount = 5;

// One view type's preset: a CTaskFilterRecycleState condition with recycleMask,
// then, unless statusMask is 0, a CTaskFilterStatus condition with it.
struct ViewTypeFilter {
    uint32_t viewType;
    uint32_t recycleMask;
    uint32_t statusMask;
};

inline constexpr ViewTypeFilter ViewTypeFilterTable[kViewTypeCount] = {
    {0, CTaskFilterRecycleState::kNotInRecycle, 0x7FB},  // every status but PreDownloading
    {1, CTaskFilterRecycleState::kNotInRecycle, 0x4},    // PreDownloading
    // StandBy, StartWaiting, StartPending, Started, StopPending, Stopped, Failed
    {2, CTaskFilterRecycleState::kNotInRecycle, 0x2FA},
    {3, CTaskFilterRecycleState::kNotInRecycle, 0x500},  // Succeeded, Seeding
    {4, CTaskFilterRecycleState::kInRecycle, 0},         // any status
};

// A new filter with the preset of viewType; another type gives an empty
// composite, which matches every task. Interface thread.
std::unique_ptr<CTaskFilterAnd> CreateViewTypeFilter(uint32_t viewType);

}  // namespace ZkTorvane
