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
#include "storage/StorageTransaction.h"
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

CTaskPropertyUpdateCommand* Build(int i, uint32_t transaction) {
    auto* command = new CTaskPropertyUpdateCommand(0);
    command->SetTransaction(transaction);
    (void)command->UpdateTaskBaseFailureErrorCode(i % kTasks, i);
    return command;
}

class KernelUpdater {
public:
    KernelUpdater() : m_db(Tasks()), m_host(&m_db.set) {}

    // The commands of updates [from, to), each run as the worker runs it and
    // completed, inside the storage transaction when one was begun (as its
    // operations begin and commit it on the worker). Each answers its seconds.
    double Begin() {
        const auto start = Clock::now();
        m_transaction = m_db.set.AllocateSavepointId();
        if (!m_db.set.BeginTransaction(m_transaction)) std::abort();
        return Seconds(Clock::now() - start);
    }
    double Update(int from, int to) {
        const auto start = Clock::now();
        for (int i = from; i < to; ++i) m_inline.Run(Build(i, m_transaction));
        return Seconds(Clock::now() - start);
    }
    double Commit() {
        const auto start = Clock::now();
        if (m_db.set.CommitTransaction(m_transaction) != S_OK) std::abort();
        m_db.set.FreeSavepointId(m_transaction);
        return Seconds(Clock::now() - start);
    }
    // The same commands submitted to the executor inside a storage transaction.
    double UpdateThroughExecutor(int updates) {
        os::ComPtr<IStorageTransaction> transaction;
        if (CStorageTransaction::CreateInstance(&m_host.executor(), &m_db.set, transaction.Put()) !=
            S_OK) {
            std::abort();
        }
        const auto start = Clock::now();
        if (transaction->Begin() != S_OK) std::abort();
        for (int i = 0; i < updates; ++i) {
            const HRESULT hr = m_host.executor().Submit(Build(i, 0));
            if (hr != S_OK && hr != E_PENDING) std::abort();
        }
        if (transaction->Commit() != S_OK) std::abort();
        m_host.Drain();
        const double seconds = Seconds(Clock::now() - start);
        if (sqlite3_get_autocommit(m_db.set.GetHandle()) == 0) std::abort();
        return seconds;
    }

private:
    TaskDatabase m_db;
    CommandHost m_host;
    InlineCommands m_inline{m_host};
    uint32_t m_transaction = 0;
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
        return Timed([&] { Step(m_begin); });
    }
    double Commit() {
        return Timed([&] { Step(m_commit); });
    }
    double Update(int from, int to) {
        return Timed([&] {
            for (int i = from; i < to; ++i) {
                sqlite3_bind_int(m_update, 1, i);
                sqlite3_bind_int64(m_update, 2, i % kTasks);
                Step(m_update);
            }
        });
    }

private:
    template <class Work>
    static double Timed(Work work) {
        const auto start = Clock::now();
        work();
        return Seconds(Clock::now() - start);
    }
    static void Step(sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE) std::abort();
        sqlite3_reset(st);
    }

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
    CompareThroughExecutor<KernelUpdater, BareUpdater>(
        state, "update", kBatchUpdates,
        [](KernelUpdater& kernel, int items) { return kernel.UpdateThroughExecutor(items); },
        kUpdate);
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
