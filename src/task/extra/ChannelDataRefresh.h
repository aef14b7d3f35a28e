// The engine-facing part of the extra's channel refresh: reads an engine
// task's resource counters and channel figures into the channel accounting and
// merges its downloaded blocks into the channel information. The extra decides
// when it runs and what it stores afterwards. Interface thread.
#pragma once

#include <cstdint>
#include <span>

#include "task/extra/TaskChannelAccounting.h"

namespace ZkTorvane {

class CTaskResultInfoProcesser;

// RefreshChannelData reasons with a meaning here.
constexpr uint32_t kChannelRefreshOnDemand = 0;
constexpr uint32_t kChannelRefreshNewRun = 10;
constexpr uint32_t kChannelRefreshCompletion = 11;

struct ChannelRefreshInput {
    int32_t engineTaskId = -12;
    uint32_t reason = kChannelRefreshOnDemand;
    bool isP2sp = false;
    // Completion: the unexplained rest goes to the origin channel (the P2SP
    // resource usage strategy 1) instead of the P2P one.
    bool restToOrigin = false;
    CTaskChannelAccounting::MergeContext merge;
    // Completion: the task's complete ranges, merged in place of the engine's list.
    std::span<const TaskByteRange> completeRanges;
    // The family's engine query record of this refresh, or null: when given, the
    // resource counters (all seven must be in it), the CDN save mode and the
    // downloaded blocks come from it instead of the engine's calls.
    CTaskResultInfoProcesser* record = nullptr;
};

struct ChannelRefreshResult {
    uint32_t mask = 0;
    // A merge ran and answered 1 (or it was a full one): the family refreshes
    // its per-file channels.
    bool merged = false;
    // The record's CDN save mode {mode on, value}, when it held one.
    bool cdnSaveModeRead = false;
    uint32_t cdnSaveMode[2] = {0, 0};
};

// Reads the figures and merges at the engine's tick (the resource counters are
// skipped on completion; a completion restarts the channel samplers after it). S_OK after a
// refresh; S_FALSE when the engine reports nothing downloaded; E_FAIL when the resource counters
// cannot be read. The engine's block list is given back on every path. Interface thread.
[[nodiscard]] HRESULT RefreshChannelFigures(const ChannelRefreshInput& input,
                                            CTaskChannelAccounting* accounting,
                                            CTaskChannelInfo* info, ChannelRefreshResult* pResult);

}  // namespace ZkTorvane
