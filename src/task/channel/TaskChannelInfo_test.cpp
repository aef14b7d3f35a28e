/*
 * Checks how a channel information object reports its blocks, hands out its task, splits a task's
 * speed over channels, tracks details and reports changed counters. Each test builds its own
 * object through MakeInfo, in most cases without a task, puts state in through the test class and
 * reads it back through the getters. The speed test also needs the fake clock, because a channel's
 * share follows from two capacity samples taken a known time apart.
 */
#include "task/channel/TaskChannelInfo.h"

#include <gtest/gtest.h>

#include "foundation/KernelResults.h"
#include "task/TaskTestSupport.h"
#include "task/channel/ChannelInfoTestSupport.h"
#include "testing/FakeClock.h"

namespace ZkTorvane {
namespace {

os::ComPtr<CTestChannelInfo> MakeInfo(ITask* task = nullptr) { return MakeTestChannelInfo(task); }

TEST(TaskChannelInfoTest, BlockItemsAndTheirBounds) {
    os::ComPtr<CTestChannelInfo> info = MakeInfo();
    // Only the second block, from 10 to 30 on channel 1, makes up the 20 bytes expected below as
    // the common P2P size. The block without a channel reads back as 0xFFFFFFFF.
    info->SetBlocks({{0, 10, 0}, {10, 30, 1}, {40, 50, kNoChannel}});
    info->RecountChannelSizes();
    uint32_t count = 0;
    ASSERT_EQ(info->GetBlockCount(&count), S_OK);
    EXPECT_EQ(count, 3u);
    uint64_t begin = 0, end = 0;
    uint32_t channel = 0;
    ASSERT_EQ(info->GetBlockItem(2, &begin, &end, &channel), S_OK);
    EXPECT_EQ(channel, 0xFFFFFFFFu);
    EXPECT_EQ(info->GetBlockItem(3, &begin, &end, &channel), kIndexOutOfRange);
    EXPECT_EQ(info->GetBlockItem(0, nullptr, &end, &channel), E_INVALIDARG);
    uint64_t size = 0;
    ASSERT_EQ(info->GetCommonP2pChannelDownloadSize(&size), S_OK);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(info->GetVipChannelDownloadSize(nullptr), E_POINTER);
}

// Cut from its extra, the information lets its task go and tracks nothing more.
TEST(TaskChannelInfoTest, GetTaskHandsOutTheTaskUntilTheExtraCutsIt) {
    os::ComPtr<CDoubleP2spTask> task = os::ComObject<CDoubleP2spTask>::Create();
    os::ComPtr<CTestChannelInfo> info = MakeInfo(task.Get());
    // One reference is the test's own and the other the information's, which CutFromExtra has to
    // give back.
    EXPECT_EQ(RefCount(static_cast<ITask*>(task.Get())), 2u);
    os::ComPtr<ITask> got;
    ASSERT_EQ(info->GetTask(got.Put()), S_OK);
    EXPECT_EQ(got.Get(), static_cast<ITask*>(task.Get()));
    // An out pointer that already holds an interface is refused, so a held reference is not
    // overwritten.
    ITask* notNull = got.Get();
    EXPECT_EQ(info->GetTask(&notNull), E_POINTER);
    // Released before the cut, or the count checked below would be 2 instead of 1.
    got = nullptr;
    info->CutFromExtra();
    EXPECT_EQ(RefCount(static_cast<ITask*>(task.Get())), 1u);
    EXPECT_EQ(info->GetTask(got.Put()), E_FAIL);
    os::ComPtr<ITaskChannelDetail> detail;
    EXPECT_EQ(info->TrackChannel(3, detail.Put()), kKernelNotReady);
    EXPECT_TRUE(info->GetTrackedDetails().empty());
}

TEST(TaskChannelInfoTest, DistributeSpeedSplitsByTheSampledSpeeds) {
    zk::testing::FakeClock clock;
    os::ComPtr<CTestChannelInfo> info = MakeInfo();
    info->detailSize = 0;
    os::ComPtr<ITaskChannelDetail> detail;
    ASSERT_EQ(info->TrackChannel(7, detail.Put()), S_OK);
    uint64_t capacities[kChannelCount] = {0, 0, 0, 0, 0};
    // This sample is the baseline. One second later the totals have grown by 3000 and 1000, a
    // ratio of 3 to 1, so a task speed of 400 splits into 300 and 100.
    info->SampleCapacities(capacities, os::TickCount());
    clock.Advance(1000);
    capacities[0] = 3000;
    capacities[1] = 1000;
    info->SampleCapacities(capacities, os::TickCount());
    info->GetTrackedDetails()[0]->UpdateDownloadSize(500, os::TickCount());

    uint32_t mask = 0;
    info->DistributeSpeed(400, &mask);
    EXPECT_EQ(info->Speed(0), 300u);
    EXPECT_EQ(info->Speed(1), 100u);
    EXPECT_EQ(mask, kChannelSpeedBits[0] | kChannelSpeedBits[1]);
    uint32_t speed = 0;
    ASSERT_EQ(detail->GetDownloadSpeed(&speed), S_OK);
    EXPECT_EQ(speed, 400u);  // the only detail takes the whole task speed

    mask = 0;
    // A task speed of zero has to clear both channels, and both bits are set again because 300 and
    // 100 each change to 0.
    info->DistributeSpeed(0, &mask);
    EXPECT_EQ(info->Speed(0), 0u);
    EXPECT_EQ(info->Speed(1), 0u);
    EXPECT_EQ(mask, kChannelSpeedBits[0] | kChannelSpeedBits[1]);
    ASSERT_EQ(detail->GetDownloadSpeed(&speed), S_OK);
    EXPECT_EQ(speed, 0u);
}

TEST(TaskChannelInfoTest, TrackChannelAnswersOneDetailPerType) {
    os::ComPtr<CTestChannelInfo> info = MakeInfo();
    info->detailSize = 42;
    os::ComPtr<ITaskChannelDetail> first, second, other;
    ASSERT_EQ(info->TrackChannel(3, first.Put()), S_OK);
    ASSERT_EQ(info->TrackChannel(3, second.Put()), S_OK);
    ASSERT_EQ(info->TrackChannel(4, other.Put()), S_OK);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_NE(first.Get(), other.Get());
    uint64_t size = 0;
    ASSERT_EQ(first->GetDownloadSize(&size), S_OK);
    EXPECT_EQ(size, 42u);  // filled at once
    EXPECT_EQ(info->TrackChannel(3, nullptr), E_INVALIDARG);
}

TEST(TaskChannelInfoTest, ResourceCountersSetTheirMaskBits) {
    os::ComPtr<CTestChannelInfo> info = MakeInfo();
    // From zero, the first call changes a server counter. The second repeats that value and
    // changes just the last counter, so the peer bit comes alone, and the third changes nothing
    // and answers 0.
    EXPECT_EQ(info->SetResourceCounters({1, 0, 0, 0, 0, 0, 0}), kChannelMaskServerCounters);
    EXPECT_EQ(info->SetResourceCounters({1, 0, 0, 0, 0, 0, 5}), kChannelMaskPeerCounters);
    EXPECT_EQ(info->SetResourceCounters({1, 0, 0, 0, 0, 0, 5}), 0u);
    uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;
    ASSERT_EQ(info->GetCommonP2pChannelPeerInfo(&a, &b, &c, &d, &e), S_OK);
    EXPECT_EQ(e, 5u);
}

}  // namespace
}  // namespace ZkTorvane
