#include "task/channel/TaskChannelDetail.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "testing/FakeClock.h"

namespace ZkTorvane {
namespace {

TEST(TaskChannelDetailTest, SizeUpdatesSampleOrRestart) {
    zk::testing::FakeClock clock;
    os::ComPtr<CTaskChannelDetail> detail = CTaskChannelDetail::Create(1);
    detail->UpdateDownloadSize(1000, os::TickCount());
    clock.Advance(1000);
    detail->UpdateDownloadSize(3000, os::TickCount());
    EXPECT_EQ(detail->SampleSpeed(), 2000u);

    // A smaller size restarts the sampler there.
    detail->UpdateDownloadSize(500, os::TickCount());
    EXPECT_EQ(detail->SampleSpeed(), 0u);

    // Not set: size and speed answer 0; the next real size restarts the sampler.
    detail->SetSpeed(77);
    detail->UpdateDownloadSize(CTaskChannelDetail::kSizeNotSet, os::TickCount());
    uint64_t size = 1;
    uint32_t speed = 1;
    ASSERT_EQ(detail->GetDownloadSize(&size), S_OK);
    ASSERT_EQ(detail->GetDownloadSpeed(&speed), S_OK);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(speed, 0u);
    clock.Advance(1000);
    detail->UpdateDownloadSize(9000, os::TickCount());
    EXPECT_EQ(detail->SampleSpeed(), 0u);
}

}  // namespace
}  // namespace ZkTorvane
