// 10,000 property updates over 1,000 tasks submitted as task storage commands
// through the executor and its serial worker (absorption, savepoints, completion
// on the interface thread), against the same UPDATEs prepared once and run bare
// on sqlite3 in one transaction, in the same run on files of their own:
// - "plain": every command commits on its own (the kernel's ordinary case);
// - "in_transaction": the commands run inside one storage transaction.
// Each reports "ratio" = kernel time / bare time and the cost per update.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "BenchFixtures.h"
#include "platform/com/Com.h"
#include "platform/text/Text.h"
#include "storage/StorageTransaction.h"
#include "storage/task/TaskStorageCommand.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kTasks = 1000;
constexpr int kUpdates = 10000;

// A checked "TaskDb.dat" with kTasks rows in a folder of its own.
TaskDatabase Tasks() {
    return TaskDatabase("zk_task_update_bench_", InOneTransaction(kTasks, [](int i) {
                            return "INSERT INTO TaskBase(TaskId) VALUES(" + std::to_string(i) +
                                   ");";
                        }));
}

double ThroughKernel(bool inTransaction) {
    TaskDatabase db = Tasks();
    CommandHost host(&db.set);
    os::ComPtr<IStorageTransaction> transaction;
    if (CStorageTransaction::CreateInstance(&host.executor(), &db.set, transaction.Put()) != S_OK)
        std::abort();
    const auto start = Clock::now();
    if (inTransaction && transaction->Begin() != S_OK) std::abort();
    for (int i = 0; i < kUpdates; ++i) {
        auto* command = new CTaskPropertyUpdateCommand(0);
        (void)command->UpdateTaskBaseFailureErrorCode(i % kTasks, i);
        const HRESULT hr = host.executor().Submit(command);
        if (hr != S_OK && hr != E_PENDING) std::abort();
    }
    if (inTransaction && transaction->Commit() != S_OK) std::abort();
    host.Drain();
    const double seconds = Seconds(Clock::now() - start);
    if (sqlite3_get_autocommit(db.set.GetHandle()) == 0) std::abort();
    return seconds;
}

double Bare() {
    TaskDatabase db = Tasks();
    sqlite3* handle = db.set.GetHandle();
    sqlite3_stmt* st = nullptr;
    const auto start = Clock::now();
    sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    if (sqlite3_prepare_v2(handle, "UPDATE TaskBase SET FailureErrorCode=?1 WHERE TaskId=?2", -1,
                           &st, nullptr) != SQLITE_OK) {
        std::abort();
    }
    for (int i = 0; i < kUpdates; ++i) {
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_int64(st, 2, i % kTasks);
        if (sqlite3_step(st) != SQLITE_DONE) std::abort();
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    return Seconds(Clock::now() - start);
}

void Run(benchmark::State& state, bool inTransaction) {
    CompareKernelToBare(
        state, "update", kUpdates, [&] { return ThroughKernel(inTransaction); }, Bare);
}

void BM_PropertyUpdatesPlain(benchmark::State& state) { Run(state, false); }
void BM_PropertyUpdatesInTransaction(benchmark::State& state) { Run(state, true); }

}  // namespace

BENCHMARK(BM_PropertyUpdatesPlain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyUpdatesInTransaction)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
