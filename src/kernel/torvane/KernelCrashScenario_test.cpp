// The writers and the checks are forked: this test wants a process where no
// other thread runs (ctest gives each test a process of its own).
#include "kernel/torvane/KernelCrashScenario.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/events/KernelTestSupport.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

TEST(KernelCrashScenarioTest, KilledCommitBurstLeavesAnIntactFileAndEveryReportedTaskLoads) {
    zk::testing::TempDir dir;
    std::vector<std::string> categoryLog;
    testing::CKernelCrashScenario scenario(
        dir.path() + u"/", [&categoryLog](os::IUnknown* outer, ITorvaneCategoryOwner*) {
            return std::make_unique<testing::CFakeCategoryMgr>(outer, &categoryLog, S_OK);
        });
    std::mt19937 random(20261219);
    // Each round starts from what the kills before it left, journal included.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(scenario.RunRound(20 + static_cast<uint32_t>(random() % 181)), "");
    }
    EXPECT_GE(scenario.GetReportedCount(), 5u);
}

}  // namespace
}  // namespace ZkTorvane
