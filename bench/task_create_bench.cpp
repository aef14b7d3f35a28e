// 10,000 P2SP task inserts (statements 0 and 1 and the "MaxTaskId" counter)
// submitted as task creation commands through the executor and its serial
// worker, against the same INSERTs prepared once and run bare on sqlite3 in one
// transaction, in the same run on files of their own:
// - "plain": every command commits on its own (the kernel's ordinary commit);
// - "in_transaction": the commands run inside one storage transaction.
// The kernel's side also seals the proxy, cookie and request-header values.
// Each reports "ratio" = kernel time / bare time and the cost per task.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "BenchFixtures.h"
#include "platform/com/Com.h"
#include "platform/text/Text.h"
#include "storage/ConfigurationStore.h"
#include "storage/StorageTransaction.h"
#include "storage/task/TaskCreateCommand.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kTasks = 10000;

// A committed P2SP task with an extra; the task id moves on per build.
class Task : public IP2spTaskInsertSource {
public:
    using Interfaces = os::InterfaceMap<IP2spTaskInsertSource, ITaskInsertSource>;
    int64_t taskId = 0;
    CConfigurationStore* store = nullptr;
    // The task's TaskBase values, as the family fills them.
    TaskBaseInsertValues BaseValues() const {
        TaskBaseInsertValues v;
        v.taskId = taskId;
        v.type = 1;
        v.status = 1;
        v.savePath = u"/home/user/Downloads/";
        v.name = u"pkg-" + os::FromUtf8(std::to_string(taskId)) + u".tar.gz";
        v.blockInfo.assign(48, 1);
        return v;
    }
    CConfigurationStore* GetConfigurationStore() override { return store; }
    void OnInsertCompleted(HRESULT result, bool kept) override {
        if (FAILED(result) || !kept) std::abort();
    }
    void GetP2spValues(P2spTaskInsertValues* p) override {
        p->url = u"http://mirror.example.org/releases/" + os::FromUtf8(std::to_string(taskId)) +
                 u"/pkg.tar.gz";
        p->extra = P2spTaskInsertValues::Extra{};
        p->extra->cookie = u"SID=0123456789";
        p->extra->httpRequestHeader = u"X-Token: abc";
    }

protected:
    ~Task() = default;
};

// The task id of the i-th task: the counter rises with every task.
int64_t TaskId(int i) { return (int64_t{i + 1} << 26) | 5; }

double ThroughKernel(bool inTransaction) {
    TaskDatabase db("zk_task_create_bench_");
    CommandHost host(&db.set);
    CConfigurationStore store;
    if (!store.Init(&db.set, StatementId::kSelectConfiguration, StatementId::kInsertConfiguration,
                    StatementId::kUpdateConfiguration) ||
        !store.Load()) {
        std::abort();
    }
    auto task = os::ComObject<Task>::Create();
    task->store = &store;
    os::ComPtr<IStorageTransaction> transaction;
    if (CStorageTransaction::CreateInstance(&host.executor(), &db.set, transaction.Put()) != S_OK)
        std::abort();
    const auto start = Clock::now();
    if (inTransaction && transaction->Begin() != S_OK) std::abort();
    for (int i = 0; i < kTasks; ++i) {
        task->taskId = TaskId(i);
        auto* command = new CP2spTaskSaveCommand;
        if (command->BuildP2spTaskInsert(task.Get(), task->BaseValues()) != S_OK) std::abort();
        if (host.executor().Submit(command) != S_OK) std::abort();
    }
    if (inTransaction && transaction->Commit() != S_OK) std::abort();
    host.Drain();
    return Seconds(Clock::now() - start);
}

double Bare() {
    TaskDatabase db("zk_task_create_bench_");
    sqlite3* handle = db.set.GetHandle();
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
        return st;
    };
    sqlite3_exec(handle,
                 "INSERT INTO Configuration(KeyName, ValueBigint, ValueString) "
                 "VALUES('MaxTaskId', 0, '')",
                 nullptr, nullptr, nullptr);
    const auto start = Clock::now();
    sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* base = prepare(
        "INSERT INTO TaskBase(TaskId,Type,Status,SavePath,Url,Name,BlockInfo,Proxy,UserData) "
        "VALUES(?1,1,1,?2,?3,?4,?5,x'',x'')");
    sqlite3_stmt* p2sp = prepare(
        "INSERT INTO P2spTask(TaskId,Cookie,HttpRequestHeader,OriginResourceThreadCount) "
        "VALUES(?1,?2,?3,5)");
    sqlite3_stmt* counter = prepare(
        "UPDATE Configuration SET ValueBigint=?1, ValueString='' WHERE KeyName='MaxTaskId'");
    const std::u16string savePath = u"/home/user/Downloads/";
    const std::u16string cookie = u"SID=0123456789";
    const std::string header = "X-Token: abc";
    const std::string blocks(48, '\1');
    for (int i = 0; i < kTasks; ++i) {
        const int64_t id = TaskId(i);
        const std::u16string url = u"http://mirror.example.org/releases/" +
                                   os::FromUtf8(std::to_string(id)) + u"/pkg.tar.gz";
        const std::u16string name = u"pkg-" + os::FromUtf8(std::to_string(id)) + u".tar.gz";
        sqlite3_bind_int64(base, 1, id);
        sqlite3_bind_text16(base, 2, savePath.c_str(), int(savePath.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_text16(base, 3, url.c_str(), int(url.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_text16(base, 4, name.c_str(), int(name.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_blob(base, 5, blocks.data(), int(blocks.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(p2sp, 1, id);
        sqlite3_bind_text16(p2sp, 2, cookie.c_str(), int(cookie.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_blob(p2sp, 3, header.data(), int(header.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(counter, 1, id >> 26);
        for (sqlite3_stmt* st : {base, p2sp, counter}) {
            if (sqlite3_step(st) != SQLITE_DONE) std::abort();
            sqlite3_reset(st);
        }
    }
    for (sqlite3_stmt* st : {base, p2sp, counter}) sqlite3_finalize(st);
    sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    return Seconds(Clock::now() - start);
}

void Run(benchmark::State& state, bool inTransaction) {
    CompareKernelToBare(
        state, "task", kTasks, [&] { return ThroughKernel(inTransaction); }, Bare);
}

void BM_P2spCommitsPlain(benchmark::State& state) { Run(state, false); }
void BM_P2spCommitsInTransaction(benchmark::State& state) { Run(state, true); }

}  // namespace

BENCHMARK(BM_P2spCommitsPlain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_P2spCommitsInTransaction)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
