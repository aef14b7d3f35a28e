// The placement of 100,000 loaded tasks into 1,000 categories, as the task
// manager's start-up list hands each basic to the category manager: once the
// tree is loaded (each task finds its category at once) and before it (each
// waits in the pending map until the load assigns it), against a bare id-map
// lookup and a pointer store per task. Reports the time per task of both and
// "ratio" = kernel time / bare time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchFixtures.h"
#include "CategoryOwnerDouble.h"
#include "category/Category.h"
#include "category/CategoryMgr.h"
#include "storage/task/TaskListLoadTarget.h"
#include "task/basic/TaskBasic.h"
#include "task/load/LoadedTaskBasic.h"
#include "testing/QuietTaskManager.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kCategories = 1000;
constexpr int kTasks = 100000;

struct Tasks {
    Tasks() {
        basics.reserve(kTasks);
        for (int i = 0; i < kTasks; ++i) {
            CLoadedTaskBasicRow row;
            row.taskId = i + 1;
            row.type = 1;
            os::ComPtr<CTaskBasic> basic;
            if (FAILED(CreateLoadedTaskBasic(&services, row, &basic))) std::abort();
            basics.push_back(std::move(basic));
        }
    }
    static int32_t CategoryOf(int task) { return task % kCategories + 1; }
    CQuietTaskManager services;
    std::vector<os::ComPtr<CTaskBasic>> basics;
};

// An initialized manager; MakeTree gives it the stored categories.
class Manager {
public:
    Manager() : m_face(CCategoryMgr::Create(&m_outer, &m_owner)) {
        if (FAILED(mgr().Initialize())) std::abort();
    }
    ~Manager() { mgr().Uninitialize(); }
    CCategoryMgr& mgr() { return static_cast<CCategoryMgr&>(*m_face); }
    void MakeTree() {
        for (int i = 0; i < kCategories; ++i) {
            CategoryRowValues row;
            row.id = i + 1;
            if (!mgr().CreateLoadedCategory(row)) std::abort();
        }
    }

private:
    CFixedOuter m_outer;
    CBenchCategoryOwner m_owner;
    std::unique_ptr<IKernelCategoryMgr> m_face;
};

// The bare side: an id map of the categories and one pointer stored per task.
double Bare() {
    std::unordered_map<uint32_t, int*> map;
    std::vector<int> categories(kCategories);
    for (int i = 0; i < kCategories; ++i) map[i + 1] = &categories[i];
    std::vector<int*> placed(kTasks);
    const auto start = Clock::now();
    for (int i = 0; i < kTasks; ++i) {
        auto found = map.find(static_cast<uint32_t>(Tasks::CategoryOf(i)));
        placed[i] = found != map.end() ? found->second : nullptr;
    }
    benchmark::DoNotOptimize(placed.data());
    return Seconds(Clock::now() - start);
}

void BM_PlaceAfterTheLoad(benchmark::State& state) {
    Tasks tasks;
    Manager manager;
    manager.MakeTree();
    manager.mgr().AssignPendingTasks();
    CompareKernelToBare(
        state, "task", kTasks,
        [&] {
            const auto start = Clock::now();
            for (int i = 0; i < kTasks; ++i)
                manager.mgr().PlaceLoadedTask(tasks.basics[i].Get(), Tasks::CategoryOf(i));
            const double seconds = Seconds(Clock::now() - start);
            if (tasks.basics[kTasks - 1]->GetCategoryId() !=
                static_cast<uint32_t>(Tasks::CategoryOf(kTasks - 1)))
                std::abort();
            return seconds;
        },
        [] { return Bare(); });
}
BENCHMARK(BM_PlaceAfterTheLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Placed while the tree is not loaded, then assigned by the load's end.
void BM_PlaceBeforeTheLoad(benchmark::State& state) {
    Tasks tasks;
    CompareKernelToBare(
        state, "task", kTasks,
        [&] {
            Manager manager;
            auto start = Clock::now();
            for (int i = 0; i < kTasks; ++i)
                manager.mgr().PlaceLoadedTask(tasks.basics[i].Get(), Tasks::CategoryOf(i));
            double seconds = Seconds(Clock::now() - start);
            manager.MakeTree();
            start = Clock::now();
            manager.mgr().AssignPendingTasks();
            seconds += Seconds(Clock::now() - start);
            if (tasks.basics[0]->GetCategoryId() != static_cast<uint32_t>(Tasks::CategoryOf(0)))
                std::abort();
            return seconds;
        },
        [] { return Bare(); });
}
BENCHMARK(BM_PlaceBeforeTheLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
