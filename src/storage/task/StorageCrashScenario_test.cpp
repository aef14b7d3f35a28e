#include "storage/task/StorageCrashScenario.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

TEST(StorageCrashScenarioTest, KilledWriterLeavesEveryReportedCommitAndNoGroupInPart) {
    zk::testing::TempDir dir;
    testing::CStorageCrashScenario scenario(dir.File(u"TaskDb.dat"));
    std::mt19937 random(20261219);
    // Each round starts from what the kills before it left, journal included.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(scenario.RunRound(1 + static_cast<int>(random() % 40)), "");
    }
    EXPECT_GE(scenario.GetReportedCount(), 6u);
}

}  // namespace
}  // namespace ZkTorvane
