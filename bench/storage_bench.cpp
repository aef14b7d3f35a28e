// The task table through the statement set against the same SQL through the
// bare sqlite3 API, measured in the same run on files of their own:
// - inserting 100,000 TaskBase rows (statement 0, one storage statement per row,
//   inside one savepoint) against one prepared INSERT bound and stepped per row;
// - reading them back with the start-up list (statement 15, integers only) and
//   with a free selection of text, blob and integer columns (statement 137),
//   against stepping the same SELECT and reading every column in place.
// - opening a file of 100,000 rows: the schema check of a fresh connection, whose
//   PRAGMA quick_check reads every page, against the quick_check alone and a bare
//   scan of the start-up list.
// Each benchmark reports "ratio" = statement set time / bare time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "platform/Text.h"
#include "storage/SqliteDatabase.h"
#include "storage/StatementTable.h"
#include "storage/StorageStatement.h"
#include "storage/TableVersionRegistry.h"

using namespace ZkTorvane;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 100000;

// A folder of its own, removed at the end.
class BenchDir {
public:
    BenchDir() {
        std::random_device random;
        m_path = fs::temp_directory_path() / ("zk_storage_bench_" + std::to_string(random()));
        fs::create_directories(m_path);
    }
    ~BenchDir() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    std::u16string File(const char* name) const { return os::FromUtf8((m_path / name).string()); }

private:
    fs::path m_path;
};

// A checked "TaskDb.dat" opened the kernel's way.
struct Database {
    CTableVersionRegistry set;
    explicit Database(const std::u16string& path) {
        CSqliteDatabase db;
        if (!db.Open(path)) std::abort();
        set.Open(db.Detach(), true, StatementTable, SqlMacroTable);
        set.Verify();
        if (set.GetState() != CStatementSet::kVerified) std::abort();
    }
    sqlite3* handle() const { return set.GetHandle(); }
};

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

// Parameter positions of statement 0 (index = ?n - 1).
void FillInsert(CStorageStatement* s, int i, const RowValues& v) {
    s->SetInt64Param(0, (int64_t{i} << 26) | 5);
    s->SetInt32Param(1, 1);
    s->SetInt32Param(2, 7);
    s->SetTextValueFromString(3, v.savePath);
    s->SetInt64Param(4, 1 << 20);
    s->SetInt64Param(8, 1700000000);
    s->SetTextValueFromString(13, v.url);
    s->SetInt64Param(15, 1 << 20);
    s->SetTextValueFromString(16, v.name);
    s->SetBlobValue(17, v.cid, 20);
    s->SetInt32Param(20, i % 7);
    s->SetInt32Param(45, 936);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double InsertThroughSet(Database& db) {
    RowValues values;
    const auto start = Clock::now();
    db.set.BeginSavepoint(1);
    for (int i = 0; i < kRows; ++i) {
        values.For(i);
        CStorageStatement insert(0);
        FillInsert(&insert, i, values);
        if (!db.set.Execute(&insert)) std::abort();
    }
    db.set.ReleaseSavepoint(1);
    return Seconds(Clock::now() - start);
}

// The expanded text of a template, as the set would prepare it.
std::u16string Sql(int id, const std::u16string& fragment1 = u"",
                   const std::u16string& fragment2 = u"") {
    std::u16string text = StatementTable[id].sql;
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

void BindText(sqlite3_stmt* st, int index, const std::u16string& text) {
    sqlite3_bind_text16(st, index, text.c_str(), static_cast<int>((text.size() + 1) * 2),
                        SQLITE_TRANSIENT);
}

double InsertBare(sqlite3* db) {
    RowValues v;
    const std::u16string sql = Sql(0);
    const auto start = Clock::now();
    sqlite3_exec(db, "SAVEPOINT Transaction1", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare16_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) std::abort();
    for (int i = 0; i < kRows; ++i) {
        v.For(i);
        sqlite3_clear_bindings(st);
        sqlite3_bind_int64(st, 1, (int64_t{i} << 26) | 5);
        sqlite3_bind_int(st, 2, 1);
        sqlite3_bind_int(st, 3, 7);
        BindText(st, 4, v.savePath);
        sqlite3_bind_int64(st, 5, 1 << 20);
        sqlite3_bind_int64(st, 9, 1700000000);
        BindText(st, 14, v.url);
        sqlite3_bind_int64(st, 16, 1 << 20);
        BindText(st, 17, v.name);
        sqlite3_bind_blob(st, 18, v.cid, 20, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 21, i % 7);
        sqlite3_bind_int(st, 46, 936);
        if (sqlite3_step(st) != SQLITE_DONE) std::abort();
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "RELEASE Transaction1", nullptr, nullptr, nullptr);
    return Seconds(Clock::now() - start);
}

void Report(benchmark::State& state, double set, double bare, int iterations) {
    state.counters["set_ms"] = set * 1000 / iterations;
    state.counters["bare_ms"] = bare * 1000 / iterations;
    state.counters["ratio"] = set / bare;
}

void BM_TaskInsert(benchmark::State& state) {
    double set = 0;
    double bare = 0;
    int iterations = 0;
    for (auto _ : state) {
        BenchDir dir;
        Database a(dir.File("a.dat"));
        Database b(dir.File("b.dat"));
        const double s = InsertThroughSet(a);
        const double r = InsertBare(b.handle());
        state.SetIterationTime(s);
        set += s;
        bare += r;
        ++iterations;
    }
    Report(state, set, bare, iterations);
    state.SetItemsProcessed(int64_t{kRows} * iterations);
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

void BM_TaskRead(benchmark::State& state, int id, std::u16string fragment1,
                 std::u16string fragment2) {
    BenchDir dir;
    Database db(dir.File("read.dat"));
    InsertThroughSet(db);
    const std::u16string sql = Sql(id, fragment1, fragment2);
    double set = 0;
    double bare = 0;
    int iterations = 0;
    CStorageStatement select(id);
    if (id == 137) {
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
        state.SetIterationTime(s);
        set += s;
        bare += r;
        ++iterations;
    }
    Report(state, set, bare, iterations);
    state.SetItemsProcessed(int64_t{kRows} * iterations);
}

double Elapsed(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return Seconds(Clock::now() - start);
}

void BM_OpenCheck(benchmark::State& state) {
    BenchDir dir;
    const std::u16string path = dir.File("open.dat");
    {
        Database db(path);
        InsertThroughSet(db);
    }
    const std::u16string scan = Sql(15);
    double check = 0;
    double quickCheck = 0;
    double bareScan = 0;
    int iterations = 0;
    for (auto _ : state) {
        const double c = Elapsed([&] { Database db(path); });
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

}  // namespace

BENCHMARK(BM_OpenCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TaskInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_TaskRead, StartupList15, 15, u"", u"")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_TaskRead, TextColumns137, 137,
                  u"SavePath,Name,Url,Cid,ResourceSize,CategoryId", u"1")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

BENCHMARK_MAIN();
