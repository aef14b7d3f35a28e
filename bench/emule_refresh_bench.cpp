// A refresh pass over 1,000 active eD2k tasks (each task's RefreshTaskDetailStatus:
// one engine query, the record's length check and views, status, record, status
// detail, samplers and channels) against the engine calls of the same pass
// alone (the record query, the channel figures, the release), measured in the
// same run. Reports "ratio" = refresh time / bare time, the median over the
// iterations. The tasks have a quiet task manager: the channel refresh runs as in
// the kernel, but no event reaches a listener and no column is written.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "RefreshPassCalls.h"
#include "engine/DownloadInterface.h"
#include "family/emule/EmuleTask.h"
#include "family/emule/EmuleTaskExtra.h"
#include "task/basic/TaskBasic.h"
#include "testing/EngineControl.h"
#include "testing/QuietTaskManager.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kTasks = 1000;
const std::u16string kLink = u"ed2k://|file|a.avi|10000|00112233445566778899AABBCCDDEEFF|/";
const std::u16string kFolder = u"/nonexistent-emule-bench/";

const EngineFunctionTable& Engine() { return CDownloadInterface::Functions(); }

struct ActiveTask {
    os::ComPtr<CTaskBasic> basic;
    CEmuleTask* task = nullptr;
    te_task_id engineTask = NoEngineTask;
};

ActiveTask MakeTask(zk::testing::EngineControl& control, ITaskManagerServices* manager, int index) {
    ActiveTask made;
    (void)CTaskBasic::Create(manager, &made.basic);
    (void)CEmuleTask::CreateForBasic(made.basic.Get(), manager, &made.task);
    os::ComPtr<CEmuleTaskExtra> extra;
    (void)CEmuleTaskExtra::CreateForTask(made.task, manager, &extra);
    const std::u16string name = u"f" + os::FromUtf8(std::to_string(index)) + u".avi";
    made.task->Record().link = kLink;
    made.task->UpdateSavePath(kFolder);
    made.task->UpdateName(name);
    made.task->EnsureStatusDetail();
    made.basic->SetStatusBits(TS_Started);
    Engine().create_new_emule_task_u(kLink.data(), uint32_t(kLink.size()), nullptr, 0,
                                     kFolder.data(), uint32_t(kFolder.size()), nullptr, 0,
                                     name.data(), uint32_t(name.size()), &made.engineTask);
    control.te_ctl_set_task_progress(made.engineTask, uint64_t{1} << 40, 0, 0);
    control.te_ctl_set_task_state(made.engineTask, TE_TASK_STATE_DOWNLOADING);
    made.task->AdoptEngineTask(made.engineTask);
    return made;
}

void BM_RefreshActiveEmuleTasks(benchmark::State& state) {
    zk::testing::EngineControl control;
    if (!control.Load() || !control.ResetInitialised()) {
        state.SkipWithError("engine not loaded");
        return;
    }
    control.te_ctl_enable_progress(4096);
    CQuietTaskManager manager;
    std::vector<ActiveTask> tasks;
    for (int i = 0; i < kTasks; ++i) tasks.push_back(MakeTask(control, &manager, i));
    uint32_t tick = 1;
    CompareKernelToBare(
        state, "task", kTasks,
        [&] {
            control.te_ctl_set_engine_tick(tick += 1000);
            const auto start = Clock::now();
            for (ActiveTask& t : tasks) {
                uint32_t out = 0;
                benchmark::DoNotOptimize(t.task->RefreshTaskDetailStatus(0, &out));
            }
            return Seconds(Clock::now() - start);
        },
        [&] {
            static const te_query_options options{12, 0xFFFFFFFF, 0xFFFFFFFF};
            const auto start = Clock::now();
            for (ActiveTask& t : tasks) {
                te_emule_task_info* info = nullptr;
                Engine().query_emule_task_info_set_u(t.engineTask, &options, &info);
                benchmark::DoNotOptimize(info);
                (void)QueryChannelFigures(t.engineTask);
                Engine().release_emule_task_result_info_set_u(info);
            }
            return Seconds(Clock::now() - start);
        });
    for (ActiveTask& t : tasks) {
        t.task->DestroyEngineTask();
        UnlinkEmuleTask(t.basic.Get());
    }
}
BENCHMARK(BM_RefreshActiveEmuleTasks)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
