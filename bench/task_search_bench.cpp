// Keyword searches over 100,000 tasks, each against a bare side doing the same
// work in the same run; "ratio" = kernel time / bare time:
// - the search statement (the filter spliced, the pattern bound, the rows read
//   into the statement's result set) against the same LIKE query stepped bare;
// - a view's subset filter resolving and sorting the 100,000 ids its search
//   found (each id to its kept basic and view position, then by position)
//   against the same scan, a hash-map look-up per id and std::sort of the
//   positions;
// - UnionSubset of two 50,000-record subsets of a view (a merge by position)
//   and of a description (appending what this one lacks) against a bare merge
//   and a set-based append.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BenchFixtures.h"
#include "CategoryOwnerDouble.h"
#include "category/CategoryMgr.h"
#include "category/CategoryView.h"
#include "category/CategoryViewDescription.h"
#include "category/CategoryViewSubsetFilter.h"
#include "category/CategoryViewSubsetFilter2.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "platform/text/Text.h"
#include "storage/task/TaskListLoadTarget.h"
#include "storage/task/TaskSearchCommand.h"
#include "task/basic/TaskBasic.h"
#include "task/load/LoadedTaskBasic.h"
#include "task/load/TaskSearchLoader.h"
#include "task/model/EnumTask.h"
#include "testing/QuietTaskManager.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

// Every benchmark below is sized from this count, and several checks rely on stored ids or
// positions being dense up to it. The name formula multiplies it in plain int: 99,999 * 7919 =
// 791,892,081 still fits, but a count much past 271,000 would overflow.
constexpr int kTasks = 100000;

// A checked "TaskDb.dat" with kTasks named tasks in ten categories.
TaskDatabase NamedTasks() {
    // 7919 shares no factor with 100,000, so i * 7919 % kTasks hits each number from 0 to 99,999
    // once: names are distinct but not in id order. Task 2 becomes file_15838.bin and task 13,
    // from 102,947, file_2947.bin. The fixed parts of the name hold no digits, so a search for 12
    // can match only inside the number.
    return TaskDatabase("zk_task_search_bench_", InOneTransaction(kTasks, [](int i) {
                            return "INSERT INTO TaskBase(TaskId, CategoryId, Name) VALUES(" +
                                   std::to_string(i) + "," + std::to_string(i % 10) + ",'file_" +
                                   std::to_string(i * 7919 % kTasks) + ".bin');";
                        }));
}

size_t Kernel(TaskDatabase& db) {
    // The statement is built anew on each call, so building it is part of the kernel's measured
    // time. It holds its own result rows, hence the count is taken while it is still in scope.
    auto statement = CTaskSearchCommand::BuildNameSearch(u"12", kAllCategories, CTaskFilterSql{});
    if (!db.set.Execute(statement.get())) std::abort();
    return statement->GetRowCount();
}

size_t Bare(TaskDatabase& db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.set.GetHandle(), "SELECT TaskId FROM TaskBase WHERE Name LIKE ?1", -1,
                           &st, nullptr) != SQLITE_OK)
        std::abort();
    // SQLITE_STATIC makes sqlite keep the pointer without copying, which is right for a literal
    // that outlives the statement. Parameters count from 1, while the result column read below
    // counts from 0.
    sqlite3_bind_text(st, 1, "%12%", -1, SQLITE_STATIC);
    size_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Reads the id so that the bare side pays for fetching the column too, and keeps the
        // compiler from dropping the unused value.
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

// Unlike the other benchmarks here, this one adds up both sides' times and divides the totals, so
// its ratio is not a median. The library's own time column covers both sides together; kernel_ms
// is the kernel's share alone.
void BM_TaskSearch(benchmark::State& state) {
    TaskDatabase db = NamedTasks();
    double kernel = 0, bare = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const size_t found = Kernel(db);
        kernel += Seconds(Clock::now() - start);
        start = Clock::now();
        // Both sides must find the same number of rows, otherwise the ratio would compare
        // different work and the run aborts.
        if (Bare(db) != found) std::abort();
        bare += Seconds(Clock::now() - start);
    }
    state.counters["ratio"] = kernel / bare;
    state.counters["kernel_ms"] = 1000 * kernel / double(state.iterations());
}
// With no fixed iteration count the library may call the function several times to choose one, and
// each call fills a new database first.
BENCHMARK(BM_TaskSearch)->Unit(benchmark::kMillisecond);

// The task manager as the categories read it: kTasks stopped P2SP basics
// without category, found by their face in a hash map.
class CTaskSource final : public ICategoryTaskSource {
public:
    // Ids start at 1, so the task with id n sits at basics[n - 1]; ListedTasks::Basic depends on
    // that. The map entry has to be made before the move, which leaves the local pointer empty.
    CTaskSource() {
        for (int i = 0; i < kTasks; ++i) {
            CLoadedTaskBasicRow row;
            row.taskId = i + 1;
            row.type = 1;
            os::ComPtr<CTaskBasic> basic;
            if (FAILED(CreateLoadedTaskBasic(&m_services, row, &basic))) std::abort();
            m_byFace.emplace(static_cast<ITaskBasic*>(basic.Get()), basic.Get());
            basics.push_back(std::move(basic));
        }
    }
    std::vector<os::ComPtr<CTaskBasic>> CollectTasksOfCategory(uint32_t) const override {
        return {};
    }
    // Looks the object up by address alone, without asking it for an interface. It is found only
    // through the same ITaskBasic face that the constructor stored; any other pointer gives null.
    CTaskBasic* FindKeptBasic(os::IUnknown* object) const override {
        auto found = m_byFace.find(object);
        return found != m_byFace.end() ? found->second : nullptr;
    }
    HRESULT EnumTask(int32_t, IEnumTask** ppEnum) override {
        return CreateEnumTaskOver(basics, ppEnum);
    }
    HRESULT LoadViewTasksAsync(ILoadViewTaskList*, uint32_t, uint32_t, int32_t, os::IUnknown*,
                               os::IUnknown*, uint32_t) override {
        // Loading by view has no part in these measurements, so the call is refused rather than
        // reporting a load that never took place.
        return E_NOTIMPL;
    }
    uint32_t GetStartedTaskLimit(uint32_t) override { return 0; }
    uint32_t GetSmartMoveTimeout(uint32_t) const override { return 0; }
    TaskSearchLoadServices GetSearchLoadServices() override { return {}; }

    std::vector<os::ComPtr<CTaskBasic>> basics;

private:
    CQuietTaskManager m_services;
    // Plain pointers that own nothing: the references in basics keep the tasks alive.
    std::unordered_map<os::IUnknown*, CTaskBasic*> m_byFace;
};

// A loaded manager whose aggregate view of type 0 lists every task of the
// source, in id order, over a file holding the same tasks.
class ListedTasks {
public:
    // The rows mirror the tasks of m_source, with ids 1 to 100,000 and type 1. Status 7 and a
    // RemovingToRecycleTime of 0 let every row through the condition in BareSearchIds.
    ListedTasks()
        : db("zk_task_search_bench_view_",
             InOneTransaction(kTasks,
                              [](int i) {
                                  return "INSERT INTO TaskBase(TaskId, Type, Status, Name, "
                                         "CategoryId, RemovingToRecycleTime) VALUES(" +
                                         std::to_string(i + 1) + ", 1, 7, 'file_" +
                                         std::to_string(i) + ".bin', -1, 0);";
                              })),
          m_face(CCategoryMgr::Create(&m_outer, &m_owner)) {
        if (FAILED(mgr().Initialize())) std::abort();
        mgr().AssignPendingTasks();
        // Tasks are placed in id order, which gives id n the position n - 1 in the view. The bare
        // sides compute positions by that rule instead of asking the view.
        for (const auto& basic : m_source.basics) mgr().PlaceLoadedTask(basic.Get(), -1);
        os::ComPtr<ICategoryView> face;
        if (FAILED(mgr().GetAggregateCategoryView(0, face.Put()))) std::abort();
        view = os::ComPtr<CCategoryView>(static_cast<CCategoryView*>(face.Get()));
        // Stops at once if a task did not reach the view, since later size checks would otherwise
        // fail far from the cause.
        if (view->GetTaskCount() != static_cast<uint32_t>(kTasks)) std::abort();
    }
    // Runs while all members still exist, so the manager shuts down before its owner and task
    // source go away.
    ~ListedTasks() { mgr().Uninitialize(); }
    CCategoryMgr& mgr() { return static_cast<CCategoryMgr&>(*m_face); }
    // Takes a task id, not an index: 1 to kTasks, with no bounds check. Basic(1) is basics[0].
    CTaskBasic* Basic(int64_t id) { return m_source.basics[id - 1].Get(); }

    TaskDatabase db;
    os::ComPtr<CCategoryView> view;

private:
    CTaskSource m_source;
    CFixedOuter m_outer;
    CBenchCategoryOwner m_owner{&m_source};
    // Declared last because its initializer uses m_outer and m_owner, and m_owner points to
    // m_source. Members are built in declaration order, so moving this one up would hand over
    // objects not yet constructed.
    std::unique_ptr<IKernelCategoryMgr> m_face;
};

// Casts the interface down to the class because the benchmarks need SetResultTaskIds, UnionSubset
// and Records on it.
os::ComPtr<CCategoryViewSubsetFilter> ViewSubset(CCategoryView* view) {
    os::ComPtr<ICategoryViewSubsetFilter> filter;
    if (FAILED(CCategoryViewSubsetFilter::Create(view, 0, u"", filter.Put()))) std::abort();
    return os::ComPtr<CCategoryViewSubsetFilter>(
        static_cast<CCategoryViewSubsetFilter*>(filter.Get()));
}

// The ids the search statement of filter finds.
std::vector<uint64_t> SearchIds(TaskDatabase& db, CCategoryViewSubsetFilter* filter) {
    // The filter writes its own condition into sql, which is then spliced into the search, so the
    // ids found are limited to what the filter's view accepts.
    CTaskFilterSql sql;
    filter->GetTaskFilter(&sql);
    auto statement = CTaskSearchCommand::BuildNameSearch(u"", kAllCategories, sql);
    if (!statement || !db.set.Execute(statement.get())) std::abort();
    std::vector<uint64_t> ids;
    ids.reserve(statement->GetRowCount());
    for (size_t i = 0; i < statement->GetRowCount(); ++i) {
        int64_t id = 0;
        if (!statement->GetRow(i).GetInt64(0, &id)) std::abort();
        ids.push_back(static_cast<uint64_t>(id));
    }
    return ids;
}

// The ids of the bare LIKE scan (the view's condition as it splices it).
std::vector<int64_t> BareSearchIds(TaskDatabase& db) {
    sqlite3_stmt* st = nullptr;
    // LIKE '%%' accepts any stored name yet still makes sqlite evaluate the pattern per row. There
    // is no ORDER BY, so the caller has to sort.
    if (sqlite3_prepare_v2(db.set.GetHandle(),
                           "SELECT TaskId FROM TaskBase WHERE RemovingToRecycleTime=0 AND "
                           "Status IN (1,3,4,5,6,7,9) AND Name LIKE '%%'",
                           -1, &st, nullptr) != SQLITE_OK)
        std::abort();
    std::vector<int64_t> ids;
    while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return ids;
}

void BM_ResolveAndSortFoundIds(benchmark::State& state) {
    ListedTasks listed;
    os::ComPtr<CCategoryViewSubsetFilter> filter = ViewSubset(listed.view.Get());
    CompareKernelToBare(
        state, "found task", kTasks,
        [&] {
            const auto start = Clock::now();
            // The search itself is timed along with resolving and sorting, as it is on the bare
            // side. One filter serves all iterations, and the size check after the clock stops
            // shows that each call replaces the former result instead of adding to it.
            filter->SetResultTaskIds(SearchIds(listed.db, filter.Get()));
            const double seconds = Seconds(Clock::now() - start);
            if (filter->Records().size() != static_cast<size_t>(kTasks) ||
                filter->Records().back().position != static_cast<uint32_t>(kTasks - 1))
                std::abort();
            return seconds;
        },
        [&] {
            const auto start = Clock::now();
            // Building the map falls inside the measured time. An id outside 1 to kTasks would
            // make at() throw.
            std::unordered_map<int64_t, int64_t> positions;
            positions.reserve(kTasks);
            for (int i = 0; i < kTasks; ++i) positions.emplace(i + 1, i);  // the view's order
            std::vector<int64_t> found;
            for (int64_t id : BareSearchIds(listed.db)) found.push_back(positions.at(id));
            std::sort(found.begin(), found.end());
            const double seconds = Seconds(Clock::now() - start);
            if (found.size() != static_cast<size_t>(kTasks)) std::abort();
            return seconds;
        });
}
// A fixed iteration count spares the trial runs, so the costly ListedTasks is set up once.
BENCHMARK(BM_ResolveAndSortFoundIds)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

constexpr int kHalf = kTasks / 2;

// Ids first..first+kHalf-1.
std::vector<uint64_t> IdRange(int first) {
    std::vector<uint64_t> ids(kHalf);
    for (int i = 0; i < kHalf; ++i) ids[i] = static_cast<uint64_t>(first + i);
    return ids;
}

// Two subsets of the view, ids 1..50,000 and 25,001..75,000, merged by position.
void BM_UnionViewSubsets(benchmark::State& state) {
    ListedTasks listed;
    os::ComPtr<CCategoryViewSubsetFilter> theirs = ViewSubset(listed.view.Get());
    // Built once and used by every iteration, whereas the receiving subset is made anew each time
    // because the union makes it grow.
    theirs->SetResultTaskIds(IdRange(kHalf / 2 + 1));
    // The bare side's records: the same fields, the task as a plain pointer.
    struct Record {
        uint64_t taskId;
        CTaskBasic* task;
        uint32_t position;
    };
    // Gives id n the position n - 1, as in the view: id 25,001 gets 25,000. The records come out
    // in ascending position, which std::set_union requires.
    auto records = [&](int first) {
        std::vector<Record> out(kHalf);
        for (int i = 0; i < kHalf; ++i)
            out[i] = {static_cast<uint64_t>(first + i), listed.Basic(first + i),
                      static_cast<uint32_t>(first + i - 1)};
        return out;
    };
    const std::vector<Record> a = records(1), b = records(kHalf / 2 + 1);
    CompareKernelToBare(
        state, "record", kTasks,
        [&] {
            os::ComPtr<CCategoryViewSubsetFilter> mine = ViewSubset(listed.view.Get());
            mine->SetResultTaskIds(IdRange(1));
            const auto start = Clock::now();
            if (mine->UnionSubset(theirs.Get()) != S_OK) std::abort();
            const double seconds = Seconds(Clock::now() - start);
            if (mine->Records().size() != static_cast<size_t>(kHalf + kHalf / 2)) std::abort();
            return seconds;
        },
        [&] {
            std::vector<Record> mine = a;
            const auto start = Clock::now();
            std::vector<Record> merged;
            merged.reserve(mine.size() + b.size());
            // A position present in both inputs is written once, from mine. Ids 25,001 to 50,000
            // overlap, so 100,000 input records become 75,000, the kHalf + kHalf / 2 checked
            // below.
            std::set_union(
                mine.begin(), mine.end(), b.begin(), b.end(), std::back_inserter(merged),
                [](const Record& x, const Record& y) { return x.position < y.position; });
            mine = std::move(merged);
            const double seconds = Seconds(Clock::now() - start);
            if (mine.size() != static_cast<size_t>(kHalf + kHalf / 2)) std::abort();
            return seconds;
        });
}
BENCHMARK(BM_UnionViewSubsets)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Two subsets of a description, tasks 1..50,000 and 25,001..75,000: the second's
// tasks this one lacks appended.
void BM_UnionDescriptionSubsets(benchmark::State& state) {
    ListedTasks listed;
    os::ComPtr<ICategoryViewDescription> description;
    if (FAILED(listed.mgr().CreateCategoryViewDescription(description.Put()))) std::abort();
    auto subset = [&](int first) {
        os::ComPtr<os::IUnknown> made;
        if (FAILED(description->CreateSubsetFilter(0, u"", made.Put()))) std::abort();
        // Goes back through the interface to the class in two unchecked casts, which hold only if
        // the returned IUnknown is the one belonging to ICategoryViewSubsetFilter2.
        os::ComPtr<CCategoryViewSubsetFilter2> filter(static_cast<CCategoryViewSubsetFilter2*>(
            static_cast<ICategoryViewSubsetFilter2*>(made.Get())));
        for (int i = 0; i < kHalf; ++i)
            filter->AppendFoundTask(static_cast<ITaskBasic*>(listed.Basic(first + i)));
        return filter;
    };
    os::ComPtr<CCategoryViewSubsetFilter2> theirs = subset(kHalf / 2 + 1);
    CompareKernelToBare(
        state, "record", kTasks,
        [&] {
            os::ComPtr<CCategoryViewSubsetFilter2> mine = subset(1);
            const auto start = Clock::now();
            if (mine->UnionSubset(theirs.Get()) != S_OK) std::abort();
            const double seconds = Seconds(Clock::now() - start);
            uint32_t count = 0;
            if (FAILED(mine->GetTaskCount(&count)) ||
                count != static_cast<uint32_t>(kHalf + kHalf / 2))
                std::abort();
            return seconds;
        },
        [&] {
            std::vector<CTaskBasic*> found;
            // The set answers membership while the vector keeps the order of appending. Both are
            // filled before the clock starts, as the kernel's subset is.
            std::unordered_set<CTaskBasic*> held;
            for (int i = 0; i < kHalf; ++i) {
                found.push_back(listed.Basic(1 + i));
                held.insert(found.back());
            }
            const auto start = Clock::now();
            for (int i = 0; i < kHalf; ++i) {
                CTaskBasic* basic = listed.Basic(kHalf / 2 + 1 + i);
                // insert reports true only for a task not yet held: 25,001 to 50,000 are passed
                // over, and 50,001 to 75,000 are appended.
                if (held.insert(basic).second) found.push_back(basic);
            }
            const double seconds = Seconds(Clock::now() - start);
            if (found.size() != static_cast<size_t>(kHalf + kHalf / 2)) std::abort();
            return seconds;
        });
}
BENCHMARK(BM_UnionDescriptionSubsets)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
