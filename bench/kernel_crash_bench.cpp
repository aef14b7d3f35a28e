// The kernel's crash test as a tool: 100 rounds of a kernel committing P2SP
// tasks in bursts, killed with SIGKILL 20 to 200 ms after its first report, each
// followed by the check of what the next start would find (integrity_check, a
// fresh kernel's start-up and start-up list, every reported task found). Rounds
// run on one folder, so each starts from what the kills before it left.
// Reports the rounds that failed ("failures", which must be 0) and the tasks
// checked. The only benchmark of its program: the writers are forked from a
// process that has run no kernel.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

#include "BenchFixtures.h"
#include "category/CategoryMgr.h"
#include "kernel/torvane/KernelCrashScenario.h"

using namespace ZkTorvane;

namespace {

void BM_KilledKernel(benchmark::State& state) {
    zk::bench::TempDir dir("zk_kernel_crash_");
    testing::CKernelCrashScenario scenario(dir.File(""), &CCategoryMgr::Create);
    std::random_device seed;
    std::mt19937 random(seed());
    int failures = 0;
    for (auto _ : state) {
        const std::string problem = scenario.RunRound(20 + static_cast<uint32_t>(random() % 181));
        if (!problem.empty()) {
            ++failures;
            std::fprintf(stderr, "round %lld: %s\n", static_cast<long long>(state.iterations()),
                         problem.c_str());
        }
    }
    state.counters["failures"] = failures;
    state.counters["tasks_checked"] = static_cast<double>(scenario.GetReportedCount());
    if (failures) state.SkipWithError("a killed kernel left a folder the next start cannot trust");
}

}  // namespace

BENCHMARK(BM_KilledKernel)->Iterations(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
