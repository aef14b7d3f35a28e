/*
 * Checks the ids of CTaskIdGenerator by splitting them into counter and random part. A seed
 * function with a fixed word replaces the system's random bytes, so whole ids can be predicted,
 * and it can be told to report failure.
 */
#include "kernel/tasks/TaskIdGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ZkTorvane {
namespace {

constexpr uint64_t kUnit = uint64_t{1} << 26;
// Has bits above the low 26, so the mask matters: the random part is 0x2BCDEF1.
constexpr uint32_t kSeed = 0x9ABCDEF1;

CTaskIdGenerator Seeded(int* pSeedCalls = nullptr, bool succeeds = true) {
    return CTaskIdGenerator([pSeedCalls, succeeds](uint32_t* pWord) {
        // The count lives with the caller and must outlive the generator.
        if (pSeedCalls) ++*pSeedCalls;
        *pWord = kSeed;
        // The word is written even when failure is reported, so a generator that used it anyway
        // would be caught.
        return succeeds;
    });
}

TEST(TaskIdGeneratorTest, FirstIdsOnAFreshDatabase) {
    CTaskIdGenerator ids = Seeded();
    EXPECT_EQ(ids.GetCounter(), CTaskIdGenerator::kNoCounter);
    EXPECT_EQ(static_cast<uint64_t>(ids.NewTaskId()), 1 * kUnit + (kSeed & 0x3FFFFFF));
    // The random word steps by one with each id, beside the counter.
    EXPECT_EQ(static_cast<uint64_t>(ids.NewTaskId()), 2 * kUnit + ((kSeed + 1) & 0x3FFFFFF));
}

TEST(TaskIdGeneratorTest, RaisesKeepTheCounterAboveStoredIds) {
    struct Case {
        const char* what;
        uint64_t before;  // raised first (kNoCounter: not raised)
        uint64_t raise;
        uint64_t counter;
    } cases[] = {
        {"MaxTaskId 5 gives counter 6", CTaskIdGenerator::kNoCounter, 5, 6},
        {"a loaded id with counter part 9 raises 6 to 10", 5, 9 * kUnit + 77, 10},
        {"a loaded id with counter part 3 leaves 6", 5, 3 * kUnit + 77, 6},
        {"-1 starts a fresh database at 1", CTaskIdGenerator::kNoCounter,
         CTaskIdGenerator::kNoCounter, 1},
        {"-1 leaves a counter that is set", 5, CTaskIdGenerator::kNoCounter, 6},
        {"an equal counter value moves on", 5, 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTaskIdGenerator ids = Seeded();
        // Raising by kNoCounter would itself set the counter to 1, so that value marks a case
        // without a first raise.
        if (c.before != CTaskIdGenerator::kNoCounter) ids.Raise(c.before);
        ids.Raise(c.raise);
        EXPECT_EQ(ids.GetCounter(), c.counter);
    }
}

TEST(TaskIdGeneratorTest, CounterWrapsToOneAfterItsLastValue) {
    CTaskIdGenerator ids = Seeded();
    // Leaves the counter at 0x3FFFFFF, one above the raised value, so the next id is the last
    // before the wrap.
    ids.Raise(CTaskIdGenerator::kCounterLimit - 1);
    EXPECT_EQ(static_cast<uint64_t>(ids.NewTaskId()) >> 26, CTaskIdGenerator::kCounterLimit);
    EXPECT_EQ(static_cast<uint64_t>(ids.NewTaskId()) >> 26, 1u);
}

TEST(TaskIdGeneratorTest, FailedSeedingIsRetriedAtTheNextId) {
    int calls = 0;
    CTaskIdGenerator ids = Seeded(&calls, false);
    // The random word stays 0 but still steps, giving low parts 0 and then 1.
    EXPECT_EQ(static_cast<uint64_t>(ids.NewTaskId()), 1 * kUnit);
    EXPECT_EQ(static_cast<uint64_t>(ids.NewTaskId()), 2 * kUnit + 1);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace ZkTorvane
