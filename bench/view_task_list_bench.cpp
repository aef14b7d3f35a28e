// A view's ordered task list at 10,000 and 100,000 tasks, each figure against a
// bare std::deque of the same task pointers with a std::unordered_map from
// pointer to position: start-up inserts into the ascending and the descending
// variant and into a list grouped by a C++ key callback into 10 groups, a
// stored order of every task's id applied, and a block of 1,000 tasks moved
// from the end to the front. "ratio" is the median of list time / bare time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "BenchFixtures.h"
#include "category/list/CategoryViewTaskList.h"
#include "category/list/ViewTaskListTestSupport.h"

using namespace ZkTorvane;
using namespace zk::bench;

namespace {

// BM_MoveBlock subtracts this from an unsigned task count, so each count registered there must be
// at least 1000. A smaller count would wrap around and leave the block of positions empty.
constexpr uint32_t kBlock = 1000;

// The tasks are built on the first call and then shared by the benchmarks. The ComPtrs here keep
// them alive for the raw pointers that the bare side stores. No caller checks its index, so a
// registered count may not exceed 100000.
const std::vector<os::ComPtr<CTaskBasic>>& Tasks() {
    static const auto tasks = testing::MakeListTasks(100000);
    return tasks;
}

// The bare side: the pointers in order and their positions.
struct BareList {
    std::deque<CTaskBasic*> entries;
    std::unordered_map<CTaskBasic*, uint32_t> positions;

    // Covers the half-open range from..to. The first call after a fill creates the map entries,
    // outside the timing; the timed call later finds every key present and only overwrites its
    // number.
    void Renumber(size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) positions[entries[i]] = static_cast<uint32_t>(i);
    }
};

// The values travel through the benchmark arguments as integers and are cast back in BM_Insert, so
// results are labelled fill:0, fill:1 and fill:2 in this order.
enum Fill { kAscending, kDescending, kGrouped };

std::unique_ptr<CCategoryViewTaskList> MakeList(Fill fill, testing::CFakeListOwner* owner,
                                                const CategoryViewGroupDescription& grouping) {
    auto list = std::make_unique<CCategoryViewTaskList>(
        fill == kDescending ? CCategoryViewTaskList::Variant::kDescending
                            : CCategoryViewTaskList::Variant::kAscending,
        owner);
    // Set while the list is still empty, so that every timed insert goes into a grouped list. The
    // caller's object is passed by address, and BM_Insert declares it outside the loop so that it
    // outlives each list.
    if (fill == kGrouped) list->SetGroupDescription(&grouping);
    return list;
}

CategoryViewGroupDescription TenGroups() {
    // The key is the last decimal digit of the id: tasks 7, 17 and 27 all land in the group with
    // key 7.
    return testing::GroupByKey(
        [](int64_t id, os::VARIANT* pKey) { *pKey = testing::I8Key(id % 10); });
}

void BM_Insert(benchmark::State& state) {
    const Fill fill = static_cast<Fill>(state.range(0));
    const auto count = static_cast<uint32_t>(state.range(1));
    const auto& tasks = Tasks();
    const CategoryViewGroupDescription grouping = TenGroups();
    testing::CFakeListOwner owner;
    MedianRatio ratio;
    for (auto _ : state) {
        // Each iteration starts from a new, empty list, built outside the timed lambda so that
        // only the inserts count.
        auto list = MakeList(fill, &owner, grouping);
        const double listSeconds = ThreadSecondsOf([&] {
            for (uint32_t i = 0; i < count; ++i)
                benchmark::DoNotOptimize(list->Insert(tasks[i].Get()));
        });
        BareList bare;
        const double bareSeconds = ThreadSecondsOf([&] {
            for (uint32_t i = 0; i < count; ++i) {
                if (fill == kDescending) {
                    bare.entries.push_front(tasks[i].Get());
                    // A task pushed to the front keeps its distance from the back, so i never has
                    // to change. After three inserts the first task is at index 2 and its stored 0
                    // still means the last place. Storing front indexes would need a renumbering
                    // on every insert.
                    bare.positions.emplace(tasks[i].Get(), i);  // stored from the end
                } else {
                    bare.entries.push_back(tasks[i].Get());
                    bare.positions.emplace(tasks[i].Get(), i);
                }
            }
            benchmark::ClobberMemory();
        });
        if (list->GetCount() != count) state.SkipWithError("tasks lost");
        ratio.Add(state, listSeconds, bareSeconds);
    }
    ratio.Report(state, "task", static_cast<int>(count));
}

void BM_ApplyStoredOrder(benchmark::State& state) {
    const auto count = static_cast<uint32_t>(state.range(0));
    const auto& tasks = Tasks();
    std::vector<int64_t> ids;
    // The test compares before it decrements, which lets an unsigned counter reach 0 and stop: a
    // count of 3 visits 2, 1, 0. The stored order is therefore the exact reverse of the insert
    // order.
    for (uint32_t i = count; i-- > 0;) ids.push_back(tasks[i]->GetTaskId());
    testing::CFakeListOwner owner;
    MedianRatio ratio;
    for (auto _ : state) {
        // Both sides are refilled in each iteration, because a list that has already taken the
        // stored order would have nothing left to rearrange.
        CCategoryViewTaskList list(CCategoryViewTaskList::Variant::kAscending, &owner);
        BareList bare;
        for (uint32_t i = 0; i < count; ++i) {
            (void)list.Insert(tasks[i].Get());
            bare.entries.push_back(tasks[i].Get());
        }
        bare.Renumber(0, count);
        const double listSeconds = ThreadSecondsOf([&] {
            (void)list.ApplyOrder(ids.data(), static_cast<uint32_t>(ids.size()), 1, nullptr);
        });
        const double bareSeconds = ThreadSecondsOf([&] {
            // The stored order names tasks by id, while the bare side is keyed by pointer, so
            // building this lookup is part of the timed work.
            std::unordered_map<int64_t, CTaskBasic*> byId;
            for (CTaskBasic* task : bare.entries) byId.emplace(task->GetTaskId(), task);
            std::deque<CTaskBasic*> ordered;
            // Every id comes from the same tasks that filled the entries, so operator[] finds each
            // one and adds no null entry.
            for (int64_t id : ids) ordered.push_back(byId[id]);
            bare.entries.swap(ordered);
            bare.Renumber(0, count);
            benchmark::ClobberMemory();
        });
        if (list.GetTaskAt(0) != bare.entries.front()) state.SkipWithError("orders differ");
        ratio.Add(state, listSeconds, bareSeconds);
    }
    ratio.Report(state, "task", static_cast<int>(count));
}

void BM_MoveBlock(benchmark::State& state) {
    const auto count = static_cast<uint32_t>(state.range(0));
    const auto& tasks = Tasks();
    std::vector<uint32_t> block;
    // With 10,000 tasks these are positions 9000 to 9999, in ascending order.
    for (uint32_t i = count - kBlock; i < count; ++i) block.push_back(i);
    testing::CFakeListOwner owner;
    MedianRatio ratio;
    for (auto _ : state) {
        CCategoryViewTaskList list(CCategoryViewTaskList::Variant::kAscending, &owner);
        BareList bare;
        for (uint32_t i = 0; i < count; ++i) {
            (void)list.Insert(tasks[i].Get());
            bare.entries.push_back(tasks[i].Get());
        }
        bare.Renumber(0, count);
        const double listSeconds = ThreadSecondsOf(
            [&] { benchmark::DoNotOptimize(list.MoveRange(block.data(), kBlock, 0)); });
        const double bareSeconds = ThreadSecondsOf([&] {
            // The block is copied out first because the erase destroys those elements, and a deque
            // cannot insert a range of its own iterators.
            std::vector<CTaskBasic*> moved(bare.entries.end() - kBlock, bare.entries.end());
            bare.entries.erase(bare.entries.end() - kBlock, bare.entries.end());
            bare.entries.insert(bare.entries.begin(), moved.begin(), moved.end());
            // No position survives the move: with 10,000 tasks the block goes from 9000 to 0 and
            // the task at 0 goes to 1000, so the whole range is renumbered.
            bare.Renumber(0, count);
            benchmark::ClobberMemory();
        });
        // Only the front is compared. On both sides it should now be the first task of the block,
        // tasks[count - kBlock].
        if (list.GetTaskAt(0) != bare.entries.front()) state.SkipWithError("orders differ");
        ratio.Add(state, listSeconds, bareSeconds);
    }
    ratio.Report(state, "task", static_cast<int>(count));
}

}  // namespace

// The product gives six runs, three fills by two sizes. The first list arrives as range(0) and the
// second as range(1), which is the order BM_Insert reads them in.
BENCHMARK(BM_Insert)
    ->ArgsProduct({{kAscending, kDescending, kGrouped}, {10000, 100000}})
    ->ArgNames({"fill", "tasks"})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyStoredOrder)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveBlock)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
