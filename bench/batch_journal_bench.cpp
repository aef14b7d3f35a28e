// The batch operation journal over 10,000 task insertions into 10 views and
// 10 categories (each insertion recorded for one view and one category):
// - "RecordAndFlush": recorded and flushed, one TaskInserted per view and
//   category, against the bare work it stands for, which keeps what the journal
//   must keep: a reference to each task until the fires, and its appends to a
//   vector per view and category found through an ordered map, each holding its
//   object, then one fire per view and category. Reports "ratio" = journal time
//   / bare time (goal: at most 1.5).
// - "Storage": the same insertions' storage writes (one task-row write each,
//   run before the next is made) through the executor, inside the journal's one
//   transaction ("journal:1") and each committing on its own ("journal:0");
//   both print their microseconds per write.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "kernel/batch/BatchOperationJournal.h"
#include "platform/com/Com.h"
#include "storage/task/TaskStorageCommand.h"
#include "task/basic/TaskBasic.h"
#include "testing/CountedUnknown.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kInsertions = 10000;
constexpr int kObjects = 10;

// The category side: each fire counts its tasks, as a listener list's one call would.
class CCountingTarget final : public IBatchJournalEventTarget {
public:
    void FireViewTaskInserted(os::IUnknown*, ITaskBasic**, uint32_t count) override {
        fired += count;
    }
    void FireViewTaskRemoved(os::IUnknown*, ITaskBasic**, uint32_t count) override {
        fired += count;
    }
    void FireCategoryTaskInserted(os::IUnknown*, ITaskBasic**, uint32_t count) override {
        fired += count;
    }
    void FireCategoryTaskRemoved(os::IUnknown*, ITaskBasic**, uint32_t count) override {
        fired += count;
    }
    void FireViewTaskSelectedChanged(os::IUnknown*) override {}
    void FireViewUnreadTaskCountChanged(os::IUnknown*) override {}
    void FireViewTaskGrouped(os::IUnknown*) override {}
    uint64_t fired = 0;
};

struct Batch {
    Batch() {
        for (int i = 0; i < kInsertions; ++i) {
            os::ComPtr<CTaskBasic> basic;
            if (CTaskBasic::Create(nullptr, &basic) != S_OK) std::abort();
            tasks.emplace_back(static_cast<ITaskBasic*>(basic.Get()));
            raw.push_back(tasks.back().Get());
        }
    }
    os::IUnknown* View(int i) { return &views[i % kObjects]; }
    os::IUnknown* Category(int i) { return &categories[i % kObjects]; }

    // The views and categories: objects of their own, counted.
    zk::testing::CCountedUnknown views[kObjects];
    zk::testing::CCountedUnknown categories[kObjects];
    std::vector<os::ComPtr<ITaskBasic>> tasks;
    std::vector<ITaskBasic*> raw;
};

// The bare side's view or category: what the journal must keep of it, a
// reference to the object and its tasks in record order.
struct BareEntry {
    os::ComPtr<os::IUnknown> object;
    std::vector<ITaskBasic*> tasks;
};
using BareEntries = std::map<os::IUnknown*, BareEntry>;

void Append(BareEntries* entries, os::IUnknown* object, ITaskBasic* task) {
    BareEntry& entry = (*entries)[object];
    if (!entry.object) entry.object = os::ComPtr<os::IUnknown>(object);
    entry.tasks.push_back(task);
}

void BM_JournalRecordAndFlush(benchmark::State& state) {
    Batch batch;
    CCountingTarget target;
    CBatchOperationJournal journal{CBatchOperationJournal::TransactionFactory()};
    journal.SetCategoryMgr(&target);
    const auto kernel = [&] {
        return ThreadSecondsOf([&] {
            (void)journal.Start();
            for (int i = 0; i < kInsertions; ++i) {
                ITaskBasic** task = &batch.raw[i];
                (void)journal.RecordViewTaskIds(batch.View(i), task, 1, kJournalTaskInserted);
                (void)journal.RecordCategoryTaskIds(batch.Category(i), task, 1,
                                                    kJournalTaskInserted);
            }
            if (journal.Flush() != S_OK) std::abort();
        });
    };
    const auto bare = [&] {
        return ThreadSecondsOf([&] {
            BareEntries views, categories;
            std::vector<os::ComPtr<ITaskBasic>> held;
            for (int i = 0; i < kInsertions; ++i) {
                held.emplace_back(batch.raw[i]);
                Append(&views, batch.View(i), batch.raw[i]);
                Append(&categories, batch.Category(i), batch.raw[i]);
            }
            for (auto& [view, entry] : views)
                target.FireViewTaskInserted(view, entry.tasks.data(), uint32_t(entry.tasks.size()));
            for (auto& [category, entry] : categories)
                target.FireCategoryTaskInserted(category, entry.tasks.data(),
                                                uint32_t(entry.tasks.size()));
        });
    };
    CompareKernelToBare(state, "insertion", kInsertions, kernel, bare);
    if (target.fired != uint64_t(state.iterations()) * 4 * kInsertions) std::abort();
}

// A checked "TaskDb.dat" with one TaskBase row per insertion.
TaskDatabase Tasks() {
    return TaskDatabase("zk_batch_journal_bench_", InOneTransaction(kInsertions, [](int i) {
                            return "INSERT INTO TaskBase(TaskId) VALUES(" + std::to_string(i) +
                                   ");";
                        }));
}

// The storage write of insertion i: its task's row, a task of its own each.
std::unique_ptr<CTaskPropertyUpdateCommand> Write(int i) {
    auto command = std::make_unique<CTaskPropertyUpdateCommand>(0);
    (void)command->UpdateTaskBaseFailureErrorCode(i, i + 1);
    return command;
}

// The seconds of the insertions' writes through the executor, recorded in a
// journal that begins its transaction at the first and commits it at the flush
// when withJournal, else each committing on its own.
double StorageSeconds(bool withJournal) {
    TaskDatabase db = Tasks();
    CommandHost host(&db.set);
    Batch batch;
    CCountingTarget target;
    CBatchOperationJournal journal([&] {
        os::ComPtr<IStorageTransaction> transaction;
        if (CStorageTransaction::CreateInstance(&host.executor(), &db.set, transaction.Put()) !=
            S_OK)
            std::abort();
        return transaction;
    });
    journal.SetCategoryMgr(&target);
    return SecondsOf([&] {
        if (withJournal) (void)journal.Start();
        for (int i = 0; i < kInsertions; ++i) {
            if (withJournal)
                (void)journal.RecordViewTaskIds(batch.View(i), &batch.raw[i], 1,
                                                kJournalTaskInserted);
            // Each write runs before the next is made, as a batch's writes do
            // when they follow its steps: the worker has none to group.
            if (host.executor().Submit(Write(i)) != S_OK) std::abort();
            host.Drain();
        }
        if (withJournal && journal.Flush() != S_OK) std::abort();
        host.Drain();
    });
}

void BM_JournalStorage(benchmark::State& state) {
    const bool withJournal = state.range(0) != 0;
    double seconds = 0;
    for (auto _ : state) {
        seconds = StorageSeconds(withJournal);
        state.SetIterationTime(seconds);
    }
    state.counters[withJournal ? "journal_us_per_write" : "plain_us_per_write"] =
        seconds * 1e6 / kInsertions;
}

}  // namespace

BENCHMARK(BM_JournalRecordAndFlush)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalStorage)
    ->ArgName("journal")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
