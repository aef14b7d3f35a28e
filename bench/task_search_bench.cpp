// A keyword search over 100,000 task names through the search statement (the
// filter spliced, the pattern bound, the rows read into the statement's result
// set) against the same LIKE query prepared once and stepped bare on sqlite3, in
// the same run and on the same file. Reports "ratio" = kernel time / bare time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "BenchFixtures.h"
#include "platform/text/Text.h"
#include "storage/task/TaskSearchCommand.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kTasks = 100000;

// A checked "TaskDb.dat" with kTasks named tasks in ten categories.
TaskDatabase NamedTasks() {
    return TaskDatabase("zk_task_search_bench_", InOneTransaction(kTasks, [](int i) {
                            return "INSERT INTO TaskBase(TaskId, CategoryId, Name) VALUES(" +
                                   std::to_string(i) + "," + std::to_string(i % 10) + ",'file_" +
                                   std::to_string(i * 7919 % kTasks) + ".bin');";
                        }));
}

size_t Kernel(TaskDatabase& db) {
    auto statement = CTaskSearchCommand::BuildNameSearch(u"12", kAllCategories, CTaskFilterSql{});
    if (!db.set.Execute(statement.get())) std::abort();
    return statement->GetRowCount();
}

size_t Bare(TaskDatabase& db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.set.GetHandle(), "SELECT TaskId FROM TaskBase WHERE Name LIKE ?1", -1,
                           &st, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_bind_text(st, 1, "%12%", -1, SQLITE_STATIC);
    size_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

void BM_TaskSearch(benchmark::State& state) {
    TaskDatabase db = NamedTasks();
    double kernel = 0, bare = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const size_t found = Kernel(db);
        kernel += Seconds(Clock::now() - start);
        start = Clock::now();
        if (Bare(db) != found) std::abort();
        bare += Seconds(Clock::now() - start);
    }
    state.counters["ratio"] = kernel / bare;
    state.counters["kernel_ms"] = 1000 * kernel / double(state.iterations());
}
BENCHMARK(BM_TaskSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
