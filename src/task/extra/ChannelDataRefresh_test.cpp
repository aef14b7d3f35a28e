/*
 * Drives RefreshChannelFigures against a scriptable engine. Each test sets the engine's channel
 * figures and block list through EngineControl, runs the refresh for the fixture's P2SP task and
 * then compares the blocks in m_info, the sizes in m_accounting and the engine's call counts. The
 * accounting and the channel information belong to the fixture, so a second refresh within one
 * test starts from what the first one left.
 */
#include "task/extra/ChannelDataRefresh.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "task/channel/ChannelInfoTestSupport.h"
#include "testing/EngineControl.h"

namespace ZkTorvane {
namespace {

class ChannelDataRefreshTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine must load before it can be reset, and the reset comes before the task is
        // made. A fatal failure in SetUp keeps the test body from running with an unusable task
        // id.
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        m_task = m_control.NewP2spTask();
        ASSERT_NE(m_task, TE_NO_ENGINE_TASK);
        m_input.engineTaskId = m_task;
        m_input.isP2sp = true;
    }
    void TearDown() override {
        // Checked after each test, so the paths that end in S_FALSE or E_FAIL are held to the same
        // release rule as a successful refresh.
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_BLOCK_LIST), 0u)
            << "an engine block list was not given back";
        EXPECT_EQ(m_control.te_ctl_bad_release_count(), 0u);
    }

    // The engine's channel figures: capacities 0, 3, 4, 2 and the total.
    void SetFigures(std::vector<uint64_t> values) {
        m_control.te_ctl_set_answer_values("get_task_channel_data_ex", values.data(),
                                           uint32_t(values.size()));
    }
    void SetBlocks(std::vector<te_channel_entry> blocks) {
        m_control.te_ctl_set_task_blocks(m_task, blocks.data(), uint32_t(blocks.size()));
    }

    zk::testing::EngineControl m_control;
    te_task_id m_task = TE_NO_ENGINE_TASK;
    ChannelRefreshInput m_input;
    CTaskChannelAccounting m_accounting;
    os::ComPtr<CTestChannelInfo> m_info = MakeTestChannelInfo();
    ChannelRefreshResult m_result;
};

// A first refresh without stored sizes: the engine's figures decide the
// shares, channel 1 taking what the others do not explain.
TEST_F(ChannelDataRefreshTest, FirstRefreshCreditsTheDownloadedTotal) {
    SetFigures({100, 50, 0, 300, 1000});
    SetBlocks({{0, 1000}});
    const uint32_t stats[7] = {1, 2, 3, 4, 5, 6, 7};
    m_control.te_ctl_set_task_stats(m_task, stats);
    ASSERT_EQ(RefreshChannelFigures(m_input, &m_accounting, m_info.Get(), &m_result), S_OK);
    // The ranges are half-open and follow the channel order. Channel 2 is expected to get 150
    // although its figure is 300, which leaves channel 1 with 1000 - 100 - 150 - 50 = 700, the
    // range 100 to 800.
    EXPECT_EQ(m_info->Blocks(), (std::vector<ChannelBlock>{
                                    {0, 100, 0}, {100, 800, 1}, {800, 950, 2}, {950, 1000, 3}}));
    EXPECT_EQ(m_accounting.StoredSizes(),
              (std::array<int64_t, kChannelCount>{100, 700, 150, 50, 0}));
    EXPECT_TRUE(m_result.merged);
    // The mask is cut down to the bits under test, so further bits set by the refresh do not fail
    // the comparison.
    EXPECT_EQ(m_result.mask & (kChannelMaskServerCounters | kChannelMaskPeerCounters | 0x1),
              kChannelMaskServerCounters | kChannelMaskPeerCounters | 0x1u);
}

// The engine explains 600 bytes, all of channel 0, while the complete range covers 1000. The other
// 400 also go to channel 0, so a single block 0 to 1000 is expected.
TEST_F(ChannelDataRefreshTest, CompletionCreditsTheRestToTheOriginWhenAsked) {
    SetFigures({600, 0, 0, 0, 600});
    SetBlocks({{0, 600}});
    m_input.reason = kChannelRefreshCompletion;
    m_input.restToOrigin = true;
    m_input.merge.resourceSize = 1000;
    const TaskByteRange whole[] = {{0, 1000}};
    // completeRanges is a span and owns nothing, so the array has to outlive the refresh call.
    m_input.completeRanges = whole;
    ASSERT_EQ(RefreshChannelFigures(m_input, &m_accounting, m_info.Get(), &m_result), S_OK);
    EXPECT_EQ(m_accounting.Total(), 1000);
    EXPECT_EQ(m_info->Blocks(), (std::vector<ChannelBlock>{{0, 1000, 0}}));
    EXPECT_EQ(m_control.te_ctl_call_count("get_task_res_stat_data"), 0u);
}

TEST_F(ChannelDataRefreshTest, NothingDownloadedAndUnreadableCounters) {
    SetFigures({0, 0, 0, 0, 0});
    EXPECT_EQ(RefreshChannelFigures(m_input, &m_accounting, m_info.Get(), &m_result), S_FALSE);
    EXPECT_EQ(m_control.te_ctl_call_count("query_downloaded_blocks"), 0u);
    // The figures are still all zero here, yet E_FAIL is expected instead of S_FALSE: the counters
    // have to be read before the empty total is judged.
    m_control.te_ctl_push_result("get_task_res_stat_data", 5);
    EXPECT_EQ(RefreshChannelFigures(m_input, &m_accounting, m_info.Get(), &m_result), E_FAIL);
}

// Every list the engine hands out goes back (the fixture checks the live count).
TEST_F(ChannelDataRefreshTest, GivesTheEngineBlockListBack) {
    SetFigures({100, 0, 0, 0, 100});
    SetBlocks({{0, 100}});
    ASSERT_EQ(RefreshChannelFigures(m_input, &m_accounting, m_info.Get(), &m_result), S_OK);
    EXPECT_EQ(m_control.te_ctl_call_count("query_downloaded_blocks"), 1u);
    EXPECT_EQ(m_control.te_ctl_call_count("release_blocks_info"), 1u);
    // The figures grow from 100 to 200 on the same accounting. The second refresh has to fetch and
    // release a list of its own, which brings the release count to 2.
    SetFigures({200, 0, 0, 0, 200});
    SetBlocks({{0, 50}, {50, 200}});
    ASSERT_EQ(RefreshChannelFigures(m_input, &m_accounting, m_info.Get(), &m_result), S_OK);
    EXPECT_EQ(m_control.te_ctl_call_count("release_blocks_info"), 2u);
}

}  // namespace
}  // namespace ZkTorvane
