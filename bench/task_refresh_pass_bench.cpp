// The task manager's refresh pass: 1,000 started P2SP tasks in use, refreshed
// by CTaskMgr::RefreshTasks (both start queues over view doubles listing them
// all, no limit; the kernel's category statistics not counted: the owner's
// refresh of them does nothing), against a bare loop calling the same tasks'
// RefreshTaskDetailStatus, in one run; "ratio" = pass time / bare time, the
// median over the iterations. The fake tick moves a second before each pass,
// so that each one runs, and the engine's tick is pinned to it, so that its
// data reads as fresh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "BenchFixtures.h"
#include "StartedP2spTask.h"
#include "engine/DownloadInterface.h"
#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "kernel/taskmgr/TaskMgrTestSupport.h"
#include "platform/Clock.h"
#include "platform/Module.h"
#include "platform/com/Com.h"
#include "task/basic/TaskBasic.h"
#include "transfer_engine_control.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kTasks = 1000;

class COuter : public os::IUnknown {
public:
    using Interfaces = os::InterfaceMap<os::IUnknown>;

protected:
    ~COuter() = default;
};

// Both queues' views list every task.
class CViews final : public IKernelCategoryMgr, public IStartQueueView {
public:
    bool IsInitialized() override { return false; }
    int DispatchTaskChange(CTaskBasic*, uint32_t) override { return 0; }
    void OnTaskUserReadChanged(CTaskBasic*) override {}
    IStartQueueView* GetStartQueueView(uint32_t) override { return this; }
    void RefreshActiveViews() override {}
    void PlaceLoadedTask(CTaskBasic*, int32_t) override {}
    void OnTasksLoadedInitially() override {}
    void RemoveTaskFromViews(CTaskBasic*) override {}
    void ApplyUserIdentity(const std::u16string&, const std::vector<uint8_t>&) override {}
    ICategoryIdCounterOwner* GetIdCounterOwner() override { return nullptr; }
    IBatchJournalEventTarget* GetJournalTarget() override { return nullptr; }
    HRESULT Initialize() override { return S_OK; }
    void Uninitialize() override {}

    uint32_t GetTaskCount() override { return static_cast<uint32_t>(tasks.size()); }
    CTaskBasic* GetTaskAt(uint32_t position) override { return tasks[position]; }
    HRESULT MoveTaskPositions(const uint32_t*, uint32_t, uint32_t, uint32_t) override {
        std::abort();
    }
    uint32_t GetActiveTaskCount() override { return GetTaskCount(); }

    std::vector<CTaskBasic*> tasks;
};

void BM_RefreshPassOverThousandActiveTasks(benchmark::State& state) {
    if (!CDownloadInterface::Load()) std::abort();
    const te_proxy_record config{};
    (void)CDownloadInterface::Functions().init_u(&config);
    auto pinEngineTick = reinterpret_cast<decltype(&te_ctl_set_engine_tick)>(
        os::GetProcAddress(CDownloadInterface::GetModule(), "te_ctl_set_engine_tick"));
    if (!pinEngineTick) std::abort();
    os::InstallFakeTick(1000000);
    TempDir dir("zk_task_refresh_pass_bench_");
    const std::u16string folder = dir.File("");
    auto outer = os::ComObject<COuter>::Create();
    CViews views;
    ZkTorvane::testing::CFakeTaskMgrOwner owner;
    owner.categories = &views;
    {
        os::ContainedObject<CTaskMgr> manager(outer.Get(), &owner);
        std::vector<os::ComPtr<CP2spTask>> tasks;
        for (int i = 0; i < kTasks; ++i) {
            os::ComPtr<CP2spTask> task = StartedP2spTask(manager, folder, i);
            views.tasks.push_back(task->GetTaskBasic());
            tasks.push_back(std::move(task));
        }
        if (manager.GetKeeper().CopyTasksInUse().size() != kTasks) std::abort();
        // A pass must query every task, or it measures nothing.
        auto callCount = reinterpret_cast<decltype(&te_ctl_call_count)>(
            os::GetProcAddress(CDownloadInterface::GetModule(), "te_ctl_call_count"));
        const uint32_t before = callCount("query_p2sp_task_info_set_u");
        os::AdvanceFakeTick(1000);
        pinEngineTick(os::TickCount());
        manager.RefreshTasks(0);
        if (callCount("query_p2sp_task_info_set_u") - before != kTasks) std::abort();
        CompareKernelToBare(
            state, "task", kTasks,
            [&] {
                os::AdvanceFakeTick(1000);
                pinEngineTick(os::TickCount());
                const auto start = Clock::now();
                manager.RefreshTasks(0);
                return Seconds(Clock::now() - start);
            },
            [&] {
                const auto start = Clock::now();
                for (auto& task : tasks) {
                    uint32_t tick = 0;
                    benchmark::DoNotOptimize(task->RefreshTaskDetailStatus(0, &tick));
                }
                return Seconds(Clock::now() - start);
            });
        for (auto& task : tasks) task->DestroyEngineTask();
    }
    os::RemoveFakeTick();
}
BENCHMARK(BM_RefreshPassOverThousandActiveTasks)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
