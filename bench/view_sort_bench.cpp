// A view's sort at 100,000 tasks, two ratios (kernel time / bare time, the
// median of the iterations):
// - task mode: the tasks in memory (P2SP task objects with Chinese names, sizes
//   and progress), grouped by type through a C++ key callback and sorted by name,
//   resource size descending and progress, through ApplyOrderToLoadedTasks
//   (records, keys, merge sort, groups, the list's ApplyOrder), against
//   std::sort of the same keys extracted into a vector, compared the same way
//   (CompareNames for the names). Goal: within 2x.
// - row mode: none of the tasks in memory, sorted by name through the view's
//   sort command (its view-order query through the executor, then the records
//   from the rows), against a bare sqlite3 scan of the same rows and columns.
//   Goal: within 1.5x.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "category/CategoryView.h"
#include "category/CategoryViewSortCommand.h"
#include "category/filter/PinyinCompare.h"
#include "engine/DownloadInterface.h"
#include "family/p2sp/P2spTaskLoadFamily.h"
#include "platform/com/Variant.h"
#include "platform/text/Text.h"
#include "storage/sql/SqlTemplate.h"
#include "storage/sql/StatementTable.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"
#include "task/record/TaskRecord.h"
#include "testing/QuietTaskManager.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

constexpr int kTasks = 100000;

// Two to four level-1 characters and an extension: names that share initials
// often, so the code unit decides many comparisons.
std::u16string ChineseName(std::mt19937& random) {
    std::uniform_int_distribution<int> length(2, 4), unit(0x4E00, 0x9FA5);
    std::u16string name;
    for (int n = length(random); n > 0; --n) name.push_back(static_cast<char16_t>(unit(random)));
    return name + u".mp4";
}

class CTypeKeys : public ICategoryViewGroupKeyCallback {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewGroupKeyCallback>;
    HRESULT TaskGroupKey(ITaskBasic* task, ITaskPropertyList*, os::VARIANT* pKey) override {
        pKey->vt = os::VT_I8;
        pKey->llVal = static_cast<CTaskBasic*>(task)->GetTypeValue();
        return S_OK;
    }
    HRESULT CompareGroup(const os::VARIANT*, const os::VARIANT*, int32_t*) override {
        return E_NOTIMPL;
    }

protected:
    ~CTypeKeys() = default;
};

struct View {
    os::ComPtr<CCategoryView> view;
    std::vector<os::ComPtr<CTaskBasic>> tasks;
    std::vector<int64_t> shuffled;  // the order each iteration starts from

    View() {
        if (FAILED(CCategoryView::Create(0, nullptr, nullptr, &view))) std::abort();
    }
    ~View() {
        for (const auto& task : tasks) task->SetTaskObject(nullptr);
    }
    void Reset() { view->ApplyOrder(shuffled, 0, nullptr); }
};

// The bare side's keys of one task.
struct BareKey {
    uint32_t type;
    std::u16string name;
    uint64_t resource;
    double progressCell;
};

bool BareBefore(const BareKey& a, const BareKey& b) {
    if (a.type != b.type) return a.type < b.type;
    if (const int c = CompareNames(a.name, b.name)) return c < 0;
    if (a.resource != b.resource) return a.resource > b.resource;
    return a.progressCell < b.progressCell;
}

void BM_SortInMemory(benchmark::State& state) {
    // The task objects are made the loader's way, which the engine library backs.
    if (!CDownloadInterface::Load()) std::abort();
    CQuietTaskManager manager;
    CP2spTaskLoadFamily family(nullptr);
    std::mt19937 random(58);
    View fixture;
    std::vector<BareKey> keys;
    for (int i = 0; i < kTasks; ++i) {
        os::ComPtr<CTaskBasic> basic;
        if (CTaskBasic::Create(&manager, &basic) != S_OK) std::abort();
        basic->SetTaskId(i + 1);
        basic->SetType(1 + random() % 3);
        basic->SetStatusBits(TS_Stopped);
        CTaskT* task = nullptr;
        if (family.CreateTaskForBasic(basic.Get(), &task) != S_OK) std::abort();
        CTaskRecord* record = task->GetTaskRecord();
        record->name = ChineseName(random);
        record->resourceSize = 1 + random() % 4096;
        record->totalReceiveValidSize = random() % (record->resourceSize + 1);
        (void)fixture.view->InsertTask(basic.Get());
        keys.push_back({basic->GetTypeValue(), record->name, record->resourceSize,
                        std::floor(double(record->totalReceiveValidSize) /
                                   double(record->resourceSize) * 10000.0)});
        fixture.shuffled.push_back(i + 1);
        fixture.tasks.push_back(std::move(basic));
    }
    std::shuffle(fixture.shuffled.begin(), fixture.shuffled.end(), random);
    std::vector<BareKey> shuffledKeys;
    for (int64_t id : fixture.shuffled) shuffledKeys.push_back(keys[id - 1]);

    CTaskSortProperty property;
    const uint32_t sortKeys[] = {1, 9 | kSortKeyDescending, 18};
    property.FromKeys(sortKeys);
    CategoryViewGroupDescription group;
    group.propertyIds = {15};
    group.keyCallback = os::ComObject<CTypeKeys>::Create();
    CompareKernelToBare(
        state, "task", kTasks,
        [&] {
            fixture.Reset();
            return ThreadSecondsOf([&] {
                CCategoryViewSortCommand::ApplyOrderToLoadedTasks(fixture.view.Get(), property,
                                                                  &group);
            });
        },
        [&] {
            std::vector<BareKey> sorted = shuffledKeys;
            return ThreadSecondsOf([&] {
                std::sort(sorted.begin(), sorted.end(), BareBefore);
                benchmark::DoNotOptimize(sorted.data());
            });
        });
}

std::string SeedSql() {
    std::mt19937 random(117);
    return InOneTransaction(kTasks, [&](int i) {
        return "INSERT INTO TaskBase(TaskId,Type,Status,CategoryId,RemovingToRecycleTime,Name) "
               "VALUES(" +
               std::to_string(i + 1) + ",1,7,-1,0,'" + os::ToUtf8(ChineseName(random)) + "');";
    });
}

void BM_SortFromRows(benchmark::State& state) {
    TaskDatabase db("zk_view_sort_bench_", SeedSql());
    CommandHost host(&db.set);
    CQuietTaskManager manager;
    View fixture;
    for (int i = 0; i < kTasks; ++i) {
        os::ComPtr<CTaskBasic> basic;
        if (CTaskBasic::Create(&manager, &basic) != S_OK) std::abort();
        basic->SetTaskId(i + 1);
        basic->SetType(1);
        basic->SetStatusBits(TS_Stopped);
        (void)fixture.view->InsertTask(basic.Get());
        fixture.shuffled.push_back(i + 1);
        fixture.tasks.push_back(std::move(basic));
    }
    std::shuffle(fixture.shuffled.begin(), fixture.shuffled.end(), std::mt19937(3));
    CTaskSortProperty byName;
    const uint32_t sortKeys[] = {1};
    byName.FromKeys(sortKeys);
    // The bare scan runs the query the view builds, as SQLite sees it.
    const auto query = fixture.view->BuildOrderQuery(&byName, nullptr);
    std::u16string expanded;
    ExpandSqlTemplate(
        u"SELECT TaskId," + *query->GetText(1) + u" FROM TaskBase WHERE " + *query->GetText(2),
        SqlMacroTable, nullptr, &expanded, nullptr);
    const std::string sql = os::ToUtf8(expanded);
    CompareKernelToBare(
        state, "task", kTasks,
        [&] {
            fixture.Reset();
            fixture.view->SetSortProperty(CTaskSortProperty());
            const auto start = Clock::now();
            auto command = std::make_unique<CCategoryViewSortCommand>();
            if (FAILED(command->Prepare(fixture.view.Get(), byName, 0, nullptr))) std::abort();
            (void)host.executor().Submit(std::move(command));
            host.Drain();
            return Seconds(Clock::now() - start);
        },
        [&] {
            const auto start = Clock::now();
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
                std::abort();
            while (sqlite3_step(statement) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
                benchmark::DoNotOptimize(sqlite3_column_text16(statement, 1));
            }
            sqlite3_finalize(statement);
            return Seconds(Clock::now() - start);
        });
}

}  // namespace

BENCHMARK(BM_SortInMemory)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortFromRows)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
