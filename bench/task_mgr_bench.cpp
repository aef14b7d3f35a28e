// The task manager on a whole kernel, against bare sqlite3 doing the part of
// the same work that touches the file, in one run:
// - start-up with 100,000 stored P2SP tasks, first thing in a fresh process:
//   InitializeAsync, LoadInitiallyAsync and every task found by GetTaskFromId
//   (each step's median as "initialize_ms", "load_ms", "find_ms"); against a
//   bare open and scan of the start-up list's columns (statement 15) in a
//   fresh process of its own ("ratio"), and against a bare open that runs the
//   kernel's whole-file check (PRAGMA quick_check(3)) before the same scan, the
//   same work on both sides ("ratio_with_check"; "bare_check_us_per_task");
// - deleting 10,000 stored tasks in mode 0 with one DestroyTaskAsync, from the
//   call to Complete; against the bare DELETE statements of TaskBase and
//   P2spTask over the same ids in one transaction, on a copy of the same file.
//   "refused" counts the tasks whose report was not 0.
// - a full load (LoadTaskAsync of every stored task at the full level, the
//   caller letting go of each task as it hears it) of 1,000 to 100,000 tasks:
//   the interface thread's time per task from the call to Complete
//   ("thread_us_per_task"), and the heap the kernel holds per task once the
//   trim ran, against the process before the kernel started
//   ("bytes_per_idle_task").
// Each reports "ratio" = kernel time / bare time, the median over iterations.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "category/CategoryMgr.h"
#include "kernel/TaskMgrInterfaces.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "kernel/torvane/Torvane.h"
#include "platform/ResourceUsage.h"
#include "storage/task/TaskListLoadTarget.h"
#include "task/load/LoadTaskCallback.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kStartupTasks = 100000;
constexpr int kDestroyedTasks = 10000;

// A "TaskDb.dat" in the folder with tasks stored P2SP tasks.
void StoreTasks(const std::u16string& path, int tasks) {
    CheckedDatabase db(path);
    sqlite3* h = db.handle();
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    {
        StoredP2spRows rows(h);
        for (int i = 0; i < tasks; ++i) rows.Insert(i);
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
}

// The caller of the load and of the deletion: keeps the basics, counts reports.
class CCaller : public ILoadInitiallyCallback, public IDestroyTaskCallback {
public:
    using Interfaces = os::InterfaceMap<ILoadInitiallyCallback, IDestroyTaskCallback>;
    HRESULT ItemLoaded(os::IUnknown*, uint32_t, os::IUnknown* basic) override {
        os::ComPtr<ITaskBasic> typed;
        if (FAILED(basic->QueryInterface(ITaskBasic::kIid, typed.PutVoid()))) std::abort();
        basics.push_back(std::move(typed));
        return S_OK;
    }
    HRESULT ItemDestroyed(os::IUnknown*, ITaskBasic*, HRESULT result, uint32_t) override {
        ++destroyed;
        if (result != S_OK) ++refused;
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT, uint32_t) override {
        complete = true;
        return S_OK;
    }
    std::vector<os::ComPtr<ITaskBasic>> basics;
    int destroyed = 0;
    int refused = 0;
    bool complete = false;

protected:
    ~CCaller() = default;
};

// A kernel on folder as the module makes it, its start-up done.
os::ComPtr<CTorvane> StartKernel(const std::u16string& folder) {
    os::ComPtr<CTorvane> kernel = os::ComObject<CTorvane>::Create(&CCategoryMgr::Create);
    if (kernel->InitializeInitially(folder.c_str()) != S_OK) std::abort();
    return kernel;
}

// PRAGMA quick_check(3) read to its first line, as the kernel's open reads it.
bool QuickCheckPasses(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(3)", -1, &st, nullptr) != SQLITE_OK)
        return false;
    const bool ok = sqlite3_step(st) == SQLITE_ROW &&
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
    return ok;
}

void WaitFor(const std::function<bool()>& done) {
    if (!os::PumpMessages(done, 600000)) std::abort();
}

enum StartupValue { kStartupSeconds, kInitializeSeconds, kLoadSeconds, kFindSeconds };

// InitializeAsync, LoadInitiallyAsync and GetTaskFromId of every stored task:
// the whole and each step's seconds.
std::array<double, 4> StartupThroughKernel(const std::u16string& folder, int tasks) {
    os::ComPtr<CTorvane> kernel = StartKernel(folder);
    auto caller = os::ComObject<CCaller>::Create();
    os::ComPtr<ITaskMgr> manager;
    std::array<double, 4> values{};
    values[kInitializeSeconds] = SecondsOf([&] {
        if (kernel->InitializeAsync(0, nullptr, 0) != S_OK) std::abort();
        WaitFor([&] { return kernel->IsAsyncInitialized(); });
    });
    values[kLoadSeconds] = SecondsOf([&] {
        if (kernel->GetTaskMgr(manager.Put()) != S_OK) std::abort();
        if (FAILED(
                manager->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(caller.Get()), 0)))
            std::abort();
        WaitFor([&] { return caller->complete; });
    });
    values[kFindSeconds] = SecondsOf([&] {
        for (int i = 0; i < tasks; ++i) {
            os::ComPtr<ITaskBasic> found;
            const auto id = static_cast<uint64_t>(StoredP2spTaskId(i));
            if (manager->GetTaskFromId(id, found.Put()) != S_OK) std::abort();
        }
    });
    values[kStartupSeconds] =
        values[kInitializeSeconds] + values[kLoadSeconds] + values[kFindSeconds];
    if (caller->basics.size() != static_cast<size_t>(tasks)) std::abort();
    caller->basics.clear();
    manager = nullptr;
    (void)kernel->Uninitialize();
    return values;
}

// The start-up list's columns, opened and scanned bare; withCheck runs the
// kernel's check of the whole file first, as its open does.
double StartupBare(const std::u16string& path, int tasks, bool withCheck) {
    int rows = 0;
    const double seconds = SecondsOf([&] {
        sqlite3* db = nullptr;
        if (sqlite3_open16(path.c_str(), &db) != SQLITE_OK) std::abort();
        if (withCheck && !QuickCheckPasses(db)) std::abort();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT TaskId,CategoryId,Type,Status,RemovingToRecycleTime,"
                               "UserRead,Playable FROM TaskBase",
                               -1, &st, nullptr) != SQLITE_OK)
            std::abort();
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 7; ++c) benchmark::DoNotOptimize(sqlite3_column_int64(st, c));
            ++rows;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    });
    if (rows != tasks) std::abort();
    return seconds;
}

void BM_StartupThroughKernel(benchmark::State& state) {
    TempDir dir("zk_task_mgr_bench_");
    const std::u16string folder = dir.File("");
    StoreTasks(folder + u"TaskDb.dat", kStartupTasks);
    MedianRatio ratio;
    std::vector<double> initialize, load, find, checked, withCheck;
    for (auto _ : state) {
        const auto k = InChild<4>([&] { return StartupThroughKernel(folder, kStartupTasks); });
        const auto bare = [&](bool check) {
            return InChild(
                [&] { return StartupBare(folder + u"TaskDb.dat", kStartupTasks, check); });
        };
        ratio.Add(state, k[kStartupSeconds], bare(false));
        checked.push_back(bare(true));
        withCheck.push_back(k[kStartupSeconds] / checked.back());
        initialize.push_back(k[kInitializeSeconds]);
        load.push_back(k[kLoadSeconds]);
        find.push_back(k[kFindSeconds]);
    }
    ratio.Report(state, "task", kStartupTasks);
    state.counters["bare_check_us_per_task"] = Median(checked) * 1e6 / kStartupTasks;
    state.counters["ratio_with_check"] = Median(withCheck);
    // Where the kernel's time goes, medians.
    state.counters["initialize_ms"] = Median(initialize) * 1000;
    state.counters["load_ms"] = Median(load) * 1000;
    state.counters["find_ms"] = Median(find) * 1000;
}

// One DestroyTaskAsync of every stored task in mode 0, from the call to Complete.
double DestroyThroughKernel(const std::u16string& folder, int tasks, int* pRefused) {
    os::ComPtr<CTorvane> kernel = StartKernel(folder);
    if (kernel->InitializeAsync(0, nullptr, 0) != S_OK) std::abort();
    WaitFor([&] { return kernel->IsAsyncInitialized(); });
    os::ComPtr<ITaskMgr> manager;
    os::ComPtr<ITaskMgr2> manager2;
    if (kernel->GetTaskMgr(manager.Put()) != S_OK || manager.As(&manager2) != S_OK) std::abort();
    auto caller = os::ComObject<CCaller>::Create();
    if (FAILED(manager->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(caller.Get()), 0)))
        std::abort();
    WaitFor([&] { return caller->complete; });
    if (caller->basics.size() != static_cast<size_t>(tasks)) std::abort();
    std::vector<ITaskBasic*> basics;
    for (const auto& basic : caller->basics) basics.push_back(basic.Get());
    caller->complete = false;
    const double seconds = SecondsOf([&] {
        if (manager2->DestroyTaskAsync(basics.data(), static_cast<uint32_t>(basics.size()), 0,
                                       static_cast<IDestroyTaskCallback*>(caller.Get()), 0) != S_OK)
            std::abort();
        WaitFor([&] { return caller->complete; });
    });
    if (caller->destroyed != tasks) std::abort();
    *pRefused += caller->refused;
    basics.clear();
    caller->basics.clear();
    manager2 = nullptr;
    manager = nullptr;
    (void)kernel->Uninitialize();
    return seconds;
}

// The deletes of TaskBase and P2spTask over the same ids, in one transaction.
double DestroyBare(const std::u16string& path, int tasks) {
    sqlite3* db = nullptr;
    if (sqlite3_open16(path.c_str(), &db) != SQLITE_OK) std::abort();
    std::string ids;
    for (int i = 0; i < tasks; ++i) ids += (i ? "," : "") + std::to_string(StoredP2spTaskId(i));
    const std::string sql = "BEGIN;DELETE FROM TaskBase WHERE TaskId IN (" + ids +
                            ");DELETE FROM P2spTask WHERE TaskId IN (" + ids + ");COMMIT;";
    const double seconds = SecondsOf([&] {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    });
    if (sqlite3_changes(db) != tasks) std::abort();
    sqlite3_close(db);
    return seconds;
}

void BM_DestroyTasksModeZero(benchmark::State& state) {
    TempDir stored("zk_task_mgr_bench_");
    StoreTasks(stored.File("TaskDb.dat"), kDestroyedTasks);
    MedianRatio ratio;
    int refused = 0;
    for (auto _ : state) {
        // Each side on a copy of the same file.
        TempDir kernelDir("zk_task_mgr_bench_kernel_");
        TempDir bareDir("zk_task_mgr_bench_bare_");
        for (const TempDir* dir : {&kernelDir, &bareDir}) {
            std::filesystem::copy_file(os::ToUtf8(stored.File("TaskDb.dat")),
                                       os::ToUtf8(dir->File("TaskDb.dat")));
        }
        double k = 0;
        double b = 0;
        if (ratio.Count() % 2 == 0) {
            k = DestroyThroughKernel(kernelDir.File(""), kDestroyedTasks, &refused);
            b = DestroyBare(bareDir.File("TaskDb.dat"), kDestroyedTasks);
        } else {
            b = DestroyBare(bareDir.File("TaskDb.dat"), kDestroyedTasks);
            k = DestroyThroughKernel(kernelDir.File(""), kDestroyedTasks, &refused);
        }
        ratio.Add(state, k, b);
    }
    ratio.Report(state, "task", kDestroyedTasks);
    state.counters["refused"] = refused;
}

// Hears a task load: counts the tasks and lets go of each at once.
class CTaskLoadCaller : public ILoadTaskCallback {
public:
    using Interfaces = os::InterfaceMap<ILoadTaskCallback>;
    HRESULT ItemLoaded(os::IUnknown*, uint32_t, ITask* task) override {
        if (task) ++loaded;
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        if (FAILED(result)) std::abort();
        complete = true;
        return S_OK;
    }
    int loaded = 0;
    bool complete = false;

protected:
    ~CTaskLoadCaller() = default;
};

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

enum FullLoadValue { kFullLoadThreadSeconds, kFullLoadBytesPerTask };

// Start-up, the start-up list, then one load of every task at the full level;
// the trim runs once the load is over, as the next entry would run it.
std::array<double, 2> FullLoadThroughKernel(const std::u16string& folder, int tasks) {
    const uint64_t before = os::HeapBytesInUse();
    os::ComPtr<CTorvane> kernel = StartKernel(folder);
    if (kernel->InitializeAsync(0, nullptr, 0) != S_OK) std::abort();
    WaitFor([&] { return kernel->IsAsyncInitialized(); });
    os::ComPtr<ITaskMgr> manager;
    if (kernel->GetTaskMgr(manager.Put()) != S_OK) std::abort();
    auto list = os::ComObject<CCaller>::Create();
    if (FAILED(manager->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(list.Get()), 0)))
        std::abort();
    WaitFor([&] { return list->complete; });
    if (list->basics.size() != static_cast<size_t>(tasks)) std::abort();
    std::vector<ITaskBasic*> basics;
    for (const auto& basic : list->basics) basics.push_back(basic.Get());
    auto caller = os::ComObject<CTaskLoadCaller>::Create();
    std::array<double, 2> values{};
    const double start = ThreadSeconds();
    if (FAILED(manager->LoadTaskAsync(basics.data(), static_cast<uint32_t>(basics.size()), 1,
                                      static_cast<ILoadTaskCallback*>(caller.Get()), 0)))
        std::abort();
    WaitFor([&] { return caller->complete; });
    values[kFullLoadThreadSeconds] = ThreadSeconds() - start;
    if (caller->loaded != tasks) std::abort();
    basics.clear();
    list->basics.clear();
    kernel->GetTaskMgrObject()->GetKeeper().Trim();
    const uint64_t after = os::HeapBytesInUse();
    values[kFullLoadBytesPerTask] =
        after > before ? static_cast<double>(after - before) / tasks : 0.0;
    manager = nullptr;
    (void)kernel->Uninitialize();
    return values;
}

void BM_FullLoadThroughKernel(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    TempDir dir("zk_task_mgr_bench_full_");
    const std::u16string folder = dir.File("");
    StoreTasks(folder + u"TaskDb.dat", tasks);
    std::vector<double> seconds, bytes;
    for (auto _ : state) {
        const auto values = InChild<2>([&] { return FullLoadThroughKernel(folder, tasks); });
        state.SetIterationTime(values[kFullLoadThreadSeconds]);
        seconds.push_back(values[kFullLoadThreadSeconds]);
        bytes.push_back(values[kFullLoadBytesPerTask]);
    }
    state.counters["thread_us_per_task"] = Median(seconds) * 1e6 / tasks;
    state.counters["bytes_per_idle_task"] = Median(bytes);
}

}  // namespace

// First: its children are forked before any kernel thread runs in this process.
// Nine fresh processes a side: one process's run of a whole-file read varies by
// a third from the next one's, and the median of five pairs still followed it.
BENCHMARK(BM_StartupThroughKernel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
// Forked too, so before any kernel runs in this process.
BENCHMARK(BM_FullLoadThroughKernel)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_DestroyTasksModeZero)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
