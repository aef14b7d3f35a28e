// Property updates of stored tasks through the kernel's task storage command
// against the same UPDATE prepared once and stepped bare on sqlite3, in the same
// run on files of their own holding 1,000 tasks each:
// - "InTransaction": 10,000 updates inside one storage transaction;
// - "Plain": 200 updates, each committing on its own (the ordinary case, which
//   waits for the disk on both sides).
// The kernel's side is the command as it runs: built on the interface thread,
// its statement run as the serial worker runs it, completed and deleted. The
// hand-offs between the threads are the command path's cost (command_bench);
// "ThroughExecutor" submits the same commands to the executor, where the
// commands of one task also absorb each other.
// Each reports "ratio" = kernel time / bare time, the median of its iterations.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "BenchFixtures.h"
#include "platform/com/Com.h"
#include "storage/task/TaskStorageCommand.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kTasks = 1000;
constexpr int kBatchUpdates = 10000;
constexpr int kPlainUpdates = 200;

// A checked "TaskDb.dat" with kTasks rows in a folder of its own.
TaskDatabase Tasks() {
    return TaskDatabase("zk_task_update_bench_", InOneTransaction(kTasks, [](int i) {
                            return "INSERT INTO TaskBase(TaskId) VALUES(" + std::to_string(i) +
                                   ");";
                        }));
}

CTaskPropertyUpdateCommand* MakeCommand(int i, uint32_t transaction) {
    auto* command = new CTaskPropertyUpdateCommand(0);
    command->SetTransaction(transaction);
    (void)command->UpdateTaskBaseFailureErrorCode(i % kTasks, i);
    return command;
}

// The kernel's file, made before the writes that use it.
struct KernelFile {
    TaskDatabase db{Tasks()};
};

// The kernel's side on a file of its own: the property update command per update.
class KernelUpdater : KernelFile, public CommandWrites {
public:
    KernelUpdater() : CommandWrites(&db, MakeCommand) {}
    double Update(int from, int to) { return Run(from, to); }
};

// The same rows through one UPDATE of the statement table's SQL, prepared once.
class BareUpdater {
public:
    BareUpdater() : m_db(Tasks()) {
        std::u16string sql;
        ExpandSqlTemplate(
            StatementTable[StatementIndex(StatementId::kUpdateTaskBaseFailureErrorCode)].sql,
            SqlMacroTable, nullptr, &sql, nullptr);
        sqlite3* handle = m_db.handle();
        if (sqlite3_prepare16_v3(handle, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &m_update,
                                 nullptr) != SQLITE_OK ||
            sqlite3_prepare_v3(handle, "BEGIN", -1, SQLITE_PREPARE_PERSISTENT, &m_begin, nullptr) !=
                SQLITE_OK ||
            sqlite3_prepare_v3(handle, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &m_commit,
                               nullptr) != SQLITE_OK) {
            std::abort();
        }
    }
    ~BareUpdater() {
        for (sqlite3_stmt* st : {m_update, m_begin, m_commit}) sqlite3_finalize(st);
    }
    double Begin() {
        return SecondsOf([&] { StepToDone(m_begin); });
    }
    double Commit() {
        return SecondsOf([&] { StepToDone(m_commit); });
    }
    double Update(int from, int to) {
        return SecondsOf([&] {
            for (int i = from; i < to; ++i) {
                sqlite3_bind_int(m_update, 1, i);
                sqlite3_bind_int64(m_update, 2, i % kTasks);
                StepToDone(m_update);
            }
        });
    }

private:
    TaskDatabase m_db;
    sqlite3_stmt* m_update = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
};

const auto kUpdate = [](auto& side, int from, int to) { return side.Update(from, to); };

void BM_PropertyUpdatesInTransaction(benchmark::State& state) {
    CompareInTurns<KernelUpdater, BareUpdater>(state, "update", kBatchUpdates, true, kUpdate);
}
void BM_PropertyUpdatesPlain(benchmark::State& state) {
    CompareInTurns<KernelUpdater, BareUpdater>(state, "update", kPlainUpdates, false, kUpdate);
}
void BM_PropertyUpdatesThroughExecutor(benchmark::State& state) {
    CompareThroughExecutor<KernelUpdater, BareUpdater>(state, "update", kBatchUpdates, kUpdate);
}

}  // namespace

BENCHMARK(BM_PropertyUpdatesInTransaction)
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyUpdatesPlain)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyUpdatesThroughExecutor)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
