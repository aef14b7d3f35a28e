#include "task/extra/ChannelDataRefresh.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/DownloadInterface.h"
#include "engine/EngineBlockList.h"

namespace ZkTorvane {

namespace {

int64_t ClampToSigned(uint64_t value) {
    return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

}  // namespace

HRESULT RefreshChannelFigures(const ChannelRefreshInput& input, CTaskChannelAccounting* accounting,
                              CTaskChannelInfo* info, ChannelRefreshResult* pResult) {
    const bool completion = input.reason == kChannelRefreshCompletion;
    if (!completion) {
        std::array<uint32_t, kResourceCounterCount> counters{};
        const int32_t r = CallEngine<&EngineFunctionTable::get_task_res_stat_data>(
            input.engineTaskId, &counters[0], &counters[1], &counters[2], &counters[3],
            &counters[4], &counters[5], &counters[6]);
        if (r != 0) return E_FAIL;
        pResult->mask |= info->SetResourceCounters(counters);
    }

    std::array<uint64_t, kChannelCount> capacities{};
    uint64_t total = 0;
    uint32_t engineTick = 0;
    const int32_t r = CallEngine<&EngineFunctionTable::get_task_channel_data_ex>(
        input.engineTaskId, &capacities[0], &capacities[3], &capacities[4], &capacities[2], &total,
        &engineTick);
    for (uint32_t i = 0; i < kChannelCount; ++i)
        accounting->Channels()[i].capacity = ClampToSigned(capacities[i]);
    accounting->SetTotal(ClampToSigned(total));
    if (completion)
        accounting->CreditCompletionRemainder(input.merge.resourceSize, input.restToOrigin);
    if (accounting->Total() == 0) return S_FALSE;
    const bool changed = accounting->ReconcileEngineFigures(input.isP2sp);
    if (r != 0 || !changed) return S_OK;

    CEngineBlockList engineBlocks;
    if (engineBlocks.Query(input.engineTaskId) != 0 || engineBlocks.Blocks().empty()) return S_OK;
    std::vector<TaskByteRange> ranges;
    if (!completion) {
        ranges.reserve(engineBlocks.Blocks().size());
        for (const te_channel_entry& block : engineBlocks.Blocks())
            ranges.push_back({block.begin, block.end});
    }
    const std::span<const TaskByteRange> merged =
        completion ? input.completeRanges : std::span<const TaskByteRange>(ranges);
    const int answer =
        accounting->Merge(merged, completion, engineTick, input.merge, info, &pResult->mask);
    if (completion) info->ResetSpeedSamplers(engineTick);
    pResult->merged = completion || answer == 1;
    return S_OK;
}

}  // namespace ZkTorvane
