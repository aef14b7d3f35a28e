// Task loading as the kernel takes it, against bare sqlite3 reads of the same
// columns, in one run:
// - start-up into task objects: 100,000 stored P2SP tasks, first thing in a
//   fresh process, through the start-up list command (the basics) and one
//   level-0 task-load command over every basic, read by the task loader into
//   real P2SP task objects; against one bare join scan of the same columns in
//   a fresh process of its own. Also reports the longest time the interface
//   thread held its loop meanwhile ("max_hold_ms");
// - the 10 file rows of one BitTorrent task (kLoadBtFileAll) among 100,000 file
//   rows, found through BtFile's task index, against stepping the same SELECT
//   ("kernel_ms"; without the index each read scans all of BtFile).
// Each reports "ratio" = kernel time / bare time, the median over iterations.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchFixtures.h"
#include "engine/DownloadInterface.h"
#include "family/p2sp/P2spTaskLoadFamily.h"
#include "family/p2sp/P2spTaskServices.h"
#include "platform/text/Text.h"
#include "storage/sql/StatementTable.h"
#include "storage/task/TaskListLoadCommand.h"
#include "storage/task/TaskLoadStatement.h"
#include "task/basic/TaskBasic.h"
#include "task/load/LoadedTaskBasic.h"
#include "task/load/TaskLoadEntryPoints.h"
#include "task/load/TaskLoader.h"
#include "testing/QuietTaskManager.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kRows = 100000;
constexpr int64_t kBtTaskId = 1;
constexpr size_t kBtFiles = 10;

// The statement table's SQL of id with its table names filled in by hand, as a
// program without the statement set would write it.
std::string BareSql(StatementId id) {
    std::string sql;
    for (const StatementTemplate* t = StatementTable; t->id != StatementId::kNone; ++t)
        if (t->id == id) sql = os::ToUtf8(t->sql);
    for (size_t at; (at = sql.find("$:")) != std::string::npos;) {
        const size_t end = sql.find('$', at + 2);
        sql.replace(at, end - at + 1, sql.substr(at + 2, end - at - 2));
    }
    return sql;
}

// The columns of the start-up list and of the P2SP base level in one join
// scan of every P2SP task: what a program that reads them bare would run.
std::string BareStartupSql() {
    std::string sql = BareSql(StatementId::kLoadP2spBase);
    sql.erase(sql.find(" WHERE "));
    sql.insert(sizeof "SELECT " - 1,
               "_TaskBase.CategoryId,_TaskBase.Type,_TaskBase.Status,_TaskBase.UserRead,"
               "_TaskBase.Playable,");
    return sql;
}

// Steps sql to the end reading every column in place; the rows seen.
int64_t BareRead(sqlite3* h, const std::string& sql, int64_t bind = -1) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) std::abort();
    if (bind >= 0) sqlite3_bind_int64(s, 1, bind);
    const int columns = sqlite3_column_count(s);
    int64_t rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER:
                    benchmark::DoNotOptimize(sqlite3_column_int64(s, c));
                    break;
                case SQLITE_TEXT:
                    benchmark::DoNotOptimize(sqlite3_column_text16(s, c));
                    break;
                case SQLITE_BLOB:
                    benchmark::DoNotOptimize(sqlite3_column_blob(s, c));
                    break;
                default:
                    break;
            }
        }
        ++rows;
    }
    sqlite3_finalize(s);
    return rows;
}

// TaskDb.dat in a folder of its own with kRows P2SP tasks, each with the
// texts and ids a downloaded file has, and kRows file rows, kBtFiles of them
// of one BitTorrent task; built once.
struct Fixture : TaskDatabase {
    Fixture() : TaskDatabase("zk_task_load_bench_") {
        sqlite3* h = handle();
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        StoredP2spRows tasks(h);
        sqlite3_stmt* file = nullptr;
        sqlite3_prepare_v2(h,
                           "INSERT INTO BtFile(BtFileId,BtTaskId,FileIndex,Download,FileSize,"
                           "FilePath,FileName) VALUES(?1,?2,?3,1,4096,'dir/','name.bin')",
                           -1, &file, nullptr);
        for (int i = 0; i < kRows; ++i) {
            tasks.Insert(i);
            sqlite3_bind_int64(file, 1, i + 1);
            sqlite3_bind_int64(file, 2, size_t(i) < kBtFiles ? kBtTaskId : kBtTaskId + 1);
            sqlite3_bind_int64(file, 3, i);
            StepToDone(file);
        }
        sqlite3_finalize(file);
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// The task manager as far as loading reaches it: the quiet one with the P2SP face.
class Manager final : public CQuietTaskManager, public IP2spTaskServices {
public:
    ITaskManagerServices* GetTaskServices() override { return this; }
    IP2spTaskUpdateSink* GetP2spUpdateSink() override { return nullptr; }
    void FireUrlChanged(IP2spTask*) override {}
    void FireP2spExtraPropertyChanged(IP2spTask*, uint32_t) override {}
    void FireP2spStatusDetailChanged(IP2spTaskStatusDetail*, uint32_t) override {}
};

// The task manager's side of start-up: basics made from the list's rows and
// kept by id, the real P2SP family, loads counted.
class CStartupTarget : public ITaskListLoadTarget,
                       public ILoadInitiallyCallback,
                       public ITaskLoadReport {
public:
    using Interfaces = os::InterfaceMap<ITaskListLoadTarget, ILoadInitiallyCallback>;

    explicit CStartupTarget(Manager* manager) : m_manager(manager), m_p2sp(manager) {}

    bool IsLoadedInitially() override { return listLoaded; }
    bool IsTaskKnown(int64_t id) override { return m_known.count(id) != 0; }
    HRESULT AddLoadedTaskBasic(const CLoadedTaskBasicRow& row, os::IUnknown** ppBasic) override {
        os::ComPtr<CTaskBasic> basic;
        HRESULT hr = CreateLoadedTaskBasic(m_manager, row, &basic);
        if (FAILED(hr)) return hr;
        m_known.emplace(row.taskId, basic.Get());
        basics.push_back(basic.Get());
        *ppBasic = static_cast<ITaskBasic*>(basic.Detach());
        return S_OK;
    }
    void OnLoadedInitially(HRESULT result) override { listLoaded = SUCCEEDED(result); }
    HRESULT ItemLoaded(os::IUnknown*, uint32_t, os::IUnknown*) override { return S_OK; }
    HRESULT Complete(os::IUnknown*, HRESULT, uint32_t) override { return S_OK; }

    ITaskLoadFamily* GetLoadFamily(uint32_t type) override { return type == 1 ? &m_p2sp : nullptr; }
    void RegisterTask(CTaskBasic*) override { ++registered; }
    void OnTaskLoaded(CTaskBasic*) override { ++loaded; }
    void OnTaskLoadFailed(CTaskBasic*, HRESULT) override { std::abort(); }
    void OnNothingToLoad(HRESULT) override { completed = true; }
    void OnLoadCompleted(HRESULT) override { completed = true; }

    std::vector<CTaskBasic*> basics;  // held by the known ones, in list order
    bool listLoaded = false;
    bool completed = false;
    int registered = 0;
    int loaded = 0;

protected:
    ~CStartupTarget() = default;

private:
    Manager* m_manager;
    CP2spTaskLoadFamily m_p2sp;
    std::unordered_map<int64_t, os::ComPtr<CTaskBasic>> m_known;
};

enum StartupValue { kSeconds, kLongestHold, kListSeconds };

// The kernel's start-up in this process: the file opened and checked, then
// the start-up list and one level-0 load of every basic it made, the loop
// pumped throughout as the host pumps it. The task objects stay (the process
// ends without unwinding).
std::array<double, 3> KernelStartup(const std::u16string& path) {
    // The kernel has its engine before it loads a task.
    if (!CDownloadInterface::Load()) std::abort();
    CheckedDatabase db(path);
    Manager manager;
    CommandHost host(&db.set);
    auto target = os::ComObject<CStartupTarget>::Create(&manager);
    LoopProbe probe;
    const auto start = Clock::now();
    probe.Start();
    LoadStartupList(host, target.Get(), [&] { return target->listLoaded; });
    const double listSeconds = Seconds(Clock::now() - start);
    auto loader = os::ComObject<CTaskLoader>::Create(target.Get(), &db.set.GetSealer());
    auto load = std::make_unique<CTaskLoadCommand>(loader.Get());
    if (LoadEveryStoredTask(load.get(), target->basics, 0) != 0 ||
        host.executor().Submit(load.release()) != S_OK ||
        !os::PumpMessages([&] { return target->completed; }, 600000))
        std::abort();
    const double seconds = Seconds(Clock::now() - start);
    const double hold = probe.Stop();
    if (target->loaded != kRows || target->registered != kRows) std::abort();
    return {seconds, hold, listSeconds};
}

// The same columns bare in this process, after the same quick_check the
// kernel's open runs (so both find the same pages cached).
double BareStartup(const std::u16string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open16(path.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "PRAGMA quick_check", nullptr, nullptr, nullptr);
    const std::string sql = BareStartupSql();
    const auto start = Clock::now();
    const int64_t rows = BareRead(db, sql);
    const double seconds = Seconds(Clock::now() - start);
    sqlite3_close(db);
    if (rows != kRows) std::abort();
    return seconds;
}

void BM_StartupIntoTaskObjects(benchmark::State& state) {
    const std::u16string path = Shared().File("TaskDb.dat");
    std::vector<double> ratios;
    double kernel = 0, bare = 0, list = 0, hold = 0;
    for (auto _ : state) {
        const auto k = InChild<3>([&] { return KernelStartup(path); });
        const double b = InChild([&] { return BareStartup(path); });
        state.SetIterationTime(k[kSeconds]);
        kernel += k[kSeconds];
        list += k[kListSeconds];
        bare += b;
        hold = std::max(hold, k[kLongestHold]);
        ratios.push_back(k[kSeconds] / b);
    }
    const auto n = static_cast<double>(ratios.size());
    state.counters["kernel_ms"] = kernel * 1000 / n;
    state.counters["list_ms"] = list * 1000 / n;
    state.counters["bare_ms"] = bare * 1000 / n;
    state.counters["max_hold_ms"] = hold * 1000;
    state.counters["ratio"] = Median(ratios);
}

void BM_BtFileRowsOfOneTask(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string sql = BareSql(StatementId::kLoadBtFileAll);
    std::vector<double> ratios;
    double kernel = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        CTaskLoadStatement files(kBtFileTableGroup, kAllColumns);
        const uint64_t id[] = {kBtTaskId};
        files.SetTaskIds(id);
        if (!f.set.Execute(&files) || files.GetRowCount() != kBtFiles) std::abort();
        const auto b = Clock::now();
        BareRead(f.set.GetHandle(), sql, kBtTaskId);
        const auto c = Clock::now();
        state.SetIterationTime(Seconds(b - a));
        kernel += Seconds(b - a);
        ratios.push_back(Seconds(b - a) / Seconds(c - b));
    }
    state.counters["kernel_ms"] = kernel * 1000 / static_cast<double>(ratios.size());
    state.counters["ratio"] = Median(ratios);
}

}  // namespace

// Nine fresh processes a side: one process's run of a whole-file read varies by
// a third from the next one's, and the median of five pairs still followed it.
BENCHMARK(BM_StartupIntoTaskObjects)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_BtFileRowsOfOneTask)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK_MAIN();
