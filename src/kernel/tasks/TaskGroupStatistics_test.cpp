/*
 * Checks the group sums at three stages: what a single task adds to each group, how several tasks
 * add up, and what CTaskGroupStatistics reports once it has taken the sums. The tasks come from
 * CGroupTask, built to a GroupTaskSpec whose defaults give every expected figure. Groups are
 * written as plain numbers, 0 to 6, since the enum that names them is local to the implementation;
 * a change of its order must be followed here.
 */
#include "kernel/tasks/TaskGroupStatistics.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/tasks/TaskGroupTestSupport.h"

namespace ZkTorvane {
namespace {

using testing::CGroupTask;
using testing::GroupTaskSpec;

// Groups as bits: 1 << g.
constexpr uint32_t G(int g) { return 1u << g; }

// Starts from zeroed sums, because AddTaskToGroups only ever adds to what it finds.
TaskGroupSums SumTaskGroups(std::initializer_list<CTaskBasic*> tasks) {
    TaskGroupSums sums{};
    for (CTaskBasic* basic : tasks) AddTaskToGroups(basic, &sums);
    return sums;
}

TEST(TaskGroupStatisticsTest, EachTaskCountsInItsGroups) {
    const GroupTaskSpec started{};
    struct Case {
        const char* name;
        GroupTaskSpec spec;
        uint32_t groups;
        TaskGroupFlow flow;  // what each of its groups gains
    };
    // The default speeds and byte counts of GroupTaskSpec; a new default there must be repeated
    // here.
    const TaskGroupFlow all{100, 20, 5000, 700};
    // Each case changes its own copy of the started spec, so no change leaks into the next case.
    const auto with = [&](auto change) {
        GroupTaskSpec spec = started;
        change(spec);
        return spec;
    };
    // The cases with several marks fix the order of precedence: all three marks together give
    // group 4, and neither 3 nor 2. Those with a status other than started show which speeds drop
    // out: seeding keeps upload 20 but loses download 100.
    const Case cases[] = {
        {"started", started, G(0) | G(1) | G(6), all},
        {"background", with([](auto& s) { s.background = true; }), G(0) | G(2) | G(6), all},
        {"temporary background", with([](auto& s) { s.temporary = s.background = true; }),
         G(0) | G(3) | G(6), all},
        {"pre-download temporary background",
         with([](auto& s) { s.preDownload = s.temporary = s.background = true; }),
         G(0) | G(4) | G(6), all},
        {"category with a user", with([](auto& s) { s.userName = u"user"; }),
         G(0) | G(1) | G(5) | G(6), all},
        {"additional flag on", with([](auto& s) { s.additionalFlag = true; }), G(0) | G(1), all},
        {"no extra", with([](auto& s) { s.extra = false; }), G(0) | G(1), all},
        {"pre-downloading", with([](auto& s) { s.status = TS_PreDownloading; }), G(0) | G(1) | G(6),
         all},
        {"succeeded",
         with([](auto& s) { s.status = TS_Succeeded; }),
         G(0) | G(1) | G(6),
         {0, 20, 5000, 700}},
        {"seeding",
         with([](auto& s) { s.status = TS_Seeding; }),
         G(0) | G(1) | G(6),
         {0, 20, 5000, 700}},
        {"stopped with bytes",
         with([](auto& s) { s.status = TS_Stopped; }),
         G(0) | G(1) | G(6),
         {0, 0, 5000, 700}},
        {"started without engine task",
         with([](auto& s) { s.engineTask = false; }),
         G(0) | G(1) | G(6),
         {100, 20, 0, 0}},
        {"stopped without engine task",
         with([](auto& s) { s.status = TS_Stopped, s.engineTask = false; }),
         0,
         {}},
        {"started with nothing",
         with([](auto& s) { s.download = s.upload = 0, s.received = s.sent = 0; }),
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGroupTask task(c.spec);
        const TaskGroupSums sums = SumTaskGroups({task.basic.Get()});
        for (int g = 0; g < kTaskGroupCount; ++g) {
            SCOPED_TRACE("group " + std::to_string(g));
            // Groups outside the mask must stay at zero, so a task counted once too often fails as
            // well.
            EXPECT_EQ(sums[g], (c.groups & G(g)) ? c.flow : TaskGroupFlow{});
        }
    }
}

TEST(TaskGroupStatisticsTest, SumsAddUpAndABasicWithoutTaskAddsNothing) {
    CGroupTask first(GroupTaskSpec{});
    GroupTaskSpec second;
    second.background = true;
    CGroupTask other(second);
    os::ComPtr<CTaskBasic> bare;
    // A basic without a task object: it must be skipped without ending the pass, so the task after
    // it still counts.
    ASSERT_EQ(CTaskBasic::Create(nullptr, &bare), S_OK);
    const TaskGroupSums sums = SumTaskGroups({first.basic.Get(), bare.Get(), other.basic.Get()});
    // Group 0 holds both tasks, 2 * 100 = 200 down and 2 * 5000 = 10000 received, while groups 1
    // and 2 hold one each.
    EXPECT_EQ(sums[0], (TaskGroupFlow{200, 40, 10000, 1400}));
    EXPECT_EQ(sums[1], (TaskGroupFlow{100, 20, 5000, 700}));
    EXPECT_EQ(sums[2], (TaskGroupFlow{100, 20, 5000, 700}));
}

TEST(TaskGroupStatisticsTest, TakeMarksChangedGroupsAndGettersCheckTheGroup) {
    CTaskGroupStatistics statistics;
    TaskGroupSums sums{};
    sums[0] = {10, 0, 1, 0};
    sums[3] = {0, 5, 0, 0};
    sums[6] = {0, 0, 7, 9};
    // Start values that are no valid answer, so the checks show that Take writes both masks
    // itself.
    uint32_t down = 99, up = 99;
    statistics.Take(sums, &down, &up);
    // Group 0 has download figures only and group 3 only an upload speed, while group 6 has bytes
    // both ways and no speed: bytes alone are enough to set a bit.
    EXPECT_EQ(down, G(0) | G(6));
    EXPECT_EQ(up, G(3) | G(6));
    statistics.Take(sums, &down, &up);
    EXPECT_EQ(down, 0u) << "nothing changed";
    EXPECT_EQ(up, 0u);

    // Goes to a total of its own: group 6 then reads 7 + 1000 = 1007, and group 0 still reads its
    // 1.
    statistics.AddRemovedTaskReceived(1000);
    uint32_t speed = 0;
    uint64_t bytes = 0;
    ASSERT_EQ(statistics.GetDownloadFlow(6, &speed, &bytes), S_OK);
    EXPECT_EQ(bytes, 1007u) << "the removed tasks count in group 6";
    ASSERT_EQ(statistics.GetDownloadFlow(0, &speed, &bytes), S_OK);
    EXPECT_EQ(speed, 10u);
    EXPECT_EQ(bytes, 1u);
    ASSERT_EQ(statistics.GetUploadFlow(6, &speed, &bytes), S_OK);
    EXPECT_EQ(bytes, 9u);
    ASSERT_EQ(statistics.GetUploadSpeed(3, &speed), S_OK);
    EXPECT_EQ(speed, 5u);

    // The nearest values outside the valid range of 0 to 6.
    for (const int32_t group : {-1, 7}) {
        SCOPED_TRACE(group);
        speed = 77;
        bytes = 77;
        EXPECT_EQ(statistics.GetDownloadSpeed(group, &speed), E_INVALIDARG);
        EXPECT_EQ(statistics.GetUploadSpeed(group, &speed), E_INVALIDARG);
        EXPECT_EQ(statistics.GetDownloadFlow(group, &speed, &bytes), S_OK);
        EXPECT_EQ(statistics.GetUploadFlow(group, &speed, &bytes), S_OK);
        EXPECT_EQ(speed, 77u) << "left untouched";
        EXPECT_EQ(bytes, 77u);
    }
    EXPECT_EQ(statistics.GetDownloadSpeed(0, nullptr), E_INVALIDARG);
    // The group is unknown too, yet the call fails: the pointers are checked before the group.
    EXPECT_EQ(statistics.GetDownloadFlow(7, nullptr, &bytes), E_INVALIDARG);
    EXPECT_EQ(statistics.GetUploadFlow(0, &speed, nullptr), E_INVALIDARG);
}

TEST(TaskGroupStatisticsTest, ARemovedTaskAddsItsReceivedBytesOnlyWithFlagClear) {
    struct Case {
        const char* name;
        bool extra;
        bool additionalFlag;
        uint64_t added;
    } cases[] = {
        {"flag clear", true, false, 5000},
        {"flag on", true, true, 0},
        {"no extra", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupTaskSpec spec;
        spec.extra = c.extra;
        spec.additionalFlag = c.additionalFlag;
        CGroupTask task(spec);
        // With the flag clear the spec's default of 5000 received bytes comes back; the 700 sent
        // bytes play no part.
        EXPECT_EQ(RemovedTaskFlow(task.Task()), c.added);
    }
    EXPECT_EQ(RemovedTaskFlow(nullptr), 0u);
}

}  // namespace
}  // namespace ZkTorvane
