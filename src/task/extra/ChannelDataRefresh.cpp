/*
 * Refreshes a task's channel accounting from the engine. RefreshChannelFigures reads the resource
 * counters, the flags and the channel capacities in turn, and merges downloaded block ranges only
 * when reconciling changed the figures. A record in the input is asked first; a block list it
 * cannot give is queried from the engine, while a counter it cannot give fails the refresh. A
 * completion refresh skips the counters, credits the remainder and merges input.completeRanges
 * instead. pResult fills along the way, so an early return keeps what was gathered.
 */
#include "task/extra/ChannelDataRefresh.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/DownloadInterface.h"
#include "engine/DownloadInterfaceQueryClass.h"
#include "engine/EngineBlockList.h"

namespace ZkTorvane {

namespace {

// Without the limit, a value of 2^63 or more would turn negative in the cast; 2^63 becomes 2^63 -
// 1.
int64_t ClampToSigned(uint64_t value) {
    return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

bool ReadResourceCounters(const ChannelRefreshInput& input,
                          std::array<uint32_t, kResourceCounterCount>* pCounters) {
    std::array<uint32_t, kResourceCounterCount>& c = *pCounters;
    if (input.record) {
        for (uint32_t i = 0; i < kResourceCounterCount; ++i) {
            // Statistic ids start at 1, array slots at 0. One invalid field fails the whole read,
            // with no second try at the engine.
            if (input.record->GetResourceStatistic(i + 1, &c[i]) != kRecordFieldValid) return false;
        }
        return true;
    }
    return CallEngine<&EngineFunctionTable::get_task_res_stat_data>(
               input.engineTaskId, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6]) == 0;
}

// The downloaded blocks: the record's list when it has one, else the engine's
// (given back when blocks goes).
std::vector<TaskByteRange> ReadEngineBlocks(const ChannelRefreshInput& input,
                                            CEngineBlockList* blocks) {
    std::span<const te_channel_entry> entries;
    uint32_t count = 0;
    const te_channel_entry* first = nullptr;
    if (input.record && input.record->GetChannelEntryCount(&count) == kRecordFieldValid &&
        input.record->GetChannelEntries(&first) == kRecordFieldValid) {
        // A valid answer with a null list means no blocks and does not fall back to the engine.
        if (first) entries = {first, count};
    } else if (blocks->Query(input.engineTaskId) == 0) {
        entries = blocks->Blocks();
    }
    std::vector<TaskByteRange> ranges;
    ranges.reserve(entries.size());
    for (const te_channel_entry& block : entries) ranges.push_back({block.begin, block.end});
    return ranges;
}

}  // namespace

HRESULT RefreshChannelFigures(const ChannelRefreshInput& input, CTaskChannelAccounting* accounting,
                              CTaskChannelInfo* info, ChannelRefreshResult* pResult) {
    const bool completion = input.reason == kChannelRefreshCompletion;
    if (!completion) {
        std::array<uint32_t, kResourceCounterCount> counters{};
        // Leaves before the accounting or info is touched.
        if (!ReadResourceCounters(input, &counters)) return E_FAIL;
        pResult->mask |= info->SetResourceCounters(counters);
    }
    uint32_t cdnFirst = 0, cdnSecond = 0;
    if (input.record && input.record->GetChannelFlags(&cdnFirst, &cdnSecond) == kRecordFieldValid) {
        pResult->cdnSaveModeRead = true;
        pResult->cdnSaveMode[0] = cdnFirst == 1 ? 1 : 0;
        pResult->cdnSaveMode[1] = cdnSecond;
    }

    std::array<uint64_t, kChannelCount> capacities{};
    uint64_t total = 0;
    uint32_t engineTick = 0;
    // Slot 1 is not handed to the engine, so its capacity stays 0. A failure in r is not acted on
    // until the figures are stored.
    const int32_t r = CallEngine<&EngineFunctionTable::get_task_channel_data_ex>(
        input.engineTaskId, &capacities[0], &capacities[3], &capacities[4], &capacities[2], &total,
        &engineTick);
    for (uint32_t i = 0; i < kChannelCount; ++i)
        accounting->Channels()[i].capacity = ClampToSigned(capacities[i]);
    accounting->SetTotal(ClampToSigned(total));
    if (completion)
        accounting->CreditCompletionRemainder(input.merge.resourceSize, input.restToOrigin);
    // Tested after the completion credit; with a zero total nothing is reconciled or merged.
    if (accounting->Total() == 0) return S_FALSE;
    const bool changed = accounting->ReconcileEngineFigures(input.isP2sp);
    if (r != 0 || !changed) return S_OK;

    CEngineBlockList engineBlocks;
    const std::vector<TaskByteRange> ranges = ReadEngineBlocks(input, &engineBlocks);
    // Also ends a completion refresh, even though that would merge completeRanges rather than
    // these ranges.
    if (ranges.empty()) return S_OK;
    const std::span<const TaskByteRange> merged =
        completion ? input.completeRanges : std::span<const TaskByteRange>(ranges);
    const int answer =
        accounting->Merge(merged, completion, engineTick, input.merge, info, &pResult->mask);
    if (completion) info->ResetSpeedSamplers(engineTick);
    // A completion counts as merged whatever the answer; otherwise the answer must be 1.
    pResult->merged = completion || answer == 1;
    return S_OK;
}

}  // namespace ZkTorvane
