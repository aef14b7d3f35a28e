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
#include <filesystem>
#include <random>
#include <string>

#include "foundation/CommandProcessor.h"
#include "foundation/MessageWindow.h"
#include "platform/Com.h"
#include "platform/MessageLoop.h"
#include "platform/Text.h"
#include "storage/SqliteDatabase.h"
#include "storage/StatementTable.h"
#include "storage/StorageTransaction.h"
#include "storage/TableVersionRegistry.h"
#include "storage/TaskStorageCommand.h"

using namespace ZkTorvane;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTasks = 1000;
constexpr int kUpdates = 10000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A checked "TaskDb.dat" with kTasks rows in a folder of its own, opened the
// kernel's way.
struct Database {
    std::filesystem::path dir;
    CTableVersionRegistry set;
    Database() {
        dir = std::filesystem::temp_directory_path() /
              ("zk_task_update_bench_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(dir);
        CSqliteDatabase db;
        if (!db.Open(os::FromUtf8((dir / "TaskDb.dat").string()))) std::abort();
        set.Open(db.Detach(), true, StatementTable, SqlMacroTable);
        set.Verify();
        if (set.GetState() != CStatementSet::kVerified) std::abort();
        std::string sql = "BEGIN;";
        for (int i = 0; i < kTasks; ++i)
            sql += "INSERT INTO TaskBase(TaskId) VALUES(" + std::to_string(i) + ");";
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

// The kernel's routing of its window's messages into the executor.
class Host final : public ICommandProcessorHost, public IWindowMessageHandler {
public:
    explicit Host(CStatementSet* set) : m_set(set), m_window(this), m_executor(this) {
        if (!m_window.Create() || !m_executor.Init()) std::abort();
    }
    ~Host() { m_executor.Shutdown(); }
    CMessageWindow* GetMessageWindow() override { return &m_window; }
    CStatementSet* GetStatementSet() override { return m_set; }
    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) override {
        return m_executor.ProcessWindowMessage(window, message, wParam, lParam, pResult, mapId);
    }
    CCommandProcessor& executor() { return m_executor; }

private:
    CStatementSet* m_set;
    CMessageWindow m_window;
    CCommandProcessor m_executor;
};

double ThroughKernel(bool inTransaction) {
    Database db;
    Host host(&db.set);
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
    if (!os::PumpMessages([&] { return !host.executor().IsBusy(); }, 600000)) std::abort();
    const double seconds = Seconds(Clock::now() - start);
    if (sqlite3_get_autocommit(db.set.GetHandle()) == 0) std::abort();
    return seconds;
}

double Bare() {
    Database db;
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
    for (auto _ : state) {
        const double kernel = ThroughKernel(inTransaction);
        const double bare = Bare();
        state.SetIterationTime(kernel);
        state.counters["kernel_us_per_update"] = kernel * 1e6 / kUpdates;
        state.counters["bare_us_per_update"] = bare * 1e6 / kUpdates;
        state.counters["ratio"] = kernel / bare;
    }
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
