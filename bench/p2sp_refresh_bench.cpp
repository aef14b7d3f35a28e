// The P2SP refresh pass's cost: 1,000 started P2SP tasks (the set query, their
// files downloading) each refreshed once through CP2spTask::RefreshTaskDetailStatus,
// against the engine calls of the same pass alone (query_p2sp_task_info_set_u,
// the channel figures, the release) for the same 1,000 tasks, in one run;
// "ratio" = refresh time / bare time, the median over the iterations. Hash jobs
// and id requests stay at most one per task (none here: the engine gives no ids).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchFixtures.h"
#include "RefreshPassCalls.h"
#include "engine/DownloadInterface.h"
#include "family/p2sp/P2spTask.h"
#include "platform/com/Com.h"
#include "task/basic/TaskBasic.h"
#include "testing/QuietTaskManager.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kTasks = 1000;

// The task manager as far as a refresh reaches it: the quiet one (no column
// writer, the started tasks write nothing; no executor) with the category
// manager and the P2SP face, events counted.
class Manager final : public CQuietTaskManager,
                      public ITaskCategoryManager,
                      public IP2spTaskServices {
public:
    ITaskCategoryManager* GetCategoryMgr() override { return this; }
    void FireTaskBasicStatusChanged(CTaskBasic*, uint32_t) override { ++events; }
    void FireTaskNameChanged(ITask*) override { ++events; }
    bool IsInitialized() override { return true; }
    int DispatchTaskChange(CTaskBasic*, uint32_t) override { return ++events, 1; }
    void OnTaskUserReadChanged(CTaskBasic*) override {}

    ITaskManagerServices* GetTaskServices() override { return this; }
    CCommandProcessor* GetCommandExecutor() override { return nullptr; }
    CConfigurationStore* GetConfigurationStore() override { return nullptr; }
    IP2spTaskUpdateSink* GetP2spUpdateSink() override { return nullptr; }
    void FireUrlChanged(IP2spTask*) override {}
    void FireP2spExtraPropertyChanged(IP2spTask*, uint32_t) override {}
    void FireTaskStatusDetailChanged(ITaskStatusDetail*, uint32_t) override { ++events; }
    void FireP2spStatusDetailChanged(IP2spTaskStatusDetail*, uint32_t) override { ++events; }

    uint64_t events = 0;
};

struct Tasks {
    explicit Tasks(Manager* manager) : dir("zk_p2sp_refresh_bench_") {
        const std::u16string folder = dir.File("");
        for (int i = 0; i < kTasks; ++i) {
            const std::u16string name = u"file" + os::FromUtf8(std::to_string(i)) + u".bin";
            const std::u16string url = u"http://host/" + name;
            os::ComPtr<ITask> made;
            if (CreateNewP2spTask(
                    manager, {.url = url.c_str(), .folder = folder.c_str(), .name = name.c_str()},
                    made.Put()) != S_OK)
                std::abort();
            os::ComPtr<CP2spTask> task(os::ImplementationOf<CP2spTask>(made.Get()));
            int32_t adopt = NoEngineTask;
            if (FAILED(task->StartTask(&adopt))) std::abort();
            task->GetTaskBasic()->SetStatus(TS_Started);
            engineTasks.push_back(task->GetEngineTask());
            tasks.push_back(std::move(task));
        }
    }
    ~Tasks() {
        for (auto& task : tasks) {
            task->DestroyEngineTask();
            task->SetExtra(nullptr);
            task->GetTaskBasic()->SetTaskObject(nullptr);
        }
    }
    TempDir dir;
    std::vector<os::ComPtr<CP2spTask>> tasks;
    std::vector<int32_t> engineTasks;
};

void BM_RefreshThousandActiveTasks(benchmark::State& state) {
    if (!CDownloadInterface::Load()) std::abort();
    const te_proxy_record config{};
    (void)CDownloadInterface::Functions().init_u(&config);
    Manager manager;
    Tasks tasks(&manager);
    uint64_t received = 0;
    CompareKernelToBare(
        state, "task", kTasks,
        [&] {
            const auto start = Clock::now();
            for (auto& task : tasks.tasks) {
                uint32_t tick = 0;
                if (task->RefreshTaskDetailStatus(0, &tick) != 1) std::abort();
            }
            return Seconds(Clock::now() - start);
        },
        [&] {
            const auto start = Clock::now();
            const te_query_options options{12, 0xFFFFFFFF, 0xFFFFFFFF};
            for (int32_t engineTask : tasks.engineTasks) {
                te_p2sp_task_info* record = nullptr;
                if (CallEngine<&EngineFunctionTable::query_p2sp_task_info_set_u>(
                        engineTask, &options, &record) != 0 ||
                    !record)
                    std::abort();
                received += record->received;
                (void)QueryChannelFigures(engineTask);
                (void)CallEngine<&EngineFunctionTable::release_p2sp_task_result_info_set_u>(record);
            }
            return Seconds(Clock::now() - start);
        });
    benchmark::DoNotOptimize(received);
    benchmark::DoNotOptimize(manager.events);
}
BENCHMARK(BM_RefreshThousandActiveTasks)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
