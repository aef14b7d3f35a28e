// What the benchmark programs share: a wall clock, a folder of their own, a
// checked "TaskDb.dat" opened the kernel's way, stored P2SP task rows, a host that routes its
// message window's messages into a command executor, work run in a fresh process, and a probe of
// how long the interface thread keeps its loop. Header-only.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "foundation/command/CommandProcessor.h"
#include "foundation/command/CommandProcessorBase.h"
#include "foundation/command/MessageWindow.h"
#include "platform/ChildProcess.h"
#include "platform/MessageLoop.h"
#include "platform/text/Text.h"
#include "storage/StorageTransaction.h"
#include "storage/schema/TableVersionRegistry.h"
#include "storage/sql/SqliteDatabase.h"
#include "storage/sql/StatementTable.h"
#include "storage/task/TaskListLoadCommand.h"

namespace zk::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The seconds work() takes.
template <class Work>
double SecondsOf(Work work) {
    const auto start = Clock::now();
    work();
    return Seconds(Clock::now() - start);
}

// The seconds of processor time the calling thread spends in work(): unlike
// the wall clock, it leaves out the time the shared machine runs other work
// while this thread waits, so it suits work done on the calling thread alone.
template <class Work>
double ThreadSecondsOf(Work work) {
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
}

// Runs a statement that answers no rows and resets it for its next run.
inline void StepToDone(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) std::abort();
    sqlite3_reset(statement);
}

// The median of per-iteration values, so that a burst of load on the machine
// during one iteration does not decide a ratio. REQUIRES values not empty.
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The ratio of two sides' times as the median of the per-iteration ratios, so
// that a burst of load on the machine during one iteration does not decide it;
// the iteration takes the kernel's time. Reports the microseconds per piece of
// work of both ("kernel_us_per_<item>", "bare_us_per_<item>", medians) and "ratio".
class MedianRatio {
public:
    size_t Count() const { return m_ratios.size(); }
    void Add(benchmark::State& state, double kernelSeconds, double bareSeconds) {
        state.SetIterationTime(kernelSeconds);
        m_kernel.push_back(kernelSeconds);
        m_bare.push_back(bareSeconds);
        m_ratios.push_back(kernelSeconds / bareSeconds);
    }
    // REQUIRES at least one Add.
    void Report(benchmark::State& state, const std::string& item, int items) const {
        state.counters["kernel_us_per_" + item] = Median(m_kernel) * 1e6 / items;
        state.counters["bare_us_per_" + item] = Median(m_bare) * 1e6 / items;
        state.counters["ratio"] = Median(m_ratios);
    }

private:
    std::vector<double> m_kernel;
    std::vector<double> m_bare;
    std::vector<double> m_ratios;
};

// The kernel's and the bare side's writes of items, each side on a fresh file of
// its own (Kernel and Bare made per iteration), with Begin() and Commit() and
// work(side, from, to) doing items [from, to), each answering its seconds. The
// sides take turns of 500 items, the first side of each turn alternating, so
// that a change of load on the machine during the run falls on both alike;
// inTransaction puts each side's turns in one transaction of its own. Reported
// as MedianRatio does.
template <class Kernel, class Bare, class Work>
void CompareInTurns(benchmark::State& state, const std::string& item, int items, bool inTransaction,
                    Work work) {
    constexpr int kTurn = 500;
    MedianRatio ratio;
    for (auto _ : state) {
        Kernel kernel;
        Bare bare;
        double k = inTransaction ? kernel.Begin() : 0;
        double b = inTransaction ? bare.Begin() : 0;
        for (int from = 0, turn = 0; from < items; from += kTurn, ++turn) {
            const int to = std::min(from + kTurn, items);
            if (turn % 2 == 0) {
                k += work(kernel, from, to);
                b += work(bare, from, to);
            } else {
                b += work(bare, from, to);
                k += work(kernel, from, to);
            }
        }
        if (inTransaction) {
            k += kernel.Commit();
            b += bare.Commit();
        }
        ratio.Add(state, k, b);
    }
    ratio.Report(state, item, items);
}

// As CompareInTurns, but the kernel's side is one submission loop through the
// executor drained at the end (kernel.ThroughExecutor(items), as CommandWrites
// has it) against the bare side's items in one transaction, so the sides take
// turns per iteration.
template <class Kernel, class Bare, class Work>
void CompareThroughExecutor(benchmark::State& state, const std::string& item, int items,
                            Work work) {
    MedianRatio ratio;
    for (auto _ : state) {
        Kernel kernel;
        Bare bare;
        auto bareSide = [&] { return bare.Begin() + work(bare, 0, items) + bare.Commit(); };
        double k = 0;
        double b = 0;
        if (ratio.Count() % 2 == 0) {
            k = kernel.ThroughExecutor(items);
            b = bareSide();
        } else {
            b = bareSide();
            k = kernel.ThroughExecutor(items);
        }
        ratio.Add(state, k, b);
    }
    ratio.Report(state, item, items);
}

// Per iteration, kernel() and then bare(), each answering its seconds for items
// pieces of work, reported as MedianRatio does.
template <class Kernel, class Bare>
void CompareKernelToBare(benchmark::State& state, const std::string& item, int items, Kernel kernel,
                         Bare bare) {
    MedianRatio ratio;
    for (auto _ : state) {
        const double kernelSeconds = kernel();
        ratio.Add(state, kernelSeconds, bare());
    }
    if (ratio.Count() != 0) ratio.Report(state, item, items);
}

// Runs work in a child process of its own (a fresh connection, fresh statement
// objects, no heap or result arena of an earlier run) and answers the values it
// measured. REQUIRES: the calling process runs no other thread.
template <size_t N>
std::array<double, N> InChild(const std::function<std::array<double, N>()>& work) {
    os::ChildProcess child;
    if (!child.Start([&](os::ChildProcess::Reporter& reporter) {
            const std::array<double, N> values = work();
            return reporter.Write(values.data(), sizeof values) ? 0 : 1;
        })) {
        std::abort();
    }
    std::array<double, N> values{};
    if (child.Read(values.data(), sizeof values) != sizeof values) std::abort();
    int exitCode = 0;
    int signal = 0;
    child.Wait(&exitCode, &signal);
    return values;
}

inline double InChild(const std::function<double()>& work) {
    return InChild<1>([&] { return std::array<double, 1>{work()}; })[0];
}

// Keeps one message of its own posted to the interface thread: each time it
// arrives it notes the time since the last one and posts itself again, so the
// longest gap is the longest time the loop was held by anything else. Interface
// thread.
class LoopProbe {
public:
    LoopProbe() {
        m_window = os::CreateMessageWindow(
            [this](os::HWND, uint32_t message, os::WPARAM, os::LPARAM) -> os::LRESULT {
                if (message != kProbe) return 0;
                const auto now = Clock::now();
                m_longest = std::max(m_longest, Seconds(now - m_last));
                m_last = now;
                ++m_arrivals;
                os::PostMessage(m_window, kProbe, 0, 0);
                return 0;
            });
        if (!m_window) std::abort();
    }
    ~LoopProbe() { os::DestroyWindow(m_window); }
    LoopProbe(const LoopProbe&) = delete;
    LoopProbe& operator=(const LoopProbe&) = delete;

    // Starts measuring from now; the longest gap so far is forgotten.
    void Start() {
        m_longest = 0;
        m_last = Clock::now();
        if (!os::PostMessage(m_window, kProbe, 0, 0)) std::abort();
    }
    // Lets the probe arrive once more, so that a hold up to now counts too, and
    // answers the longest gap between two arrivals, in seconds.
    double Stop() {
        const uint64_t arrivals = m_arrivals;
        if (!os::PumpMessages([&] { return m_arrivals != arrivals; }, 600000)) std::abort();
        return m_longest;
    }

private:
    static constexpr uint32_t kProbe = os::WM_APP + 1;
    os::HWND m_window = nullptr;
    Clock::time_point m_last = Clock::now();
    double m_longest = 0;
    uint64_t m_arrivals = 0;
};

// A folder of its own in the temporary folder, named prefix and a random number,
// removed with everything in it at the end.
class TempDir {
public:
    explicit TempDir(const std::string& prefix) {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::u16string File(const char* name) const { return os::FromUtf8((m_path / name).string()); }

private:
    std::filesystem::path m_path;
};

// The database file at path, opened and checked the kernel's way.
struct CheckedDatabase {
    ZkTorvane::CTableVersionRegistry set;
    explicit CheckedDatabase(const std::u16string& path) {
        ZkTorvane::CSqliteDatabase db;
        if (!db.Open(path)) std::abort();
        set.Open(db.Detach(), true, ZkTorvane::StatementTable, ZkTorvane::SqlMacroTable);
        set.Verify();
        if (set.GetState() != ZkTorvane::CStatementSet::kVerified) std::abort();
    }
    sqlite3* handle() const { return set.GetHandle(); }
};

// A checked "TaskDb.dat" in a folder of its own (named after prefix), seeded by
// running seedSql once; closed before the folder goes.
struct TaskDatabase : TempDir, CheckedDatabase {
    explicit TaskDatabase(const std::string& prefix, const std::string& seedSql = {})
        : TempDir(prefix), CheckedDatabase(File("TaskDb.dat")) {
        if (!seedSql.empty() &&
            sqlite3_exec(handle(), seedSql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::abort();
        }
    }
};

// The id of stored P2SP task i of StoredP2spRows.
inline int64_t StoredP2spTaskId(int i) { return (int64_t(i + 2) << 26) + 5; }

// Writes stored P2SP tasks into the open task database h through statements
// prepared once: task i gets its TaskBase and P2spTask rows, id
// StoredP2spTaskId(i), category i % 5 and the texts and ids a downloaded file
// has.
class StoredP2spRows {
public:
    explicit StoredP2spRows(sqlite3* h) {
        sqlite3_prepare_v2(
            h,
            "INSERT INTO TaskBase(TaskId,CategoryId,Type,Status,SavePath,Name,Description,Url,"
            "ReferenceUrl,Cid,Gcid,ResourceSize,TotalReceiveSize,TotalReceiveValidSize,"
            "CreationTime,UrlCodePage,BlockInfo) VALUES(?1,?2,1,7,'/home/user/Downloads/',"
            "'file' || ?3 || '.bin','','http://mirror.example.org/releases/' || ?3 || "
            "'/file.bin','http://example.org/',randomblob(20),randomblob(20),1048576,4096,4096,"
            "1700000000,936,zeroblob(48))",
            -1, &m_task, nullptr);
        sqlite3_prepare_v2(h,
                           "INSERT INTO P2spTask(TaskId,FileNameFixed,OriginResourceSupportRange) "
                           "VALUES(?1,1,1)",
                           -1, &m_p2sp, nullptr);
    }
    ~StoredP2spRows() {
        sqlite3_finalize(m_task);
        sqlite3_finalize(m_p2sp);
    }
    StoredP2spRows(const StoredP2spRows&) = delete;
    StoredP2spRows& operator=(const StoredP2spRows&) = delete;

    void Insert(int i) {
        sqlite3_bind_int64(m_task, 1, StoredP2spTaskId(i));
        sqlite3_bind_int(m_task, 2, i % 5);
        sqlite3_bind_int(m_task, 3, i);
        sqlite3_bind_int64(m_p2sp, 1, StoredP2spTaskId(i));
        StepToDone(m_task);
        StepToDone(m_p2sp);
    }

private:
    sqlite3_stmt* m_task = nullptr;
    sqlite3_stmt* m_p2sp = nullptr;
};

// The statements rowSql(0) .. rowSql(rows - 1) in one transaction, as one text.
template <class RowSql>
std::string InOneTransaction(int rows, RowSql rowSql) {
    std::string sql = "BEGIN;";
    for (int i = 0; i < rows; ++i) sql += rowSql(i);
    sql += "COMMIT;";
    return sql;
}

// The kernel's routing of its message window's messages into the executor.
class CommandHost final : public ZkTorvane::ICommandProcessorHost,
                          public ZkTorvane::IWindowMessageHandler {
public:
    explicit CommandHost(ZkTorvane::CStatementSet* set)
        : m_set(set), m_window(this), m_executor(this) {
        if (!m_window.Create() || !m_executor.Init()) std::abort();
    }
    ~CommandHost() { m_executor.Shutdown(); }
    ZkTorvane::CMessageWindow* GetMessageWindow() override { return &m_window; }
    ZkTorvane::CStatementSet* GetStatementSet() override { return m_set; }
    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult, uint32_t mapId) override {
        return m_executor.ProcessWindowMessage(window, message, wParam, lParam, pResult, mapId);
    }
    ZkTorvane::CCommandProcessor& executor() { return m_executor; }
    // Pumps messages until the executor has finished everything submitted.
    void Drain() {
        if (!os::PumpMessages([&] { return !m_executor.IsBusy(); }, 600000)) std::abort();
    }

private:
    ZkTorvane::CStatementSet* m_set;
    ZkTorvane::CMessageWindow m_window;
    ZkTorvane::CCommandProcessor m_executor;
};

// Submits the start-up list command as the kernel does, target hearing its
// items and completion, and pumps messages until done().
template <class Target, class Done>
void LoadStartupList(CommandHost& host, Target* target, Done done) {
    auto list = std::make_unique<ZkTorvane::CTaskListLoadCommand>();
    if (list->SetCallback(static_cast<ZkTorvane::ILoadInitiallyCallback*>(target), nullptr, 1) !=
            S_OK ||
        list->QueueStatements(target) != 0 || host.executor().Submit(list.release()) != S_OK ||
        !os::PumpMessages(done, 600000))
        std::abort();
}

// Runs commands one at a time on this thread as the serial worker runs them and
// the interface thread completes them: Execute against the host's statement
// set, OnResult, delete. The queue's hand-offs between the threads are left out
// (command_bench measures them).
class InlineCommands final : public ZkTorvane::CCommandProcessorBase {
public:
    explicit InlineCommands(CommandHost& host) : CCommandProcessorBase(&host.executor()) {}
    // Takes the command over.
    void Run(ZkTorvane::CCommand* command) {
        const std::unique_ptr<ZkTorvane::CCommand> owned(command);
        command->SetProcessor(this);
        if (!command->Execute()) std::abort();
        (void)command->OnResult(S_OK);
    }
    HRESULT Enqueue(std::unique_ptr<ZkTorvane::CCommand>&, int*) override { return E_NOTIMPL; }
    HRESULT BeforeResult(ZkTorvane::CCommand*, HRESULT) override { return 0; }
    HRESULT AfterResult(ZkTorvane::CCommand*, HRESULT, HRESULT commandResult) override {
        return commandResult;
    }
    void OnFailed(ZkTorvane::CCommand*) override {}
};

// The kernel's side of a write benchmark on db's file: build(i, transaction)
// makes item i's command. Begin, Run(from, to) and Commit run the commands of
// items [from, to) as the worker runs them and complete them, inside the storage
// transaction when one was begun (as its operations begin and commit it on the
// worker); ThroughExecutor(items) submits them to the executor inside a storage
// transaction and drains it (an update the queue absorbs answers E_PENDING).
// Each answers its seconds.
class CommandWrites {
public:
    using Build = std::function<ZkTorvane::CCommand*(int item, uint32_t transaction)>;
    CommandWrites(TaskDatabase* db, Build build)
        : m_db(db), m_host(&db->set), m_build(std::move(build)) {}

    double Begin() {
        return SecondsOf([&] {
            m_transaction = m_db->set.AllocateSavepointId();
            if (!m_db->set.BeginTransaction(m_transaction)) std::abort();
        });
    }
    double Run(int from, int to) {
        return SecondsOf([&] {
            for (int i = from; i < to; ++i) m_inline.Run(m_build(i, m_transaction));
        });
    }
    double Commit() {
        return SecondsOf([&] {
            if (m_db->set.CommitTransaction(m_transaction) != S_OK) std::abort();
            m_db->set.FreeSavepointId(m_transaction);
        });
    }
    double ThroughExecutor(int items) {
        os::ComPtr<ZkTorvane::IStorageTransaction> transaction;
        if (ZkTorvane::CStorageTransaction::CreateInstance(&m_host.executor(), &m_db->set,
                                                           transaction.Put()) != S_OK) {
            std::abort();
        }
        const auto start = Clock::now();
        if (transaction->Begin() != S_OK) std::abort();
        for (int i = 0; i < items; ++i) {
            const HRESULT hr = m_host.executor().Submit(m_build(i, 0));
            if (hr != S_OK && hr != E_PENDING) std::abort();
        }
        if (transaction->Commit() != S_OK) std::abort();
        m_host.Drain();
        const double seconds = Seconds(Clock::now() - start);
        if (sqlite3_get_autocommit(m_db->set.GetHandle()) == 0) std::abort();
        return seconds;
    }

private:
    TaskDatabase* m_db;
    CommandHost m_host;
    InlineCommands m_inline{m_host};
    Build m_build;
    uint32_t m_transaction = 0;
};

}  // namespace zk::bench
