/*
 * Checks MapEngineErrorCode with a table of engine codes and the task codes expected for them.
 */
#include "task/extra/EngineErrorCode.h"

#include <gtest/gtest.h>

#include "task/model/TaskExtraCore.h"

namespace ZkTorvane {
namespace {

// The cases sit on the edges: 9999 and 10000 on both sides of the range limit, 28 and 30 around
// 29, and 10006, 10017 and 20006 as gaps in the table that fall back to 14.
TEST(EngineErrorCodeTest, MapsEngineCodesToFailureCodes) {
    const struct {
        int32_t engine;
        uint32_t task;
    } cases[] = {{0, 0},
                 {1, 1},
                 {9999, 1},
                 {-5, 1},
                 {10000, 5},
                 {10006, 14},
                 {10012, 4},
                 {10016, 17},
                 {10018, 21},
                 {20003, 18},
                 {20005, 19},
                 {20006, 14},
                 {10017, 14},
                 {28, 1},
                 {-28, 1},
                 {29, kFailurePathTaken},
                 {-29, kFailurePathTaken},
                 {30, kFailureDiskFull},
                 {-30, 1}};
    for (const auto& c : cases) EXPECT_EQ(MapEngineErrorCode(c.engine), c.task) << c.engine;
}

}  // namespace
}  // namespace ZkTorvane
