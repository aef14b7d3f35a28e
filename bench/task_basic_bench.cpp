// The status state machine's cost: 10,000 stored tasks (load level 0) move
// Started -> Stopped through CTaskBasic::SetStatus (kUpdateTaskBaseStatus through
// the executor, one status listener, the category manager told), against the
// same 10,000 status-update commands submitted directly, in one run on files of
// their own; "ratio" = state machine time / direct time. Also the resident memory of
// an idle task at each load level: the growth of the process's resident set
// over 100,000 tasks made the loader's way (basics only; with their family task
// objects; with task objects and extras), in a fresh process each, reported as
// "bytes_per_task" and "mib_for_100k" (goal: a task object at most 2 KiB).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "engine/DownloadInterface.h"
#include "family/bt/BtTaskLoadFamily.h"
#include "family/emule/EmuleTask.h"
#include "family/emule/EmuleTaskLoadFamily.h"
#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskLoadFamily.h"
#include "platform/ResourceUsage.h"
#include "platform/com/Com.h"
#include "platform/text/Text.h"
#include "storage/task/TaskStorageCommand.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskUpdateSubmitter.h"
#include "task/services/TaskServices.h"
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
        if (CTaskBasic::Create(&manager, &tasks[i]) != S_OK) std::abort();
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

constexpr int kIdleTasks = 100000;
const char* const kFamilies[] = {"p2sp", "bt", "emule"};
const char* const kLevels[] = {"basic", "task object", "task object and extra"};

// The family of type (1 P2SP, 2 BitTorrent, 3 eD2k) as the loader reaches it.
struct LoadFamilies {
    CQuietTaskManager manager;
    CP2spTaskLoadFamily p2sp{nullptr};
    CBtTaskLoadFamily bt{CBtTaskOwner{&manager, nullptr}};
    CEmuleTaskLoadFamily emule{&manager};
    ITaskLoadFamily* Of(int type) {
        ITaskLoadFamily* families[] = {&p2sp, &bt, &emule};
        return families[type - 1];
    }
};

// One stored, idle task of type at level (0 basic, 1 with its task object,
// 2 with its extra too), its texts as a stored row gives them; held in tasks.
void LoadIdleTask(LoadFamilies* families, int type, int level, int index,
                  std::vector<os::ComPtr<CTaskBasic>>* tasks) {
    os::ComPtr<CTaskBasic> basic;
    if (CTaskBasic::Create(&families->manager, &basic) != S_OK) std::abort();
    basic->SetTaskId((int64_t(index) << 26) + 5);
    basic->SetType(uint32_t(type));
    basic->SetStatusBits(TS_Stopped);
    if (level >= 1) {
        ITaskLoadFamily* family = families->Of(type);
        CTaskT* task = nullptr;
        if (family->CreateTaskForBasic(basic.Get(), &task) != S_OK) std::abort();
        const std::u16string number = os::FromUtf8(std::to_string(index));
        task->UpdateName(u"file" + number + u".bin");
        task->UpdateSavePath(u"/home/user/Downloads/");
        if (type == 1)
            static_cast<CP2spTask*>(task)->UpdateUrl(u"http://host.example/files/file" + number +
                                                     u".bin");
        if (type == 3)
            static_cast<CEmuleTask*>(task)->Record().link =
                u"ed2k://|file|file" + number + u".bin|10000|00112233445566778899AABBCCDDEEFF|/";
        ILoadedExtra* extra = nullptr;
        if (level == 2 && family->CreateExtraForTask(task, &extra) != S_OK) std::abort();
    }
    tasks->push_back(std::move(basic));
}

// Range 0: family type (1 to 3); range 1: load level (0 to 2).
void BM_IdleTaskResidentBytes(benchmark::State& state) {
    if (!CDownloadInterface::Load()) std::abort();
    const int type = int(state.range(0));
    const int level = int(state.range(1));
    double bytes = 0;
    for (auto _ : state) {
        bytes = InChild([&] {
            LoadFamilies families;
            std::vector<os::ComPtr<CTaskBasic>> tasks;
            tasks.reserve(kIdleTasks);
            const uint64_t before = os::ResidentBytes();
            for (int i = 0; i < kIdleTasks; ++i) LoadIdleTask(&families, type, level, i, &tasks);
            const uint64_t after = os::ResidentBytes();
            // The vector of the tasks was touched before: what grew is the tasks'.
            return double(after - before) / kIdleTasks;
        });
    }
    state.counters["bytes_per_task"] = bytes;
    state.counters["mib_for_100k"] = bytes * kIdleTasks / (1 << 20);
    state.SetLabel(std::string(kFamilies[type - 1]) + ", " + kLevels[level]);
}

}  // namespace

BENCHMARK(BM_SetStatusStartedToStopped)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleTaskResidentBytes)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Args({3, 1})
    ->Args({3, 2})
    ->Iterations(1);

BENCHMARK_MAIN();
