#include "kernel/tasks/TaskIdIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace ZkTorvane {
namespace {

// Stand-ins for basics: the index only keeps and answers the pointers.
CTaskBasic* Basic(int n) {
    static char places[1024];
    return reinterpret_cast<CTaskBasic*>(&places[n % 1024]);
}

// Sets, replacements and removals in random order over a small id space, so
// that probes collide, wrap round the table's end and are shifted back by
// removals, against a plain map; the ids are those of the task-id generator
// (counter in the high bits) and others. 31 ids keep the first table nearly
// half full; 300 make it grow.
TEST(TaskIdIndexTest, AnswersAsAMapDoesThroughCollisionsRemovalsAndGrowth) {
    const struct {
        int64_t ids;
        int64_t step;
    } cases[] = {{300, 1}, {300, int64_t{1} << 26}, {31, 1}, {31, int64_t{1} << 26}, {31, 7919}};
    for (const auto [ids, step] : cases) {
        SCOPED_TRACE(testing::Message() << ids << " ids, step " << step);
        CTaskIdIndex index;
        std::unordered_map<int64_t, CTaskBasic*> expected;
        std::mt19937 random(20261219);
        for (int op = 0; op < 20000; ++op) {
            const int64_t id = static_cast<int64_t>(random() % ids) * step + 5;
            if (random() % 3 == 0) {
                index.Remove(id);
                expected.erase(id);
            } else {
                index.Set(id, Basic(op));
                expected[id] = Basic(op);
            }
            if (op % 97 != 0) continue;
            ASSERT_EQ(index.GetCount(), expected.size());
            for (int64_t n = 0; n < ids; ++n) {
                const auto found = expected.find(n * step + 5);
                ASSERT_EQ(index.Find(n * step + 5),
                          found == expected.end() ? nullptr : found->second)
                    << "op " << op << ", id " << n * step + 5;
            }
        }
        index.Clear();
        EXPECT_EQ(index.GetCount(), 0u);
        EXPECT_EQ(index.Find(5), nullptr);
        index.Remove(5);  // nothing to take out
        index.Set(-1, Basic(1));
        EXPECT_EQ(index.Find(-1), Basic(1));
    }
}

}  // namespace
}  // namespace ZkTorvane
