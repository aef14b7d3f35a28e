// A script's way through torvane-host: host_tasks.lua creates and commits
// 1,000, 10,000 and 100,000 P2SP tasks on a fresh storage and drops its
// references, then a second host loads the same storage's start-up list. Each
// host runs in a process of its own, started from this program's folder (the
// module folder). Reports per count:
// - "us_per_task": the creations and commits until nothing is queued, per task;
//   "flat" = that figure over the 1,000-task run's (at most 1.3 when each task
//   costs the same however many came before);
// - "created_bytes_per_task" / "loaded_bytes_per_task": resident memory the
//   creating host holds per task after Lua collected what it let go of, and what
//   the loading host holds per task once loaded, both against the host's own
//   figure before; the "heap_" pair the same in heap bytes in use.
// The storage folder is the temporary one: TMPDIR chooses the disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/Module.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;

// One host's printed line.
struct HostRun {
    double seconds = 0;
    double residentBefore = 0, heapBefore = 0, residentAfter = 0, heapAfter = 0;
};

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs the script in a host on storage; false when the host failed or printed
// no figures.
bool RunHost(const fs::path& storage, const char* mode, int count, HostRun* pRun) {
    const fs::path folder = fs::path(os::ToUtf8(os::GetExecutablePath())).parent_path();
    const fs::path output = storage.parent_path() / (std::string(mode) + ".out");
    const std::string command = Quoted(folder / "torvane-host") + " --timeout 1800 --storage " +
                                Quoted(storage) + " " + Quoted(ZK_HOST_TASKS_SCRIPT) + " " + mode +
                                " " + std::to_string(count) + " > " + Quoted(output);
    if (std::system(command.c_str()) != 0) return false;
    std::ifstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        int printed = 0;
        if (!(words >> word >> printed) || word != mode || printed != count) continue;
        return static_cast<bool>(words >> pRun->seconds >> pRun->residentBefore >>
                                 pRun->heapBefore >> pRun->residentAfter >> pRun->heapAfter);
    }
    return false;
}

double g_firstUsPerTask = 0;

void BM_HostCreatesCommitsAndDropsTasks(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path root = fs::temp_directory_path() /
                          ("zk_host_tasks_bench_" + std::to_string(std::random_device{}()));
    const fs::path storage = root / "storage";
    fs::create_directories(storage);
    HostRun created, loaded;
    for (auto _ : state) {
        if (!RunHost(storage, "create", count, &created) ||
            !RunHost(storage, "load", count, &loaded)) {
            state.SkipWithError("a host run failed");
            break;
        }
        state.SetIterationTime(created.seconds);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    if (created.seconds == 0) return;
    const double usPerTask = created.seconds * 1e6 / count;
    if (g_firstUsPerTask == 0) g_firstUsPerTask = usPerTask;
    const auto perTask = [count](double before, double after) { return (after - before) / count; };
    state.counters["us_per_task"] = usPerTask;
    state.counters["flat"] = usPerTask / g_firstUsPerTask;
    state.counters["created_bytes_per_task"] =
        perTask(created.residentBefore, created.residentAfter);
    state.counters["loaded_bytes_per_task"] = perTask(loaded.residentBefore, loaded.residentAfter);
    state.counters["created_heap_per_task"] = perTask(created.heapBefore, created.heapAfter);
    state.counters["loaded_heap_per_task"] = perTask(loaded.heapBefore, loaded.heapAfter);
}
BENCHMARK(BM_HostCreatesCommitsAndDropsTasks)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
