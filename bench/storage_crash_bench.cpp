// The crash test as a tool: 100 rounds of a task writer killed with SIGKILL at
// an arbitrary moment, each followed by the check of what the next start would
// find (integrity_check, every reported commit whole, no group in part). Rounds
// run on one file, so each starts from what the kills before it left. Reports
// the rounds that failed ("failures", which must be 0) and the commits checked.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "platform/file/File.h"
#include "storage/task/StorageCrashScenario.h"

using namespace ZkTorvane;

namespace {

void BM_KilledWriter(benchmark::State& state) {
    const auto dir = os::CreateTemporaryDirectory(u"zk_storage_crash_");
    if (!dir) {
        state.SkipWithError("cannot create a folder");
        return;
    }
    const std::u16string path = *dir + u"/TaskDb.dat";
    testing::CStorageCrashScenario scenario(path);
    std::random_device seed;
    std::mt19937 random(seed());
    int failures = 0;
    for (auto _ : state) {
        const std::string problem = scenario.RunRound(1 + static_cast<int>(random() % 200));
        if (!problem.empty()) {
            ++failures;
            std::fprintf(stderr, "round %lld: %s\n", static_cast<long long>(state.iterations()),
                         problem.c_str());
        }
    }
    state.counters["failures"] = failures;
    state.counters["commits_checked"] = static_cast<double>(scenario.GetReportedCount());
    os::DeleteFile(path);
    os::DeleteFile(path + u"-journal");
    os::RemoveDirectory(*dir);
    if (failures) state.SkipWithError("a killed writer left a file the next start cannot trust");
}

}  // namespace

BENCHMARK(BM_KilledWriter)->Iterations(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
