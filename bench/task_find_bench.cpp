// FindTaskAsync on a whole kernel whose 100,000 stored tasks are loaded as
// basics, from the call to Complete, against a bare scan of the key column
// with a hash-set match of the same keys, on the same file in the same run:
// - kind 0: 1,000 URLs (in upper case) over 100,000 P2SP tasks, the lookup
//   that reads every P2SP row (130) and compares each URL here;
// - kind 1: 1,000 info hashes over 100,000 BitTorrent tasks, the bound list
//   lookup (134) and the base and file rows of the matches.
// The tasks found are let go of between iterations, so each one loads them.
// Each reports "ratio" = kernel time / bare time, the median over iterations.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "BenchFixtures.h"
#include "category/CategoryMgr.h"
#include "kernel/TaskMgrInterfaces.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "kernel/tasks/TaskKeeper.h"
#include "kernel/torvane/Torvane.h"
#include "platform/text/Text.h"
#include "task/basic/TaskBasic.h"
#include "task/load/LoadTaskCallback.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kStoredTasks = 100000;
constexpr int kKeys = 1000;

// Keeps what the load and the search hand it.
class CCaller : public ILoadInitiallyCallback, public IFindTaskCallback {
public:
    using Interfaces = os::InterfaceMap<ILoadInitiallyCallback, IFindTaskCallback>;
    HRESULT ItemLoaded(os::IUnknown*, uint32_t, os::IUnknown*) override { return S_OK; }
    HRESULT ItemFound(os::IUnknown*, uint32_t, ITask* task, const char16_t*, uint32_t) override {
        found.emplace_back(task);
        return S_OK;
    }
    HRESULT Complete(os::IUnknown*, HRESULT result, uint32_t) override {
        if (FAILED(result)) std::abort();
        complete = true;
        return S_OK;
    }
    std::vector<os::ComPtr<ITask>> found;
    bool complete = false;

protected:
    ~CCaller() = default;
};

void WaitFor(const std::function<bool()>& done) {
    if (!os::PumpMessages(done, 600000)) std::abort();
}

// A kernel on the folder of db, its start-up and start-up list done.
struct LoadedKernel {
    explicit LoadedKernel(const TaskDatabase& db) {
        kernel = os::ComObject<CTorvane>::Create(&CCategoryMgr::Create);
        const std::u16string folder = db.File("");
        if (kernel->InitializeInitially(folder.c_str()) != S_OK) std::abort();
        if (kernel->InitializeAsync(0, nullptr, 0) != S_OK) std::abort();
        WaitFor([&] { return kernel->IsAsyncInitialized(); });
        if (kernel->GetTaskMgr(manager.Put()) != S_OK || manager.As(&manager2) != S_OK)
            std::abort();
        auto caller = os::ComObject<CCaller>::Create();
        if (FAILED(
                manager->LoadInitiallyAsync(static_cast<ILoadInitiallyCallback*>(caller.Get()), 0)))
            std::abort();
        WaitFor([&] { return caller->complete; });
    }
    ~LoadedKernel() {
        manager2 = nullptr;
        manager = nullptr;
        (void)kernel->Uninitialize();
    }
    // The seconds from the call to Complete; every key's task found, then let go of.
    double Find(uint32_t kind, const std::vector<const char16_t*>& keys) {
        auto caller = os::ComObject<CCaller>::Create();
        const double seconds = SecondsOf([&] {
            if (manager2->FindTaskAsync(kind, keys.data(), static_cast<uint32_t>(keys.size()), 0,
                                        static_cast<IFindTaskCallback*>(caller.Get()), 0) != S_OK)
                std::abort();
            WaitFor([&] { return caller->complete; });
        });
        if (caller->found.size() != keys.size()) std::abort();
        std::vector<os::ComPtr<ITaskBasic>> basics(keys.size());
        for (size_t i = 0; i < basics.size(); ++i)
            if (FAILED(caller->found[i]->GetBasic(basics[i].Put()))) std::abort();
        // Nobody holds the tasks any more: they may be cut from their basics.
        caller->found.clear();
        for (const auto& basic : basics)
            CTaskKeeper::UnlinkTaskObject(os::ImplementationOf<CTaskBasic>(basic.Get()));
        return seconds;
    }

    os::ComPtr<CTorvane> kernel;
    os::ComPtr<ITaskMgr> manager;
    os::ComPtr<ITaskMgr2> manager2;
};

// A bare scan of sql's one column with a hash-set match of keys: the matches.
template <class Key, class Read>
size_t BareScan(sqlite3* db, const char* sql, const std::unordered_set<Key>& keys, Read read) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
    size_t matches = 0;
    while (sqlite3_step(st) == SQLITE_ROW) matches += keys.count(read(st));
    sqlite3_finalize(st);
    return matches;
}

void BM_FindByUrl(benchmark::State& state) {
    TaskDatabase db("zk_task_find_bench_");
    sqlite3_exec(db.handle(), "BEGIN", nullptr, nullptr, nullptr);
    {
        StoredP2spRows rows(db.handle());
        for (int i = 0; i < kStoredTasks; ++i) rows.Insert(i);
    }
    sqlite3_exec(db.handle(), "COMMIT", nullptr, nullptr, nullptr);
    std::vector<std::u16string> urls;
    std::unordered_set<std::u16string> folded;
    for (int i = 0; i < kKeys; ++i) {
        const std::string url = "http://mirror.example.org/releases/" +
                                std::to_string(i * (kStoredTasks / kKeys)) + "/file.bin";
        folded.insert(os::FromUtf8(url));
        std::string upper = url;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        urls.push_back(os::FromUtf8(upper));
    }
    std::vector<const char16_t*> keys;
    for (const std::u16string& url : urls) keys.push_back(url.c_str());
    LoadedKernel kernel(db);
    CompareKernelToBare(
        state, "key", kKeys, [&] { return kernel.Find(0, keys); },
        [&] {
            size_t matches = 0;
            const double seconds = SecondsOf([&] {
                matches =
                    BareScan(db.handle(), "SELECT Url FROM TaskBase", folded, [](sqlite3_stmt* st) {
                        const auto* text =
                            static_cast<const char16_t*>(sqlite3_column_text16(st, 0));
                        std::u16string url(text ? text : u"");
                        for (char16_t& c : url) c = os::ToLowerAscii(c);
                        return url;
                    });
            });
            if (matches != static_cast<size_t>(kKeys)) std::abort();
            return seconds;
        });
}
BENCHMARK(BM_FindByUrl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_FindByInfoHash(benchmark::State& state) {
    TaskDatabase db("zk_task_find_bench_", InOneTransaction(kStoredTasks, [](int i) {
                        const std::string id = std::to_string((int64_t(i + 2) << 26) + 7);
                        return "INSERT INTO TaskBase(TaskId,Type,Status,SavePath,Name) VALUES(" +
                               id + ",2,7,'/home/user/Downloads/','album" + std::to_string(i) +
                               "');INSERT INTO BtTask(TaskId,SeedFile,InfoId) VALUES(" + id +
                               ",'/home/user/seeds/a.torrent',randomblob(20));";
                    }));
    std::vector<std::string> ids;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db.handle(), "SELECT InfoId FROM BtTask WHERE rowid % 100 = 0", -1,
                               &st, nullptr) != SQLITE_OK)
            std::abort();
        while (sqlite3_step(st) == SQLITE_ROW && ids.size() < static_cast<size_t>(kKeys))
            ids.emplace_back(static_cast<const char*>(sqlite3_column_blob(st, 0)), 20);
        sqlite3_finalize(st);
    }
    if (ids.size() != static_cast<size_t>(kKeys)) std::abort();
    const std::unordered_set<std::string> set(ids.begin(), ids.end());
    std::vector<const char16_t*> keys;
    for (const std::string& id : ids) keys.push_back(reinterpret_cast<const char16_t*>(id.data()));
    LoadedKernel kernel(db);
    CompareKernelToBare(
        state, "key", static_cast<int>(keys.size()), [&] { return kernel.Find(1, keys); },
        [&] {
            size_t matches = 0;
            const double seconds = SecondsOf([&] {
                matches =
                    BareScan(db.handle(), "SELECT InfoId FROM BtTask", set, [](sqlite3_stmt* st) {
                        return std::string(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                                           static_cast<size_t>(sqlite3_column_bytes(st, 0)));
                    });
            });
            if (matches != keys.size()) std::abort();
            return seconds;
        });
}
BENCHMARK(BM_FindByInfoHash)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
