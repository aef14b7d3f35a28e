// The extra's block merge (CTaskChannelAccounting::Merge) of an engine list of
// N blocks into N kept blocks, against std::set_union of the same two sorted
// lists, for N = 10, 1,000 and 100,000 in one run. Every engine block grows its
// kept block by a few bytes, so each one makes a new block that is attributed.
// Reports "ratio" = merge time / set_union time, which must not grow with N.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "BenchFixtures.h"
#include "task/channel/TaskChannelInfo.h"
#include "task/extra/TaskChannelAccounting.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

class CBenchChannelInfo : public CTaskChannelInfo {
public:
    CBenchChannelInfo() : CTaskChannelInfo(nullptr) {}
    void RefreshChannelDetail(CTaskChannelDetail*) override {}
};

struct Lists {
    std::vector<ChannelBlock> kept;
    std::vector<TaskByteRange> engine;
};

Lists MakeLists(uint64_t n) {
    Lists lists;
    for (uint64_t i = 0; i < n; ++i) {
        lists.kept.push_back({20 * i, 20 * i + 10, 0});
        lists.engine.push_back({20 * i, 20 * i + 15});
    }
    return lists;
}

double SetUnion(const Lists& lists) {
    std::vector<TaskByteRange> kept;
    kept.reserve(lists.kept.size());
    for (const ChannelBlock& b : lists.kept) kept.push_back({b.begin, b.end});
    const auto start = Clock::now();
    std::vector<TaskByteRange> out;  // the result's memory counts, as it does for the merge
    out.reserve(kept.size() + lists.engine.size());
    std::set_union(lists.engine.begin(), lists.engine.end(), kept.begin(), kept.end(),
                   std::back_inserter(out), [](const TaskByteRange& a, const TaskByteRange& b) {
                       return a.begin < b.begin || (a.begin == b.begin && a.end < b.end);
                   });
    const double s = Seconds(Clock::now() - start);
    benchmark::DoNotOptimize(out.data());
    return s;
}

double Merge(const Lists& lists) {
    os::ComPtr<CBenchChannelInfo> info = os::ComObject<CBenchChannelInfo>::Create();
    info->SetBlocks(lists.kept);
    CTaskChannelAccounting accounting;
    for (TaskChannel& channel : accounting.Channels()) channel.active = 0;
    accounting.Channels()[0].assigned = accounting.Channels()[0].capacity =
        static_cast<int64_t>(10 * lists.kept.size());
    accounting.Channels()[1].active = 1;
    accounting.SetTotal(1);
    uint32_t mask = 0;
    const auto start = Clock::now();
    if (accounting.Merge(lists.engine, false, 1000, {}, info.Get(), &mask) != 1) std::abort();
    const double s = Seconds(Clock::now() - start);
    if (info->Blocks().size() != 2 * lists.kept.size()) std::abort();
    return s;
}

void BM_ChannelMerge(benchmark::State& state) {
    const Lists lists = MakeLists(static_cast<uint64_t>(state.range(0)));
    double merge = 0;
    double bare = 0;
    for (auto _ : state) {
        const double s = Merge(lists);
        bare += SetUnion(lists);
        state.SetIterationTime(s);
        merge += s;
    }
    const double iterations = double(state.iterations());
    state.counters["merge_us"] = merge * 1e6 / iterations;
    state.counters["set_union_us"] = bare * 1e6 / iterations;
    state.counters["ratio"] = merge / bare;
    state.SetItemsProcessed(state.range(0) * state.iterations());
}

}  // namespace

BENCHMARK(BM_ChannelMerge)
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);

BENCHMARK_MAIN();
