// One kernel tick with 1,000 P2SP tasks in use (started, each with an engine task,
// an extra and byte counts, a quarter of them background): the kernel timer's
// poll of the engine's global status with the task sum, then the seven-group
// statistics of the refresh pass, through the kernel's window and its internal
// face, against a bare loop over the same counters in a plain array (the same
// task sum and group sums). Reports "ratio" = kernel time / bare time, the median
// of the per-iteration ratios, on the fake tick.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchFixtures.h"
#include "engine/DownloadInterface.h"
#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskLoadFamily.h"
#include "family/p2sp/P2spTaskStatusDetail.h"
#include "kernel/KernelTestSupport.h"
#include "kernel/Torvane.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/QuietTaskManager.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kTasks = 1000;
constexpr int kTicksPerIteration = 100;
// An engine task id the engine never handed out: the tasks only need to have one.
constexpr int32_t kEngineTaskId = 0x7FFF0000;

// The counters of one task as the bare loop reads them.
struct BareTask {
    uint32_t download;
    uint32_t upload;
    uint64_t received;
    uint64_t sent;
    bool background;
};

struct BareFlow {
    uint32_t download = 0;
    uint32_t upload = 0;
    uint64_t received = 0;
    uint64_t sent = 0;
};

// The task sum and the group sums of the ordinary and background started tasks
// (groups 0, 1 or 2, and 6: no pre-download, temporary or category user here).
uint64_t BareTick(const std::vector<BareTask>& tasks, std::array<BareFlow, 7>* pGroups) {
    uint64_t taskSum = 0;
    for (const BareTask& t : tasks) taskSum += t.received;
    std::array<BareFlow, 7> groups{};
    for (const BareTask& t : tasks) {
        for (const int g : {0, t.background ? 2 : 1, 6}) {
            groups[g].download += t.download;
            groups[g].upload += t.upload;
            groups[g].received += t.received;
            groups[g].sent += t.sent;
        }
    }
    *pGroups = groups;
    return taskSum;
}

void BM_KernelTickWithTasksInUse(benchmark::State& state) {
    zk::testing::FakeClock clock(1000);
    zk::testing::EngineControl engine;
    if (!engine.Load() || engine.te_ctl_reset() != 1) std::abort();
    TempDir folder("zk_kernel_tick_bench_");
    // Before the kernel: its list of tasks in use releases the basics last.
    CQuietTaskManager manager;
    CP2spTaskLoadFamily family{nullptr};
    std::vector<std::string> categoryLog;
    os::ComPtr<CTorvane> kernel = os::ComObject<CTorvane>::Create(
        [&categoryLog](os::IUnknown* outer, ITorvaneCategoryOwner*) {
            return std::make_unique<testing::CFakeCategoryMgr>(outer, &categoryLog, S_OK);
        });
    const std::u16string path = folder.File("");
    if (kernel->InitializeInitially(path.c_str()) != S_OK) std::abort();
    if (kernel->InitializeAsync(0, nullptr, 0) != S_OK) std::abort();
    if (!os::PumpMessages([&] { return kernel->IsAsyncInitialized(); }, 10000)) std::abort();

    std::vector<os::ComPtr<CTaskBasic>> basics;
    std::vector<os::ComPtr<ITask>> held;
    std::vector<BareTask> bare;
    for (int i = 0; i < kTasks; ++i) {
        os::ComPtr<CTaskBasic> basic;
        if (CTaskBasic::Create(&manager, &basic) != S_OK) std::abort();
        basic->SetTaskId((int64_t(i) << 26) + 5);
        basic->SetType(1);
        const bool background = i % 4 == 0;
        basic->SetLoadedFlags(false, background, false, false);
        CTaskT* task = nullptr;
        if (family.CreateTaskForBasic(basic.Get(), &task) != S_OK) std::abort();
        held.emplace_back(static_cast<ITask*>(task));  // a task somebody holds is in use
        ILoadedExtra* extra = nullptr;
        if (family.CreateExtraForTask(task, &extra) != S_OK) std::abort();
        os::ComPtr<ITaskStatusDetail> detail;
        if (static_cast<CP2spTask*>(task)->GetStatusDetail(detail.Put()) != S_OK) std::abort();
        auto* counters = static_cast<CP2spTaskStatusDetail*>(detail.Get());
        const BareTask t{uint32_t(1000 + i), uint32_t(100 + i), uint64_t(i) * 4096 + 1,
                         uint64_t(i) * 512 + 1, background};
        (void)counters->SetDownloadSpeed(t.download);
        (void)counters->SetUploadSpeed(t.upload);
        (void)counters->SetReceiveSize(t.received, true);
        (void)counters->SetSendSize(t.sent);
        task->AdoptEngineTask(kEngineTaskId);
        (void)basic->SetStatusBits(TS_Started);
        kernel->GetTaskMgrObject()->GetKeeper().Enter(basic.Get());
        basics.push_back(std::move(basic));
        bare.push_back(t);
    }

    te_global_info record{};
    record.header.length = sizeof record;
    record.header.mask = 7;
    os::LRESULT result = 0;
    uint64_t polls = 0;
    const auto kernelTicks = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < kTicksPerIteration; ++i) {
            clock.Advance(CTorvane::kTimerPeriodMs);
            // The engine's counters move, so that every poll takes them in.
            record.download_bytes += 65536;
            record.upload_bytes += 4096;
            engine.te_ctl_set_global_info(&record);
            engine.te_ctl_set_engine_tick(clock.Now());
            (void)kernel->ProcessWindowMessage(nullptr, os::WM_TIMER, kernel->GetTimerId(), 0,
                                               &result, 0);
            kernel->RefreshCategoryStatistics();
        }
        const double seconds = Seconds(Clock::now() - start);
        polls += kTicksPerIteration;
        return seconds;
    };
    const auto bareTicks = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < kTicksPerIteration; ++i) {
            std::array<BareFlow, 7> groups;
            benchmark::DoNotOptimize(BareTick(bare, &groups));
            benchmark::DoNotOptimize(groups);
        }
        return Seconds(Clock::now() - start);
    };
    CompareKernelToBare(state, "tick", kTicksPerIteration, kernelTicks, bareTicks);

    uint64_t third = 0, upload = 0, download = 0, taskBytes = 0;
    (void)kernel->GetTotalDataFlowRate(&third, &upload, &download, &taskBytes);
    std::array<BareFlow, 7> groups;
    const uint64_t taskSum = BareTick(bare, &groups);
    uint32_t speed = 0;
    (void)kernel->GetGlobalDownloadSpeed(0, &speed);
    // Both sides summed the same counters, and every tick polled.
    if (taskBytes != taskSum || speed != groups[0].download ||
        engine.te_ctl_call_count("query_global_info_set") < polls)
        state.SkipWithError("the kernel's sums differ from the bare ones");
    state.counters["tasks"] = kTasks;

    held.clear();
    for (const os::ComPtr<CTaskBasic>& basic : basics) {
        basic->GetTaskObject()->DestroyEngineTask();
        basic->SetTaskObject(nullptr);
    }
    (void)kernel->Uninitialize();
}

}  // namespace

BENCHMARK(BM_KernelTickWithTasksInUse)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
