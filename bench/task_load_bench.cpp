// Task loading against bare sqlite3 reads of the same rows, in one run:
// - the start-up list: kSelectTaskList through the statement set with every row
//   mapped to a basic's values, against stepping the same SELECT;
// - a level-2 load of every P2SP task (kLoadP2spAllList, the id list form) against
//   the same SELECT with the same IN list;
// - the file rows of one BitTorrent task (kLoadBtFileAll), a scan of all of
//   BtFile, since the schema has no index on BtTaskId.
// Each reports "ratio" = statement set time / bare time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "platform/text/Text.h"
#include "storage/sql/StatementTable.h"
#include "storage/task/LoadedTaskBasics.h"
#include "storage/task/TaskLoadStatement.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kRows = 100000;
constexpr int64_t kBtTaskId = 1;

// TaskDb.dat in a folder of its own with kRows P2SP tasks and one BitTorrent
// task of kRows files, built once.
struct Fixture : TaskDatabase {
    std::vector<uint64_t> ids;
    Fixture() : TaskDatabase("zk_task_load_bench_") {
        sqlite3* h = handle();
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* task = nullptr;
        sqlite3_prepare_v2(h,
                           "INSERT INTO TaskBase(TaskId,Type,Status,Name,SavePath,Url,BlockInfo) "
                           "VALUES(?1,1,7,'file.bin','/home/u/','http://a/b',zeroblob(48))",
                           -1, &task, nullptr);
        sqlite3_stmt* p2sp = nullptr;
        sqlite3_prepare_v2(h, "INSERT INTO P2spTask(TaskId) VALUES(?1)", -1, &p2sp, nullptr);
        sqlite3_stmt* file = nullptr;
        sqlite3_prepare_v2(h,
                           "INSERT INTO BtFile(BtFileId,BtTaskId,FileIndex,Download,FileSize,"
                           "FilePath,FileName) VALUES(?1,?2,?3,1,4096,'dir/','name.bin')",
                           -1, &file, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const int64_t id = (int64_t(i + 2) << 26) + 5;
            ids.push_back(static_cast<uint64_t>(id));
            for (sqlite3_stmt* s : {task, p2sp}) {
                sqlite3_reset(s);
                sqlite3_bind_int64(s, 1, id);
                sqlite3_step(s);
            }
            sqlite3_reset(file);
            sqlite3_bind_int64(file, 1, i + 1);
            sqlite3_bind_int64(file, 2, i % 2 ? kBtTaskId : kBtTaskId + 1);
            sqlite3_bind_int64(file, 3, i);
            sqlite3_step(file);
        }
        for (sqlite3_stmt* s : {task, p2sp, file}) sqlite3_finalize(s);
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Steps sql to the end reading every column; the rows seen.
int64_t BareRead(sqlite3* h, const std::string& sql, int64_t bind = -1) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr);
    if (bind >= 0) sqlite3_bind_int64(s, 1, bind);
    int64_t rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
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

// The statement table's SQL of id with its table names and fragment 1 filled in
// by hand, as a program without the statement set would write it.
std::string BareSql(StatementId id, const std::string& fragment = "") {
    std::string sql;
    for (const StatementTemplate* t = StatementTable; t->id != StatementId::kNone; ++t)
        if (t->id == id) sql = os::ToUtf8(t->sql);
    for (size_t at; (at = sql.find("$:")) != std::string::npos;) {
        const size_t end = sql.find('$', at + 2);
        sql.replace(at, end - at + 1, sql.substr(at + 2, end - at - 2));
    }
    if (const size_t at = sql.find("$?1$"); at != std::string::npos) sql.replace(at, 4, fragment);
    return sql;
}

std::string IdList(const std::vector<uint64_t>& ids) {
    std::string list;
    for (uint64_t id : ids) {
        if (!list.empty()) list.push_back(',');
        list.append(std::to_string(int64_t(id)));
    }
    return list;
}

template <class SetRead, class BareReadFn>
void Compare(benchmark::State& state, SetRead setRead, BareReadFn bareRead) {
    double set = 0, bare = 0;
    int iterations = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        setRead();
        const auto b = Clock::now();
        bareRead();
        const auto c = Clock::now();
        set += Seconds(b - a);
        bare += Seconds(c - b);
        state.SetIterationTime(Seconds(c - a));
        ++iterations;
    }
    state.counters["set_ms"] = set * 1000 / iterations;
    state.counters["bare_ms"] = bare * 1000 / iterations;
    state.counters["ratio"] = set / bare;
}

void BM_StartUpList(benchmark::State& state) {
    Fixture& f = Shared();
    Compare(
        state,
        [&] {
            CStorageStatement list(StatementId::kSelectTaskList);
            f.set.Execute(&list);
            CLoadedTaskBasicRow row;
            for (size_t i = 0; i < list.GetRowCount(); ++i)
                benchmark::DoNotOptimize(ReadLoadedTaskBasicRow(list.GetRow(i), &row));
        },
        [&] { BareRead(f.set.GetHandle(), BareSql(StatementId::kSelectTaskList)); });
}

void BM_LevelTwoLoad(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string bare = BareSql(StatementId::kLoadP2spAllList, IdList(f.ids));
    Compare(
        state,
        [&] {
            CTaskLoadStatement load(kP2spTableGroup, kAllColumns);
            load.SetTaskIds(f.ids);
            f.set.Execute(&load);
            if (load.GetRowCount() != f.ids.size()) std::abort();
        },
        [&] { BareRead(f.set.GetHandle(), bare); });
}

void BM_BtFileRowsOfOneTask(benchmark::State& state) {
    Fixture& f = Shared();
    Compare(
        state,
        [&] {
            CTaskLoadStatement files(kBtFileTableGroup, kAllColumns);
            const uint64_t id[] = {kBtTaskId};
            files.SetTaskIds(id);
            f.set.Execute(&files);
        },
        [&] { BareRead(f.set.GetHandle(), BareSql(StatementId::kLoadBtFileAll), kBtTaskId); });
}

}  // namespace

BENCHMARK(BM_StartUpList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LevelTwoLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BtFileRowsOfOneTask)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
