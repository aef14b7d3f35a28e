// A keyword search over 100,000 task names through the search statement (the
// filter spliced, the pattern bound, the rows read into the statement's result
// set) against the same LIKE query prepared once and stepped bare on sqlite3, in
// the same run and on the same file. Reports "ratio" = kernel time / bare time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/Text.h"
#include "storage/SqliteDatabase.h"
#include "storage/StatementTable.h"
#include "storage/TableVersionRegistry.h"
#include "storage/TaskSearchCommand.h"

using namespace ZkTorvane;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTasks = 100000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Database {
    std::filesystem::path dir;
    CTableVersionRegistry set;
    Database() {
        dir = std::filesystem::temp_directory_path() /
              ("zk_task_search_bench_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(dir);
        CSqliteDatabase db;
        if (!db.Open(os::FromUtf8((dir / "TaskDb.dat").string()))) std::abort();
        set.Open(db.Detach(), true, StatementTable, SqlMacroTable);
        set.Verify();
        if (set.GetState() != CStatementSet::kVerified) std::abort();
        std::string sql = "BEGIN;";
        for (int i = 0; i < kTasks; ++i) {
            sql += "INSERT INTO TaskBase(TaskId, CategoryId, Name) VALUES(" + std::to_string(i) +
                   "," + std::to_string(i % 10) + ",'file_" + std::to_string(i * 7919 % kTasks) +
                   ".bin');";
        }
        sql += "COMMIT;";
        if (sqlite3_exec(set.GetHandle(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
    }
    ~Database() {
        set.Close();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

size_t Kernel(Database& db) {
    auto statement = CTaskSearchCommand::BuildNameSearch(u"12", kAllCategories, CTaskFilterSql{});
    if (!db.set.Execute(statement.get())) std::abort();
    return statement->GetRowCount();
}

size_t Bare(Database& db) {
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
    Database db;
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
