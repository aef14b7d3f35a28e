/*
 * Follows the live record counts while records are created, copied, assigned and destroyed. The
 * stand-alone record types embed a mark just as real ones do, so the compiler-generated copy and
 * destruction do the counting.
 */
#include "task/record/LiveRecordCounters.h"

#include <gtest/gtest.h>

#include <memory>

#include "task/record/TaskExtraRecord.h"
#include "task/record/TaskRecord.h"

namespace ZkTorvane {
namespace {

// Family records as the families build them: the common part, then the mark.
struct CDoubleBtTaskRecord : CTaskRecord {
    CLiveRecordMark<LiveRecordKind::BtTask> live;
};
struct CDoubleEmuleTaskRecord : CTaskRecord {
    CLiveRecordMark<LiveRecordKind::EmuleTask> live;
};
struct CDoubleP2spTaskExtraRecord : CTaskExtraRecord {
    CLiveRecordMark<LiveRecordKind::P2spTaskExtra> live;
};

TEST(LiveRecordMarkTest, RecordsAreCountedFromConstructionToDestruction) {
    // The counters are process-wide and may not start at zero, so every check is relative to these
    // readings.
    uint32_t tasks = GetTaskRecordCount();
    uint32_t extras = GetTaskExtraRecordCount();
    {
        CDoubleBtTaskRecord bt;
        auto emule = std::make_unique<CDoubleEmuleTaskRecord>();
        CDoubleP2spTaskExtraRecord extra;
        EXPECT_EQ(GetTaskRecordCount(), tasks + 2);
        EXPECT_EQ(GetTaskExtraRecordCount(), extras + 1);
        EXPECT_EQ(EstimateTaskRecordMemory(), uint64_t{tasks + 2} * kBytesPerLoadedTask);

        // A copy is one more record; assignment changes no count.
        CDoubleBtTaskRecord copy = bt;
        // Both records existed before the assignment and still do, so the count stays at three
        // above the start.
        copy = bt;
        EXPECT_EQ(GetTaskRecordCount(), tasks + 3);
        emule.reset();
        EXPECT_EQ(GetTaskRecordCount(), tasks + 2);
    }
    // Leaving the block destroyed bt, copy and extra; emule was already counted out by reset.
    EXPECT_EQ(GetTaskRecordCount(), tasks);
    EXPECT_EQ(GetTaskExtraRecordCount(), extras);
}

}  // namespace
}  // namespace ZkTorvane
