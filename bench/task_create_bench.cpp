// P2SP task inserts through the kernel's create command against the same rows
// written with bare prepared sqlite3 statements, in the same run on files of
// their own. Per task the command holds the TaskBase insert, the "MaxTaskId"
// upsert (its two statements, kept together) and the P2spTask insert, which run
// in the command's savepoint; the bare side binds the same values to the same
// SQL, prepared once, in a savepoint per task:
// - "InTransaction": 10,000 tasks inside one storage transaction (a batch);
// - "Plain": 200 tasks, each committing on its own (the ordinary commit, which
//   waits for the disk on both sides).
// The kernel's side is the command as it runs: built on the interface thread,
// its statements run as the serial worker runs them, completed and deleted.
// The hand-offs between the threads are the command path's cost (command_bench);
// "ThroughExecutor" adds them, submitting the same commands to the executor.
// Each reports "ratio" = kernel time / bare time, the median of its iterations.
// - "ThroughTaskMgr": a script's way, on a whole kernel: 1,000 to 100,000 P2SP
//   tasks created through the task manager, each committed and let go of at
//   once, until the kernel is idle; the interface thread's time per task
//   ("thread_us_per_task", which stays flat when every keeper step costs
//   constant time) and the heap the kernel holds per task at the end
//   ("bytes_per_task", the trim having unloaded what nobody holds).
// - "ThroughTaskMgrAgainstBare": the same path timed on the wall clock until
//   every insert was answered, against the bare rows of as many tasks in one
//   transaction on a file of its own, the sides alternating first; "ratio" as
//   above. Every 50,000 tasks it waits for the kernel to be idle, as a client
//   must below the serial queue's limit of pending commands. The folder is the
//   temporary one: TMPDIR chooses the disk.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "category/CategoryMgr.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "kernel/TaskMgrInterfaces.h"
#include "kernel/torvane/Torvane.h"
#include "platform/MessageLoop.h"
#include "platform/ResourceUsage.h"
#include "platform/com/Com.h"
#include "platform/text/Text.h"
#include "storage/ConfigurationStore.h"
#include "storage/task/TaskCreateCommand.h"
#include "task/model/Task.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kBatchTasks = 10000;
constexpr int kPlainTasks = 200;
constexpr int kTasksBetweenDrains = 50000;
constexpr int64_t kTaskIdLowBits = 5;
const std::u16string kMaxTaskId = u"MaxTaskId";

// What one task stores; both sides read it.
struct TaskValues {
    int64_t taskId = 0;
    std::u16string savePath = u"/home/user/Downloads/";
    std::u16string url;
    std::u16string name;
    std::vector<uint8_t> blockInfo = std::vector<uint8_t>(48, 1);
    void For(int i) {
        taskId = (int64_t{i + 1} << 26) | kTaskIdLowBits;
        const std::u16string number = os::FromUtf8(std::to_string(i));
        url = u"http://mirror.example.org/releases/" + number + u"/pkg.tar.gz";
        name = u"pkg-" + number + u".tar.gz";
    }
};

// A committed P2SP task with an extra, as the family fills its insert values.
class Task : public IP2spTaskInsertSource {
public:
    using Interfaces = os::InterfaceMap<IP2spTaskInsertSource, ITaskInsertSource>;
    TaskValues values;
    CConfigurationStore* store = nullptr;
    TaskBaseInsertValues BaseValues() const {
        TaskBaseInsertValues v;
        v.taskId = values.taskId;
        v.type = 1;
        v.status = 1;
        v.savePath = values.savePath;
        v.name = values.name;
        v.blockInfo = values.blockInfo;
        return v;
    }
    CConfigurationStore* GetConfigurationStore() override { return store; }
    void OnInsertCompleted(HRESULT result, bool kept) override {
        if (FAILED(result) || !kept) std::abort();
    }
    void GetP2spValues(P2spTaskInsertValues* p) override {
        p->url = values.url;
        p->extra = P2spTaskInsertValues::Extra{};
    }

protected:
    ~Task() = default;
};

// The kernel's file, made before the writes that use it.
struct KernelFile {
    TaskDatabase db{"zk_task_create_bench_"};
};

// The kernel's side on a file of its own: the create command per task.
class KernelInserter : KernelFile, public CommandWrites {
public:
    KernelInserter() : CommandWrites(&db, [this](int i, uint32_t t) { return MakeCommand(i, t); }) {
        if (!m_store.Init(&db.set, StatementId::kSelectConfiguration,
                          StatementId::kInsertConfiguration, StatementId::kUpdateConfiguration) ||
            !m_store.Load()) {
            std::abort();
        }
        m_task->store = &m_store;
    }
    double Insert(int from, int to) { return Run(from, to); }

private:
    CP2spTaskSaveCommand* MakeCommand(int i, uint32_t transaction) {
        m_task->values.For(i);
        auto* command = new CP2spTaskSaveCommand;
        command->SetTransaction(transaction);
        if (command->BuildP2spTaskInsert(m_task.Get(), m_task->BaseValues()) != S_OK) std::abort();
        return command;
    }

    CConfigurationStore m_store;
    os::ComPtr<Task> m_task = os::ComObject<Task>::Create();
};

// The statement table's SQL of an id, as the set expands it.
std::u16string Sql(StatementId id) {
    std::u16string sql;
    ExpandSqlTemplate(StatementTable[StatementIndex(id)].sql, SqlMacroTable, nullptr, &sql,
                      nullptr);
    return sql;
}

// The same rows through bare sqlite3 on a file of its own: each statement
// prepared once, bound and stepped per task.
class BareInserter {
public:
    BareInserter() : m_db("zk_task_create_bench_") {
        Prepare(Sql(StatementId::kInsertTaskBase), &m_base, 1);
        Prepare(Sql(StatementId::kInsertP2spTask), &m_p2sp, 1);
        Prepare(Sql(StatementId::kUpdateConfiguration), m_counter, 2);
        Prepare(u"SAVEPOINT Task", &m_savepoint, 1);
        Prepare(u"RELEASE Task", &m_release, 1);
        Prepare(u"BEGIN", &m_begin, 1);
        Prepare(u"COMMIT", &m_commit, 1);
    }
    ~BareInserter() {
        for (sqlite3_stmt* st : {m_base, m_p2sp, m_counter[0], m_counter[1], m_savepoint, m_release,
                                 m_begin, m_commit}) {
            sqlite3_finalize(st);
        }
    }

    double Begin() {
        return SecondsOf([&] { StepToDone(m_begin); });
    }
    double Commit() {
        return SecondsOf([&] { StepToDone(m_commit); });
    }
    double Insert(int from, int to) {
        const auto start = Clock::now();
        for (int i = from; i < to; ++i) {
            m_values.For(i);
            StepToDone(m_savepoint);
            BindBase();
            StepToDone(m_base);
            for (sqlite3_stmt* st : m_counter) {
                sqlite3_bind_int64(st, 1, m_values.taskId >> 26);
                Text(st, 2, u"");
                Text(st, 3, kMaxTaskId);
                StepToDone(st);
            }
            BindP2sp();
            StepToDone(m_p2sp);
            StepToDone(m_release);
        }
        return Seconds(Clock::now() - start);
    }

private:
    void Prepare(const std::u16string& sql, sqlite3_stmt** statements, int count) {
        const void* rest = sql.c_str();
        for (int i = 0; i < count; ++i) {
            if (sqlite3_prepare16_v3(m_db.handle(), rest, -1, SQLITE_PREPARE_PERSISTENT,
                                     &statements[i], &rest) != SQLITE_OK) {
                std::abort();
            }
        }
    }
    // Texts stored with their terminator, as the kernel stores them.
    static void Text(sqlite3_stmt* st, int n, const std::u16string& text) {
        if (text.empty()) {
            sqlite3_bind_text16(st, n, u"", 0, SQLITE_STATIC);
        } else {
            sqlite3_bind_text16(st, n, text.c_str(), static_cast<int>((text.size() + 1) * 2),
                                SQLITE_STATIC);
        }
    }
    static void Blob(sqlite3_stmt* st, int n, const std::vector<uint8_t>& bytes) {
        static const uint8_t kEmpty = 0;
        sqlite3_bind_blob64(st, n, bytes.empty() ? &kEmpty : bytes.data(), bytes.size(),
                            SQLITE_STATIC);
    }
    // Every value the create command binds for this task, at its position.
    void BindBase() {
        sqlite3_stmt* st = m_base;
        const TaskValues& v = m_values;
        sqlite3_bind_int64(st, 1, v.taskId);
        sqlite3_bind_int(st, 2, 1);
        sqlite3_bind_int(st, 3, 1);
        Text(st, 4, v.savePath);
        for (int n : {5, 6, 7, 8, 9, 11, 12}) sqlite3_bind_int64(st, n, 0);
        sqlite3_bind_int(st, 10, 0);
        sqlite3_bind_int(st, 13, 0);
        Text(st, 14, v.url);
        Text(st, 15, u"");
        sqlite3_bind_int64(st, 16, 0);
        Text(st, 17, v.name);
        Text(st, 20, u"");
        sqlite3_bind_int(st, 21, -1);
        sqlite3_bind_int(st, 23, 0);
        sqlite3_bind_int(st, 24, 1);
        Text(st, 25, u"");
        for (int n : {26, 27, 28}) sqlite3_bind_int(st, n, 0);
        Blob(st, 29, v.blockInfo);
        sqlite3_bind_int(st, 30, 0);
        sqlite3_bind_int(st, 31, 0);
        Blob(st, 32, {});
        for (int n : {33, 34, 35, 36, 37, 39}) sqlite3_bind_int64(st, n, 0);
        sqlite3_bind_int(st, 38, 0);
        sqlite3_bind_int(st, 40, 0);
        Blob(st, 41, {});
        sqlite3_bind_int(st, 42, 0);
        Blob(st, 43, {});
        for (int n : {44, 45, 46}) sqlite3_bind_int(st, n, -1);
    }
    void BindP2sp() {
        sqlite3_stmt* st = m_p2sp;
        sqlite3_bind_int64(st, 1, m_values.taskId);
        sqlite3_bind_int(st, 2, 0);
        sqlite3_bind_int(st, 3, 0);
        Text(st, 4, u"");
        sqlite3_bind_int(st, 5, 0);
        sqlite3_bind_int64(st, 6, 0);
        sqlite3_bind_int(st, 7, -1);
        sqlite3_bind_int(st, 8, -1);
        sqlite3_bind_int(st, 9, 5);
        sqlite3_bind_int(st, 10, 0);
        sqlite3_bind_int(st, 11, 0);
        Blob(st, 12, {});
        sqlite3_bind_int(st, 13, -1);
        sqlite3_bind_int(st, 14, 0);
        sqlite3_bind_int64(st, 15, 0);
    }

    TaskDatabase m_db;
    TaskValues m_values;
    sqlite3_stmt* m_base = nullptr;
    sqlite3_stmt* m_p2sp = nullptr;
    sqlite3_stmt* m_counter[2] = {};
    sqlite3_stmt* m_savepoint = nullptr;
    sqlite3_stmt* m_release = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_commit = nullptr;
};

const auto kInsert = [](auto& side, int from, int to) { return side.Insert(from, to); };

void BM_P2spInsertInTransaction(benchmark::State& state) {
    CompareInTurns<KernelInserter, BareInserter>(state, "task", kBatchTasks, true, kInsert);
}
void BM_P2spInsertPlain(benchmark::State& state) {
    CompareInTurns<KernelInserter, BareInserter>(state, "task", kPlainTasks, false, kInsert);
}
void BM_P2spInsertThroughExecutor(benchmark::State& state) {
    CompareThroughExecutor<KernelInserter, BareInserter>(state, "task", kBatchTasks, kInsert);
}

// A started kernel on a folder of its own; uninitialised at the end.
class KernelOnFolder {
public:
    KernelOnFolder() {
        m_kernel = os::ComObject<CTorvane>::Create(&CCategoryMgr::Create);
        if (m_kernel->InitializeInitially(m_path.c_str()) != S_OK ||
            m_kernel->InitializeAsync(0, nullptr, 0) != S_OK ||
            !os::PumpMessages([&] { return m_kernel->IsAsyncInitialized(); }, 60000) ||
            m_kernel->GetTaskMgr(m_manager.Put()) != S_OK) {
            std::abort();
        }
    }
    ~KernelOnFolder() {
        m_manager = nullptr;
        (void)m_kernel->Uninitialize();
    }
    // Makes, commits and lets go of tasks new P2SP tasks; answers the seconds
    // until every insert was answered.
    double CreateAndCommit(int tasks) {
        const auto start = Clock::now();
        for (int i = 0; i < tasks; ++i) {
            const std::u16string name = u"pkg-" + os::FromUtf8(std::to_string(i)) + u".tar.gz";
            const std::u16string url = u"http://mirror.example.org/releases/" + name;
            os::ComPtr<IP2spTask> p2sp;
            os::ComPtr<ITask> task;
            if (m_manager->CreateP2spTask(url.c_str(), nullptr, m_path.c_str(), name.c_str(), u"",
                                          p2sp.Put()) != S_OK ||
                p2sp.As(&task) != S_OK || task->Commit() != S_OK) {
                std::abort();
            }
            if ((i + 1) % kTasksBetweenDrains == 0) WaitIdle();
        }
        WaitIdle();
        return Seconds(Clock::now() - start);
    }

private:
    void WaitIdle() {
        if (!os::PumpMessages([&] { return m_kernel->IsBusy() == S_FALSE; }, 3600000)) std::abort();
    }

    TempDir m_folder{"zk_task_create_bench_"};
    const std::u16string m_path = m_folder.File("");
    os::ComPtr<CTorvane> m_kernel;
    os::ComPtr<ITaskMgr> m_manager;
};

void BM_P2spCreateThroughTaskMgrAgainstBare(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    MedianRatio ratio;
    for (auto _ : state) {
        double k = 0;
        double b = 0;
        const auto kernelSide = [&] {
            KernelOnFolder kernel;
            k = kernel.CreateAndCommit(tasks);
        };
        const auto bareSide = [&] {
            BareInserter bare;
            b = bare.Begin() + bare.Insert(0, tasks) + bare.Commit();
        };
        if (ratio.Count() % 2 == 0) {
            kernelSide();
            bareSide();
        } else {
            bareSide();
            kernelSide();
        }
        ratio.Add(state, k, b);
    }
    ratio.Report(state, "task", tasks);
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Creates, commits and lets go of tasks P2SP tasks on a fresh kernel in
// folder: the interface thread's seconds and the heap bytes per task.
std::array<double, 2> CreateThroughTaskMgr(const std::u16string& folder, int tasks) {
    const uint64_t before = os::HeapBytesInUse();
    os::ComPtr<CTorvane> kernel = os::ComObject<CTorvane>::Create(&CCategoryMgr::Create);
    if (kernel->InitializeInitially(folder.c_str()) != S_OK) std::abort();
    if (kernel->InitializeAsync(0, nullptr, 0) != S_OK) std::abort();
    if (!os::PumpMessages([&] { return kernel->IsAsyncInitialized(); }, 600000)) std::abort();
    os::ComPtr<ITaskMgr> manager;
    if (kernel->GetTaskMgr(manager.Put()) != S_OK) std::abort();
    const double start = ThreadSeconds();
    for (int i = 0; i < tasks; ++i) {
        const std::u16string number = os::FromUtf8(std::to_string(i));
        const std::u16string url = u"http://mirror.example.org/releases/" + number + u"/pkg.tar.gz";
        const std::u16string name = u"pkg-" + number + u".tar.gz";
        os::ComPtr<IP2spTask> p2sp;
        if (manager->CreateP2spTask(url.c_str(), nullptr, folder.c_str(), name.c_str(), u"",
                                    p2sp.Put()) != S_OK)
            std::abort();
        os::ComPtr<ITask> task;
        if (p2sp.As(&task) != S_OK || FAILED(task->Commit())) std::abort();
        // The completions come back as a script's loop would take them.
        if (i % 256 == 255) (void)os::PumpMessages(nullptr, 0);
    }
    if (!os::PumpMessages([&] { return kernel->IsBusy() == S_FALSE; }, 600000)) std::abort();
    const double seconds = ThreadSeconds() - start;
    const uint64_t after = os::HeapBytesInUse();
    manager = nullptr;
    (void)kernel->Uninitialize();
    return {seconds, after > before ? static_cast<double>(after - before) / tasks : 0.0};
}

void BM_P2spCreateThroughTaskMgr(benchmark::State& state) {
    const int tasks = static_cast<int>(state.range(0));
    std::vector<double> seconds, bytes;
    for (auto _ : state) {
        TempDir dir("zk_task_create_bench_mgr_");
        const auto values = InChild<2>([&] { return CreateThroughTaskMgr(dir.File(""), tasks); });
        state.SetIterationTime(values[0]);
        seconds.push_back(values[0]);
        bytes.push_back(values[1]);
    }
    state.counters["thread_us_per_task"] = Median(seconds) * 1e6 / tasks;
    state.counters["bytes_per_task"] = Median(bytes);
}

}  // namespace

// First: its children are forked before any kernel thread runs in this process.
BENCHMARK(BM_P2spCreateThroughTaskMgr)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_P2spCreateThroughTaskMgrAgainstBare)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_P2spInsertInTransaction)
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_P2spInsertPlain)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_P2spInsertThroughExecutor)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
