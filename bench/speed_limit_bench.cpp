// The application speed-limit arbiter's decision (ComputeEffectiveLimit) with
// 1,000 timed entries in each of its eight kinds, none expired, against a bare
// loop over the same entries in plain arrays: the same expiry check of every
// entry, then the minimum of the winning kind's limits. Reports "ratio" =
// arbiter time / bare time, the median of the per-iteration ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <vector>

#include "BenchFixtures.h"
#include "kernel/speed/ApplicationSpeedLimit.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

// Fills the arbiter and a set of plain arrays with the same random limits, then times a batch of
// computations on each side in turn within every iteration, so both meet similar machine load. The
// bare loop sets the floor that the arbiter is measured against. After the timing, both answers
// are compared and a mismatch aborts the run, so no ratio is reported for differing results.
constexpr int kEntriesPerKind = 1000;
constexpr int kComputesPerIteration = 200;

struct BareEntry {
    uint32_t download;
    uint32_t upload;
    uint64_t expiry;
};

struct BareLimit {
    uint32_t kind;
    uint32_t download;
    uint32_t upload;
    uint64_t expiry;
};

BareLimit BareCompute(const std::array<std::vector<BareEntry>, 8>& lists, uint64_t now) {
    // Expired entries are only counted, not skipped below, so the minimum is right only while
    // nothing has expired.
    size_t expired = 0;
    for (const std::vector<BareEntry>& list : lists)
        for (const BareEntry& e : list) expired += e.expiry <= now;
    // Without this the unused count, and with it the whole expiry pass, could be optimised away.
    benchmark::DoNotOptimize(expired);
    BareLimit limit{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, UINT64_MAX};
    for (const uint32_t kind : CApplicationSpeedLimit::kPriorityOrder) {
        if (lists[kind].empty()) continue;
        limit.kind = kind;
        for (const BareEntry& e : lists[kind]) {
            if (e.download < limit.download) {
                limit.download = e.download;
                // The expiry is the earliest among entries that lowered a limit, even if later
                // undercut: (500, 900, expiry 10) then (300, 950, expiry 20) gives 300, 900 and
                // 10.
                limit.expiry = std::min(limit.expiry, e.expiry);
            }
            if (e.upload < limit.upload) {
                limit.upload = e.upload;
                limit.expiry = std::min(limit.expiry, e.expiry);
            }
        }
        // The first non-empty kind in priority order decides alone; lower kinds do not contribute.
        break;
    }
    return limit;
}

void BM_ComputeEffectiveLimit(benchmark::State& state) {
    CApplicationSpeedLimit limits;
    std::array<std::vector<BareEntry>, 8> bare;
    // The fixed seed gives every run the same limits, from 1000 to 100999.
    std::mt19937 random(7);
    const uint64_t expiry = os::TickCount64() + 3600 * 1000;
    for (uint32_t kind = 0; kind < CApplicationSpeedLimit::kKindCount; ++kind) {
        for (int i = 0; i < kEntriesPerKind; ++i) {
            const uint32_t download = 1000 + random() % 100000;
            const uint32_t upload = 1000 + random() % 100000;
            if (limits.Set(kind, download, upload, 0, 3600 * 1000, nullptr) != S_OK) std::abort();
            bare[kind].push_back({download, upload, expiry});
        }
    }
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kComputesPerIteration; ++i) {
            const CApplicationSpeedLimit::Limit limit = limits.ComputeEffectiveLimit();
            benchmark::DoNotOptimize(limit);
        }
        const double kernel = Seconds(Clock::now() - start);
        start = Clock::now();
        for (int i = 0; i < kComputesPerIteration; ++i) {
            const BareLimit limit = BareCompute(bare, os::TickCount64());
            benchmark::DoNotOptimize(limit);
        }
        const double bareSeconds = Seconds(Clock::now() - start);
        state.SetIterationTime(kernel);
        // Counters are overwritten each iteration, so the last one's stay; 0.002 s for 200
        // computes gives 10 us.
        state.counters["kernel_us_per_compute"] = kernel * 1e6 / kComputesPerIteration;
        state.counters["bare_us_per_compute"] = bareSeconds * 1e6 / kComputesPerIteration;
        ratios.push_back(kernel / bareSeconds);
    }
    // Both sides must agree on the answer.
    const CApplicationSpeedLimit::Limit kernelLimit = limits.ComputeEffectiveLimit();
    const BareLimit bareLimit = BareCompute(bare, os::TickCount64());
    // Expiry is left out, as the bare side's was taken from its own clock reading before the
    // entries were set.
    if (kernelLimit.kind != bareLimit.kind || kernelLimit.download != bareLimit.download ||
        kernelLimit.upload != bareLimit.upload || limits.EntryCount(7) != size_t(kEntriesPerKind))
        std::abort();
    state.counters["ratio"] = Median(ratios);
}

}  // namespace

BENCHMARK(BM_ComputeEffectiveLimit)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

BENCHMARK_MAIN();
