// The refresh pass of 1,000 started P2SP tasks through the kernel's own
// timers: each tick moves the fake clock a second and delivers the kernel
// timer's WM_TIMER (the engine's global status, then the speed arbiters) and
// the task manager timer's (the refresh pass over every task in use, the
// started-task scheduler, the group statistics), through the kernel's window
// procedure; against the engine queries of the same work alone: the global
// status query and, for each task, its set query, its channel figures and the
// record's release. Reports "ratio" = kernel time / bare time, the median of
// the per-iteration ratios, each side the thread's processor time (the engine
// stand-in answers on this thread), the sides taking turns tick by tick.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "RefreshPassCalls.h"
#include "StartedP2spTask.h"
#include "engine/DownloadInterface.h"
#include "family/p2sp/P2spTask.h"
#include "kernel/events/KernelTestSupport.h"
#include "kernel/torvane/Torvane.h"
#include "platform/text/Text.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kTasks = 1000;
constexpr int kTicksPerIteration = 20;
constexpr uint32_t kTickMs = 1000;

// The engine queries of one tick, made alone.
void BareTick(const std::vector<int32_t>& engineTasks) {
    const te_query_options options{sizeof(te_query_options), 0xFFFFFFFF, 0xFFFFFFFF};
    te_global_info* global = nullptr;
    if (CallEngine<&EngineFunctionTable::query_global_info_set>(&options, &global) != 0 || !global)
        std::abort();
    benchmark::DoNotOptimize(global->download_bytes);
    (void)CallEngine<&EngineFunctionTable::release_global_result_info_set>(global);
    const te_query_options taskOptions{12, 0xFFFFFFFF, 0xFFFFFFFF};
    for (int32_t engineTask : engineTasks) {
        te_p2sp_task_info* record = nullptr;
        if (CallEngine<&EngineFunctionTable::query_p2sp_task_info_set_u>(engineTask, &taskOptions,
                                                                         &record) != 0 ||
            !record)
            std::abort();
        benchmark::DoNotOptimize(record->received);
        (void)QueryChannelFigures(engineTask);
        (void)CallEngine<&EngineFunctionTable::release_p2sp_task_result_info_set_u>(record);
    }
}

void BM_KernelTimersOverThousandStartedTasks(benchmark::State& state) {
    zk::testing::FakeClock clock(1000);
    zk::testing::EngineControl engine;
    if (!engine.Load() || engine.te_ctl_reset() != 1) std::abort();
    TempDir folder("zk_kernel_tick_bench_");
    std::vector<std::string> categoryLog;
    os::ComPtr<CTorvane> kernel = os::ComObject<CTorvane>::Create(
        [&categoryLog](os::IUnknown* outer, ITorvaneCategoryOwner*) {
            return std::make_unique<testing::CFakeCategoryMgr>(outer, &categoryLog, S_OK);
        });
    const std::u16string path = folder.File("");
    if (kernel->InitializeInitially(path.c_str()) != S_OK) std::abort();
    if (kernel->InitializeAsync(0, nullptr, 0) != S_OK) std::abort();
    if (!os::PumpMessages([&] { return kernel->IsAsyncInitialized(); }, 10000)) std::abort();

    CTaskMgr* manager = kernel->GetTaskMgrObject();
    std::vector<os::ComPtr<CP2spTask>> tasks;
    std::vector<int32_t> engineTasks;
    for (int i = 0; i < kTasks; ++i) {
        os::ComPtr<CP2spTask> task = StartedP2spTask(*manager, path, i);
        engineTasks.push_back(task->GetEngineTask());
        tasks.push_back(std::move(task));
    }
    if (manager->GetKeeper().CopyTasksInUse().size() != kTasks || !manager->GetTimer().IsRunning())
        std::abort();

    os::LRESULT result = 0;
    const auto kernelTick = [&] {
        clock.Advance(kTickMs);
        engine.te_ctl_set_engine_tick(clock.Now());
        (void)kernel->ProcessWindowMessage(nullptr, os::WM_TIMER, kernel->GetTimerId(), 0, &result,
                                           0);
        (void)kernel->ProcessWindowMessage(nullptr, os::WM_TIMER, manager->GetTimer().GetId(), 0,
                                           &result, 0);
    };
    const uint32_t globalBefore = engine.te_ctl_call_count("query_global_info_set");
    const uint32_t tasksBefore = engine.te_ctl_call_count("query_p2sp_task_info_set_u");
    uint64_t kernelTicks = 0;
    MedianRatio ratio;
    for (auto _ : state) {
        double kernelSeconds = 0;
        double bareSeconds = 0;
        for (int i = 0; i < kTicksPerIteration; ++i) {
            if (i % 2 == 0) {
                kernelSeconds += ThreadSecondsOf(kernelTick);
                bareSeconds += ThreadSecondsOf([&] { BareTick(engineTasks); });
            } else {
                bareSeconds += ThreadSecondsOf([&] { BareTick(engineTasks); });
                kernelSeconds += ThreadSecondsOf(kernelTick);
            }
        }
        kernelTicks += kTicksPerIteration;
        ratio.Add(state, kernelSeconds, bareSeconds);
    }
    if (ratio.Count() != 0) ratio.Report(state, "tick", kTicksPerIteration);
    // Both sides made the same queries: every kernel tick polled the engine and
    // refreshed every task (the bare side's own queries are counted too).
    const uint64_t bareTicks = kernelTicks;
    if (engine.te_ctl_call_count("query_global_info_set") - globalBefore !=
            kernelTicks + bareTicks ||
        engine.te_ctl_call_count("query_p2sp_task_info_set_u") - tasksBefore !=
            (kernelTicks + bareTicks) * kTasks)
        state.SkipWithError("the kernel's ticks did not make the bare side's queries");
    state.counters["tasks"] = kTasks;

    for (const os::ComPtr<CP2spTask>& task : tasks) task->DestroyEngineTask();
    tasks.clear();
    (void)kernel->Uninitialize();
}

}  // namespace

BENCHMARK(BM_KernelTimersOverThousandStartedTasks)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
