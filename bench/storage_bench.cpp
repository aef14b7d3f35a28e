// The task table through the statement set against the same SQL through the
// bare sqlite3 API, measured in the same run on files of their own (the inserts
// of TaskBase rows through the kernel's commands are task_create_bench's):
// - reading 100,000 TaskBase rows back with the start-up list (kSelectTaskList,
//   integers only) and with a free selection of text, blob and integer columns
//   (kSelectTaskColumns), against stepping the same SELECT and reading every
//   column in place.
// - the start-up list first thing in a fresh process as the kernel reads it:
//   the list command through the executor, its rows handed to the task
//   manager's side, which makes one item per row; against a bare
//   one-call-per-value scan handing the same values to the same target in a
//   fresh process of its own; with the longest time the loop was held;
// - the peak memory that reading the start-up list of 100,000 and 1,000,000 rows
//   adds, streamed and kept;
// - inserting 100,000 BitTorrent file rows (kInsertBtFile, a statement per row
//   as the BitTorrent insert builds them, inside one savepoint) into a file with
//   the index of BtFile by task id, against the same into a file without it:
//   the cost of that index on insert ("set_ms" is the indexed file's);
// - opening a file of 100,000 rows: the schema check of a fresh connection, whose
//   PRAGMA quick_check reads every page, against the quick_check alone and a bare
//   scan of the start-up list.
// Each benchmark reports "ratio" = statement set time / bare time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "BenchFixtures.h"
#include "platform/ResourceUsage.h"
#include "platform/text/Text.h"
#include "storage/sql/SqlRowReader.h"
#include "storage/sql/SqliteDatabase.h"
#include "storage/sql/StatementTable.h"
#include "storage/sql/StorageStatement.h"
#include "storage/task/TaskListLoadCommand.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kRows = 100000;

// The per-row values, shared by both paths so they store the same bytes.
struct RowValues {
    std::u16string savePath = u"/home/user/Downloads/";
    std::u16string url;
    std::u16string name;
    uint8_t cid[20] = {};
    void For(int i) {
        url = u"http://mirror.example.org/releases/" + os::FromUtf8(std::to_string(i)) +
              u"/pkg.tar.gz";
        name = u"pkg-" + os::FromUtf8(std::to_string(i)) + u".tar.gz";
        for (int b = 0; b < 20; ++b) cid[b] = static_cast<uint8_t>(i + b);
    }
};

void SetText(CStorageStatement* s, size_t index, const std::u16string& text) {
    s->SetTextValue(index, text.c_str(), static_cast<int>(text.size()));
}

// Parameter positions of kInsertTaskBase (index = ?n - 1).
void FillInsert(CStorageStatement* s, int i, const RowValues& v) {
    s->SetInt64Param(0, (int64_t{i} << 26) | 5);
    s->SetInt32Param(1, 1);
    s->SetInt32Param(2, 7);
    SetText(s, 3, v.savePath);
    s->SetInt64Param(4, 1 << 20);
    s->SetInt64Param(8, 1700000000);
    SetText(s, 13, v.url);
    s->SetInt64Param(15, 1 << 20);
    SetText(s, 16, v.name);
    s->SetBlobValue(17, v.cid, 20);
    s->SetInt32Param(20, i % 7);
    s->SetInt32Param(45, 936);
}

// Fills the file with rows 0 .. rows - 1 inside one savepoint.
void InsertThroughSet(CheckedDatabase& db, int rows = kRows) {
    RowValues values;
    if (!db.set.BeginSavepoint(1)) std::abort();
    for (int i = 0; i < rows; ++i) {
        values.For(i);
        CStorageStatement insert(StatementId::kInsertTaskBase);
        FillInsert(&insert, i, values);
        if (!db.set.Execute(&insert)) std::abort();
    }
    if (!db.set.ReleaseSavepoint(1)) std::abort();
}

// The expanded text of a template, as the set would prepare it.
std::u16string Sql(StatementId id, const std::u16string& fragment1 = u"",
                   const std::u16string& fragment2 = u"") {
    std::u16string text = StatementTable[StatementIndex(id)].sql;
    auto replace = [&](const std::u16string& marker, const std::u16string& with) {
        for (size_t at; (at = text.find(marker)) != std::u16string::npos;)
            text.replace(at, marker.size(), with);
    };
    replace(u"$?1$", fragment1);
    replace(u"$?2$", fragment2);
    std::u16string out;
    ExpandSqlTemplate(text, SqlMacroTable, nullptr, &out, nullptr);
    return out;
}

// The two sides' times per iteration. "ratio" is the median of the
// per-iteration ratios, so that a burst of load on the machine during one
// iteration does not decide it.
class RatioSeries {
public:
    void Add(benchmark::State& state, double set, double bare) {
        state.SetIterationTime(set);
        m_set += set;
        m_bare += bare;
        m_ratios.push_back(set / bare);
    }
    void Report(benchmark::State& state, int64_t rowsPerIteration) {
        const auto n = static_cast<double>(m_ratios.size());
        std::sort(m_ratios.begin(), m_ratios.end());
        state.counters["set_ms"] = m_set * 1000 / n;
        state.counters["bare_ms"] = m_bare * 1000 / n;
        state.counters["ratio"] = m_ratios[m_ratios.size() / 2];
        state.SetItemsProcessed(rowsPerIteration * static_cast<int64_t>(m_ratios.size()));
    }

private:
    double m_set = 0;
    double m_bare = 0;
    std::vector<double> m_ratios;
};

// What both inserters share: they add up the time of the work they run.
class TimedInserter {
public:
    double Seconds() const { return m_seconds; }

protected:
    template <class Work>
    void Timed(Work work) {
        const auto start = Clock::now();
        work();
        m_seconds += zk::bench::Seconds(Clock::now() - start);
    }

private:
    double m_seconds = 0;
};

// The two sides insert into files of their own in turns of kInsertTurn rows, the
// first side of each turn alternating, so that both meet the same machine: a change
// of load during the run then falls on both alike.
constexpr int kInsertTurn = 1000;

// Inserts the file rows of ten tasks, one task after another, through the set,
// a fresh statement per row as the BitTorrent insert makes them, adding up its
// own time.
class FileRowInserter : public TimedInserter {
public:
    explicit FileRowInserter(CheckedDatabase& db) : m_db(db) {}
    void Begin() {
        Timed([&] { m_db.set.BeginSavepoint(1); });
    }
    void Rows(int from, int to) {
        Timed([&] {
            for (int i = from; i < to; ++i) {
                CStorageStatement s(StatementId::kInsertBtFile);
                s.SetInt64Param(0, (int64_t{i / (kRows / 10) + 1} << 26) | 5);
                s.SetInt32Param(1, 0);
                s.SetInt32Param(2, i % (kRows / 10));
                s.SetInt32Param(3, 1);
                s.SetInt32Param(4, 1);
                s.SetTextValue(5, m_path.c_str(), static_cast<int>(m_path.size()));
                s.SetTextValue(6, m_name.c_str(), static_cast<int>(m_name.size()));
                s.SetInt64Param(7, 1 << 20);
                s.SetInt64Param(8, int64_t{i} << 20);
                s.SetInt64Param(9, 0);
                if (!m_db.set.Execute(&s)) std::abort();
            }
        });
    }
    void End() {
        Timed([&] { m_db.set.ReleaseSavepoint(1); });
    }

private:
    CheckedDatabase& m_db;
    const std::u16string m_path = u"season/disc/";
    const std::u16string m_name = u"episode.mkv";
};

void BM_BtFileInsertIndexCost(benchmark::State& state) {
    RatioSeries series;
    for (auto _ : state) {
        TempDir dir("zk_storage_bench_");
        CheckedDatabase indexed(dir.File("indexed.dat"));
        CheckedDatabase bare(dir.File("bare.dat"));
        if (sqlite3_exec(bare.handle(), "DROP INDEX BtFileBtTaskIdIndex", nullptr, nullptr,
                         nullptr) != SQLITE_OK)
            std::abort();
        FileRowInserter a(indexed), b(bare);
        a.Begin();
        b.Begin();
        for (int from = 0, turn = 0; from < kRows; from += kInsertTurn, ++turn) {
            const int to = std::min(from + kInsertTurn, kRows);
            if (turn % 2 == 0) {
                a.Rows(from, to);
                b.Rows(from, to);
            } else {
                b.Rows(from, to);
                a.Rows(from, to);
            }
        }
        a.End();
        b.End();
        series.Add(state, a.Seconds(), b.Seconds());
    }
    series.Report(state, kRows);
}

// Reads every row of the query in place, as a caller that copies nothing would.
double ReadBare(sqlite3* db, const std::u16string& sql, int64_t* pChecksum) {
    const auto start = Clock::now();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare16_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) std::abort();
    const int columns = sqlite3_column_count(st);
    int64_t sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER:
                    sum += sqlite3_column_int64(st, i);
                    break;
                case SQLITE_TEXT:
                    benchmark::DoNotOptimize(sqlite3_column_text16(st, i));
                    sum += sqlite3_column_bytes16(st, i);
                    break;
                case SQLITE_BLOB:
                    benchmark::DoNotOptimize(sqlite3_column_blob(st, i));
                    sum += sqlite3_column_bytes(st, i);
                    break;
                default:
                    break;
            }
        }
    }
    sqlite3_finalize(st);
    *pChecksum = sum;
    return Seconds(Clock::now() - start);
}

void BM_TaskRead(benchmark::State& state, StatementId id, std::u16string fragment1,
                 std::u16string fragment2) {
    TempDir dir("zk_storage_bench_");
    CheckedDatabase db(dir.File("read.dat"));
    InsertThroughSet(db);
    const std::u16string sql = Sql(id, fragment1, fragment2);
    RatioSeries series;
    CStorageStatement select(id);
    if (id == StatementId::kSelectTaskColumns) {
        select.SetTextParam(1, CSqlFragment(u"SavePath,Name,Url,Cid,ResourceSize,CategoryId"));
        select.SetTextParam(2, CSqlFragment(u"1"));
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!db.set.Execute(&select) || select.GetRowCount() != kRows) std::abort();
        const double s = Seconds(Clock::now() - start);
        int64_t checksum = 0;
        const double r = ReadBare(db.handle(), sql, &checksum);
        benchmark::DoNotOptimize(checksum);
        series.Add(state, s, r);
    }
    series.Report(state, kRows);
}

double Elapsed(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return Seconds(Clock::now() - start);
}

void BM_OpenCheck(benchmark::State& state) {
    TempDir dir("zk_storage_bench_");
    const std::u16string path = dir.File("open.dat");
    {
        CheckedDatabase db(path);
        InsertThroughSet(db);
    }
    const std::u16string scan = Sql(StatementId::kSelectTaskList);
    double check = 0;
    double quickCheck = 0;
    double bareScan = 0;
    int iterations = 0;
    for (auto _ : state) {
        const double c = Elapsed([&] { CheckedDatabase db(path); });
        CSqliteDatabase raw;
        if (!raw.Open(path)) std::abort();
        quickCheck += Elapsed([&] {
            if (!raw.Exec(u"PRAGMA quick_check")) std::abort();
        });
        int64_t checksum = 0;
        bareScan += ReadBare(raw.GetHandle(), scan, &checksum);
        benchmark::DoNotOptimize(checksum);
        raw.Close();
        state.SetIterationTime(c);
        check += c;
        ++iterations;
    }
    state.counters["check_ms"] = check * 1000 / iterations;
    state.counters["quick_check_ms"] = quickCheck * 1000 / iterations;
    state.counters["scan_ms"] = bareScan * 1000 / iterations;
    state.counters["quick_check_share"] = quickCheck / check;
    state.counters["ratio"] = check / bareScan;
}

// Sums what the start-up list streams to it, as a caller that copies nothing would.
class SumVisitor final : public ISqlRowVisitor {
public:
    bool OnRow(const CSqlRowReader& row) override {
        for (int i = 0; i < row.GetColumnCount(); ++i) {
            int64_t value = 0;
            if (row.GetInt64(i, &value)) sum += value;
        }
        ++rows;
        return true;
    }
    int64_t sum = 0;
    int rows = 0;
};

// The start-up list of a freshly opened and checked file: streamed to a visitor,
// or kept in the statement's result set. Answers the seconds of the read.
double StartupReadThroughSet(const std::u16string& path, int rows, bool streamed) {
    CheckedDatabase db(path);
    const auto start = Clock::now();
    CStorageStatement select(StatementId::kSelectTaskList);
    SumVisitor visitor;
    if (!db.set.Execute(&select, streamed ? &visitor : nullptr)) std::abort();
    if ((streamed ? static_cast<size_t>(visitor.rows) : select.GetRowCount()) !=
        static_cast<size_t>(rows)) {
        std::abort();
    }
    benchmark::DoNotOptimize(visitor.sum);
    return Seconds(Clock::now() - start);
}

// The task manager's side of the start-up list: one item per row, known by id
// (the basics are the task layer's; here every row gets the same item).
class CListTarget : public ITaskListLoadTarget, public ILoadInitiallyCallback {
public:
    using Interfaces = os::InterfaceMap<ITaskListLoadTarget, ILoadInitiallyCallback>;

    bool IsLoadedInitially() override { return loaded; }
    bool IsTaskKnown(int64_t id) override { return m_known.count(id) != 0; }
    HRESULT AddLoadedTaskBasic(const CLoadedTaskBasicRow& row, os::IUnknown** ppBasic) override {
        m_known.insert(row.taskId);
        flags += row.flags + static_cast<uint32_t>(row.status);
        os::ComPtr<os::IUnknown> item(static_cast<ITaskListLoadTarget*>(this));
        *ppBasic = item.Detach();
        return S_OK;
    }
    void OnLoadedInitially(HRESULT result) override { loaded = SUCCEEDED(result); }
    HRESULT ItemLoaded(os::IUnknown*, uint32_t, os::IUnknown*) override { return ++items, S_OK; }
    HRESULT Complete(os::IUnknown*, HRESULT, uint32_t) override { return S_OK; }

    bool loaded = false;
    int items = 0;
    uint64_t flags = 0;

protected:
    ~CListTarget() = default;

private:
    std::unordered_set<int64_t> m_known;
};

enum ListValue { kListSeconds, kListLongestHold };

// The start-up list as the kernel's first start reads it: the file opened and
// checked, the list command submitted and the loop pumped until it is done.
std::array<double, 2> StartupListThroughKernel(const std::u16string& path, int rows) {
    CheckedDatabase db(path);
    CommandHost host(&db.set);
    auto target = os::ComObject<CListTarget>::Create();
    LoopProbe probe;
    const auto start = Clock::now();
    probe.Start();
    LoadStartupList(host, target.Get(), [&] { return target->loaded; });
    const double seconds = Seconds(Clock::now() - start);
    const double hold = probe.Stop();
    if (target->items != rows) std::abort();
    return {seconds, hold};
}

// The same columns bare, one call per value, mapped and handed to the same
// target, after the same quick_check the open runs.
double StartupListBare(const std::u16string& path, int rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open16(path.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "PRAGMA quick_check", nullptr, nullptr, nullptr);
    auto target = os::ComObject<CListTarget>::Create();
    const std::u16string sql = Sql(StatementId::kSelectTaskList);
    const auto start = Clock::now();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare16_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) std::abort();
    while (sqlite3_step(st) == SQLITE_ROW) {
        CLoadedTaskBasicRow row;
        row.taskId = sqlite3_column_int64(st, 0);
        row.categoryId = sqlite3_column_int(st, 1);
        row.type = sqlite3_column_int(st, 2);
        row.status = sqlite3_column_int(st, 3);
        const int64_t recycle = sqlite3_column_int64(st, 4);
        if (recycle < 0) row.flags |= CLoadedTaskBasicRow::kBackground;
        if (sqlite3_column_int(st, 5)) row.flags |= CLoadedTaskBasicRow::kUserRead;
        if (sqlite3_column_int(st, 6)) row.flags |= CLoadedTaskBasicRow::kPlayable;
        os::ComPtr<os::IUnknown> item;
        if (target->IsTaskKnown(row.taskId) || FAILED(target->AddLoadedTaskBasic(row, item.Put())))
            continue;
        target->ItemLoaded(nullptr, 1, item.Get());
    }
    sqlite3_finalize(st);
    const double elapsed = Seconds(Clock::now() - start);
    sqlite3_close(db);
    if (target->items != rows) std::abort();
    return elapsed;
}

void MakeTaskFile(const std::u16string& path, int rows) {
    CheckedDatabase db(path);
    InsertThroughSet(db, rows);
}

// The start-up list as the kernel's first start reads it: each side in a fresh
// process, the two interleaved.
void BM_StartupReadFreshProcess(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TempDir dir("zk_storage_bench_");
    const std::u16string path = dir.File("startup.dat");
    MakeTaskFile(path, rows);
    RatioSeries series;
    double hold = 0;
    for (auto _ : state) {
        const auto k = InChild<2>([&] { return StartupListThroughKernel(path, rows); });
        const double r = InChild([&] { return StartupListBare(path, rows); });
        series.Add(state, k[kListSeconds], r);
        hold = std::max(hold, k[kListLongestHold]);
    }
    series.Report(state, rows);
    state.counters["max_hold_ms"] = hold * 1000;
}

// How much the process's peak memory grows while it reads the start-up list:
// streamed, it stays with one row; kept, it grows with the rows.
void BM_StartupReadPeakMemory(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TempDir dir("zk_storage_bench_");
    const std::u16string path = dir.File("peak.dat");
    MakeTaskFile(path, rows);
    auto growth = [&](bool streamed) {
        return InChild([&] {
            const uint64_t before = os::PeakResidentBytes();
            StartupReadThroughSet(path, rows, streamed);
            return static_cast<double>(os::PeakResidentBytes() - before) / (1 << 20);
        });
    };
    double streamed = 0;
    double kept = 0;
    for (auto _ : state) {
        streamed = growth(true);
        kept = growth(false);
    }
    state.counters["streamed_peak_growth_mb"] = streamed;
    state.counters["kept_peak_growth_mb"] = kept;
}

}  // namespace

BENCHMARK(BM_StartupReadFreshProcess)
    ->Arg(kRows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_StartupReadPeakMemory)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_BtFileInsertIndexCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_TaskRead, StartupList, StatementId::kSelectTaskList, u"", u"")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_TaskRead, TextColumns, StatementId::kSelectTaskColumns,
                  u"SavePath,Name,Url,Cid,ResourceSize,CategoryId", u"1")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

BENCHMARK_MAIN();
