// What the refresh benchmarks' bare side shares: the engine calls a refresh
// pass makes beside its record query, made alone. Header-only; for benchmarks
// that link the engine binding.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/DownloadInterface.h"

namespace zk::bench {

// The engine's channel figures of engineTask, the call every refresh pass of an
// active task makes beside its record query; answers the engine's result.
inline int32_t QueryChannelFigures(int32_t engineTask) {
    uint64_t capacities[5] = {};
    uint64_t total = 0;
    uint32_t tick = 0;
    const int32_t answer = ZkTorvane::CDownloadInterface::Functions().get_task_channel_data_ex(
        engineTask, &capacities[0], &capacities[3], &capacities[4], &capacities[2], &total, &tick);
    benchmark::DoNotOptimize(total);
    return answer;
}

}  // namespace zk::bench
