// The status state machine's cost: 10,000 stored tasks (load level 0) move
// Started -> Stopped through CTaskBasic::SetStatus (kUpdateTaskBaseStatus through
// the executor, one status listener, the category manager told), against the
// same 10,000 status-update commands submitted directly, in one run on files of their
// own; "ratio" = state machine time / direct time. Also the heap bytes one
// CTaskBasic takes at load level 0 (goal: under 2 KiB).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "platform/com/Com.h"
#include "platform/text/Text.h"
#include "storage/task/TaskStorageCommand.h"
#include "task/TaskServices.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskUpdateSubmitter.h"
#include "testing/QuietTaskManager.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kTasks = 10000;

// A checked "TaskDb.dat" with kTasks started rows.
TaskDatabase StartedTasks() {
    return TaskDatabase("zk_task_basic_bench_", InOneTransaction(kTasks, [](int i) {
                            return "INSERT INTO TaskBase(TaskId, Status) VALUES(" +
                                   std::to_string(i) + ", 5);";
                        }));
}

// The task manager and category manager as far as SetStatus reaches them: the
// quiet one with its column writer, scheduler timer and one status listener.
class Manager final : public CQuietTaskManager, public ITaskCategoryManager {
public:
    explicit Manager(ITaskUpdateSink* sink) : m_sink(sink) {}
    void StartSchedulerTimer() override { ++timer; }
    void StopSchedulerTimer() override { --timer; }
    void NotifyTaskStatusToCategories(CTaskBasic* basic) override {
        DispatchTaskChange(basic, kTaskChangeStatus);
    }
    ITaskCategoryManager* GetCategoryMgr() override { return this; }
    ITaskUpdateSink* GetUpdateSink() override { return m_sink; }
    void FireTaskBasicStatusChanged(CTaskBasic* basic, uint32_t previous) override {
        listener(basic, previous);
    }
    bool IsInitialized() override { return true; }
    int DispatchTaskChange(CTaskBasic*, uint32_t) override { return ++dispatched, 1; }
    void OnTaskUserReadChanged(CTaskBasic*) override {}

    int timer = 0;
    int dispatched = 0;
    uint64_t heard = 0;
    void listener(CTaskBasic*, uint32_t previous) { heard += previous; }

private:
    ITaskUpdateSink* m_sink;
};

double ThroughStateMachine() {
    TaskDatabase db = StartedTasks();
    CommandHost host(&db.set);
    CTaskUpdateSubmitter submitter(&host.executor());
    Manager manager(&submitter);
    std::vector<os::ComPtr<CTaskBasic>> tasks(kTasks);
    for (int i = 0; i < kTasks; ++i) {
        if (CTaskBasic::Create(&tasks[i]) != S_OK) std::abort();
        tasks[i]->SetTaskId(i);
        tasks[i]->SetStatusBits(TS_Started);
    }
    const auto start = Clock::now();
    for (auto& task : tasks) task->SetStatus(TS_Stopped);
    host.Drain();
    const double seconds = Seconds(Clock::now() - start);
    if (manager.heard != uint64_t{kTasks} * TS_Started || manager.dispatched != kTasks)
        std::abort();
    return seconds;
}

double Direct() {
    TaskDatabase db = StartedTasks();
    CommandHost host(&db.set);
    CChangeStamp stamp;
    const auto start = Clock::now();
    for (int i = 0; i < kTasks; ++i) {
        auto* command = new CTaskUpdateCommand(1);
        (void)command->UpdateTaskBaseStatus(i, TS_Stopped,
                                            static_cast<int64_t>(stamp.Next().GetValue()));
        const HRESULT hr = host.executor().Submit(command);
        if (hr != S_OK && hr != E_PENDING) std::abort();
    }
    host.Drain();
    return Seconds(Clock::now() - start);
}

void BM_SetStatusStartedToStopped(benchmark::State& state) {
    for (auto _ : state) {
        const double machine = ThroughStateMachine();
        const double direct = Direct();
        state.SetIterationTime(machine);
        state.counters["machine_us_per_change"] = machine * 1e6 / kTasks;
        state.counters["direct_us_per_change"] = direct * 1e6 / kTasks;
        state.counters["ratio"] = machine / direct;
    }
}

// A basic at load level 0 is one allocation: it holds no container and no text
// (the task object, category and task manager are pointers).
void BM_TaskBasicHeapBytes(benchmark::State& state) {
    for (auto _ : state) {
        os::ComPtr<CTaskBasic> basic;
        if (CTaskBasic::Create(&basic) != S_OK) std::abort();
        benchmark::DoNotOptimize(basic.Get());
        state.counters["bytes_per_task_basic"] = double(sizeof(os::ComObject<CTaskBasic>));
    }
}

}  // namespace

BENCHMARK(BM_SetStatusStartedToStopped)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaskBasicHeapBytes)->Iterations(1);

BENCHMARK_MAIN();
