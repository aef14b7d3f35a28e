/*
 * Follows one basic through two pins and three unpins, checking the count and the job handed out
 * at each step.
 */
#include "kernel/tasks/TaskPins.h"

#include <gtest/gtest.h>

#include "task/TaskCoreTestSupport.h"

namespace ZkTorvane {
namespace {

TEST(TaskPinsTest, LastUnpinHandsOutTheDeletionAndDropsTheEntry) {
    CFakeTaskManager manager;
    os::ComPtr<CTaskBasic> basic;
    ASSERT_EQ(CTaskBasic::Create(&manager, &basic), S_OK);
    CTaskPins pins;
    // Pending files live in the entry, so they can be set only after a pin.
    EXPECT_FALSE(pins.SetPendingFileDeletion(basic.Get(), {}, 1)) << "no entry yet";
    pins.Pin(basic.Get());
    pins.Pin(basic.Get());
    EXPECT_EQ(pins.GetPinCount(basic.Get()), 2);
    EXPECT_TRUE(pins.SetPendingFileDeletion(basic.Get(), {}, 1));

    std::unique_ptr<CFileDeleteJob> job;
    EXPECT_TRUE(pins.Unpin(basic.Get(), &job));
    EXPECT_FALSE(job) << "a pin is left";
    EXPECT_EQ(pins.GetPinCount(basic.Get()), 1);

    EXPECT_TRUE(pins.Unpin(basic.Get(), &job));
    EXPECT_TRUE(job) << "the deletion runs also for an empty list";
    EXPECT_EQ(pins.GetPinCount(basic.Get()), 0);

    job.reset();
    // The entry went with the second unpin, so a third finds nothing and the count can't go
    // negative.
    EXPECT_FALSE(pins.Unpin(basic.Get(), &job));
    EXPECT_FALSE(job);
}

}  // namespace
}  // namespace ZkTorvane
