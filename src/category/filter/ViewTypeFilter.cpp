/*
 * Turns a row of ViewTypeFilterTable into a composite filter, with the recycle condition first and
 * the status condition second, owned by the caller.
 */
#include "category/filter/ViewTypeFilter.h"

namespace ZkTorvane {

std::unique_ptr<CTaskFilterAnd> CreateViewTypeFilter(uint32_t viewType) {
    auto filter = std::make_unique<CTaskFilterAnd>();
    for (const ViewTypeFilter& preset : ViewTypeFilterTable) {
        if (preset.viewType != viewType) continue;
        filter->AddCondition(std::make_unique<CTaskFilterRecycleState>(preset.recycleMask));
        if (preset.statusMask != 0)
            filter->AddCondition(std::make_unique<CTaskFilterStatus>(preset.statusMask));
    }
    return filter;
}

}  // namespace ZkTorvane
