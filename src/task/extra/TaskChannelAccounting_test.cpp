/*
 * Checks how the channel accounting splits the byte ranges an engine reports among the download
 * channels. Merge cases start from kept blocks and channel counters, run Merge once and compare
 * the resulting blocks, the counters and the debug lines. A debug line stands for a reset, so its
 * presence decides which checks follow. Further tests call the accounting's other steps directly:
 * reconciling engine figures, crediting the rest at completion, loading stored sizes and resetting
 * them. Ranges are half-open, so {0, 10} is ten bytes and may touch {10, 20} without overlap.
 */
#include "task/extra/TaskChannelAccounting.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DebugOutput.h"
#include "task/channel/ChannelInfoTestSupport.h"

namespace ZkTorvane {
namespace {

// Captures the debug lines while alive.
class CTraceCapture {
public:
    CTraceCapture() {
        // The sink keeps this object's address, so a capture must stay where it was built until
        // its destructor has put the previous sink back.
        m_previous =
            os::SetDebugSink([this](std::u16string_view line) { lines.emplace_back(line); });
    }
    // Restoring the saved sink lets captures nest, provided they end in the reverse order of their
    // creation.
    ~CTraceCapture() { os::SetDebugSink(m_previous); }
    std::vector<std::u16string> lines;

private:
    os::DebugSink m_previous;
};

// The table below fills this by position, so a new field belongs at the end or needs each row
// changed. An empty traces list announces a normal merge, a filled one a reset; RunMergeCase picks
// its checks by it.
struct MergeCase {
    const char* name;
    std::vector<ChannelBlock> kept;
    std::vector<TaskByteRange> engine;
    std::vector<int32_t> active;  // the channels growing in this run
    std::vector<ChannelBlock> expected;
    std::vector<std::u16string> traces;
};

// Kept blocks count as assigned to their channels; the active channels start
// this run at capacity 0, so the bytes the kept blocks do not explain go to the
// last active one.
void RunMergeCase(const MergeCase& c) {
    SCOPED_TRACE(c.name);
    os::ComPtr<CTestChannelInfo> info = MakeTestChannelInfo();
    info->SetBlocks(c.kept);
    CTaskChannelAccounting accounting;
    // A fresh accounting has its channels active. They are switched off first so that the channels
    // named by the case are the ones that can take new bytes.
    for (TaskChannel& channel : accounting.Channels()) channel.active = 0;
    for (const ChannelBlock& block : c.kept) {
        TaskChannel& channel = accounting.Channels()[block.channel];
        // Capacity equals assigned, so a kept block leaves its channel no free room. Kept {0, 10,
        // 0} and {20, 30, 2} give channels 0 and 2 a count of 10 of 10 each.
        channel.assigned += static_cast<int64_t>(block.Length());
        channel.capacity = channel.assigned;
    }
    for (int32_t channel : c.active) accounting.Channels()[channel].active = 1;
    // The value just has to differ from 0: a merge without a total takes the reset path tested in
    // MergeWithoutATotalResetsTheAccounting.
    accounting.SetTotal(1);

    CTraceCapture traces;
    uint32_t mask = 0;
    // Merge answers 1 for a reset as well as for a normal merge, so the result cannot tell them
    // apart; the traces do.
    EXPECT_EQ(accounting.Merge(c.engine, false, 1000, {}, info.Get(), &mask), 1);
    EXPECT_EQ(info->Blocks(), c.expected);
    EXPECT_EQ(traces.lines, c.traces);
    if (c.traces.empty()) {
        EXPECT_NE(mask & kChannelMaskBlocks, 0u);
        // The blocks' lengths are what each channel was assigned.
        std::array<int64_t, kChannelCount> sums{};
        for (const ChannelBlock& block : info->Blocks()) {
            // A negative channel is no index into sums, so such a block is left out of the
            // comparison.
            if (block.channel >= 0) sums[block.channel] += static_cast<int64_t>(block.Length());
        }
        for (uint32_t i = 0; i < kChannelCount; ++i)
            EXPECT_EQ(accounting.Channels()[i].assigned, sums[i]) << "channel " << i;
    } else {
        // After a reset the counters and the figures shown by the channel information must both be
        // 0. The stored sizes are left out here because a reset keeps them.
        for (uint32_t i = 0; i < kChannelCount; ++i) {
            EXPECT_EQ(accounting.Channels()[i].capacity, 0);
            EXPECT_EQ(accounting.Channels()[i].assigned, 0);
            EXPECT_EQ(info->Size(i), 0);
            EXPECT_EQ(info->Speed(i), 0u);
        }
    }
}

TEST(TaskChannelAccountingTest, MergeWalksEngineAndKeptBlocks) {
    // Row order is name, kept, engine, active, expected, traces. Trace of the second row: the
    // engine reports 15 bytes, the kept block explains 10, so 5 go to active channel 1; channel 0
    // is full at 10 of 10 and 5 to 10 becomes a block of channel 1. In the third row channel 0 is
    // the active one, gets the 5 bytes of room itself, and both parts join as {5, 20, 0}.
    const MergeCase cases[] = {
        {"equal blocks are kept", {{0, 10, 0}}, {{0, 10}}, {1}, {{0, 10, 0}}, {}},
        {"the part before a kept block is new; its channel has no room",
         {{10, 20, 0}},
         {{5, 20}},
         {1},
         {{5, 10, 1}, {10, 20, 0}},
         {}},
        {"the part before a kept block goes to its channel when it has room",
         {{10, 20, 0}},
         {{5, 20}},
         {0},
         {{5, 20, 0}},
         {}},
        {"a block over a gap fills it up to the next kept block",
         {{0, 10, 0}, {20, 30, 2}},
         {{0, 30}},
         {1},
         {{0, 10, 0}, {10, 20, 1}, {20, 30, 2}},
         {}},
        {"a block ending exactly at the next kept block resets",
         {{0, 10, 0}, {20, 30, 2}},
         {{0, 20}, {20, 30}},
         {1},
         {},
         {u"ClearBlockAndChannelInfo 2"}},
        {"a block past the last kept block extends it",
         {{0, 10, 0}},
         {{0, 25}},
         {1},
         {{0, 10, 0}, {10, 25, 1}},
         {}},
        {"a block before the first kept block",
         {{20, 30, 0}},
         {{0, 10}, {20, 30}},
         {1},
         {{0, 10, 1}, {20, 30, 0}},
         {}},
        {"a block between kept blocks takes the channel before it",
         {{0, 5, 2}, {20, 30, 0}},
         {{0, 5}, {8, 12}, {20, 30}},
         {2},
         {{0, 5, 2}, {8, 12, 2}, {20, 30, 0}},
         {}},
        {"a kept block no longer reported goes",
         {{0, 10, 0}, {20, 30, 1}},
         {{20, 30}},
         {1},
         {{20, 30, 1}},
         {}},
        {"an engine block inside a kept block trims it",
         {{0, 10, 0}},
         {{4, 10}},
         {1},
         {{4, 10, 0}},
         {}},
        {"an engine block ending inside a kept block splits it",
         {{0, 10, 0}},
         {{0, 4}, {6, 10}},
         {1},
         {{0, 4, 0}, {6, 10, 0}},
         {}},
        {"engine blocks after the kept ones are appended",
         {{0, 10, 0}},
         {{0, 10}, {20, 30}},
         {1},
         {{0, 10, 0}, {20, 30, 1}},
         {}},
        {"kept blocks after the last engine block stay",
         {{0, 10, 0}, {20, 30, 2}},
         {{0, 10}},
         {1},
         {{0, 10, 0}, {20, 30, 2}},
         {}},
    };
    // A case builds its own channel information and accounting, so no counter is carried into the
    // next row and rows can be reordered.
    for (const MergeCase& c : cases) RunMergeCase(c);
}

// Two active channels at capacity 0: no proportion exists, so the first one's
// share is 0 and the last takes the rest (0/0 must not become an integer).
TEST(TaskChannelAccountingTest, SharesWithoutActiveCapacityGoToTheLastActiveChannel) {
    os::ComPtr<CTestChannelInfo> info = MakeTestChannelInfo();
    CTaskChannelAccounting accounting;  // a fresh extra: every channel active, capacity 0
    accounting.SetTotal(10);
    uint32_t mask = 0;
    const TaskByteRange engine[] = {{0, 10}};
    EXPECT_EQ(accounting.Merge(engine, false, 1000, {}, info.Get(), &mask), 1);
    // With the channels of a fresh accounting active, the last one is index 4. It takes the 10
    // bytes whole, which raises its capacity from 0 to 10, while channel 0 keeps its computed
    // share of 0.
    EXPECT_EQ(info->Blocks(), (std::vector<ChannelBlock>{{0, 10, 4}}));
    EXPECT_EQ(accounting.Channels()[4].capacity, 10);
    EXPECT_EQ(accounting.Channels()[0].capacity, 0);
}

TEST(TaskChannelAccountingTest, ABlockNoRoomHoldsWholeIsSpreadFromChannelZero) {
    os::ComPtr<CTestChannelInfo> info = MakeTestChannelInfo();
    CTaskChannelAccounting accounting;
    for (TaskChannel& channel : accounting.Channels()) channel.active = 0;
    // The fields are capacity, assigned, stored, base and active, in that order. Both channels
    // start with 5 bytes of capacity and nothing assigned.
    accounting.Channels()[0] = {5, 0, 0, 0, 1};
    accounting.Channels()[2] = {5, 0, 0, 0, 1};
    accounting.SetTotal(11);
    uint32_t mask = 0;
    // 11 missing bytes: channel 0 gets 5 (5/10 of 11, truncated), channel 2 the rest.
    const TaskByteRange engine[] = {{0, 10}, {20, 21}};
    EXPECT_EQ(accounting.Merge(engine, false, 1000, {}, info.Get(), &mask), 1);
    // Room is 5 for channel 0 and 6 for channel 2, so neither holds the 10 bytes of {0, 10} whole.
    // Channel 0 takes 0 to 5, channel 2 takes 5 to 10 and has 1 byte left, which is just enough
    // for {20, 21}.
    EXPECT_EQ(info->Blocks(), (std::vector<ChannelBlock>{{0, 5, 0}, {5, 10, 2}, {20, 21, 2}}));
    EXPECT_EQ(accounting.Channels()[0].assigned, 5);
    EXPECT_EQ(accounting.Channels()[2].assigned, 6);
    // The run's bytes went into the stored sizes.
    EXPECT_EQ(accounting.Channels()[0].stored, 5);
    // Comparing for equality also proves that no size bit is raised for a channel that got
    // nothing.
    EXPECT_EQ(mask, kChannelMaskBlocks | kChannelSizeBits[0] | kChannelSizeBits[2]);
}

TEST(TaskChannelAccountingTest, TidyAbsorbsASmallBlockIntoTheLongerNeighbour) {
    os::ComPtr<CTestChannelInfo> info = MakeTestChannelInfo();
    const std::vector<ChannelBlock> kept = {{0, 100, 0}, {100, 105, 1}, {105, 200, 2}};
    info->SetBlocks(kept);
    CTaskChannelAccounting accounting;
    // The three channels are full and sum to 100 + 5 + 95 = 200, the same as the engine's range.
    // No new bytes have to be shared out, so a change in the blocks can come from the tidy alone.
    accounting.Channels()[0] = {100, 100, 0, 0, 0};
    accounting.Channels()[1] = {5, 5, 0, 0, 0};
    accounting.Channels()[2] = {95, 95, 0, 0, 0};
    for (uint32_t i = 3; i < kChannelCount; ++i) accounting.Channels()[i].active = 0;
    accounting.SetTotal(200);
    uint32_t mask = 0;
    const TaskByteRange engine[] = {{0, 200}};
    // 48000 / 4800: blocks of up to 10 bytes between others are absorbed.
    EXPECT_EQ(accounting.Merge(engine, false, 1000, {48000, false}, info.Get(), &mask), 1);
    // The middle block is 5 bytes long, within the limit of 10. Its neighbours have 100 and 95
    // bytes, so the left one wins and grows to 105.
    EXPECT_EQ(info->Blocks(), (std::vector<ChannelBlock>{{0, 105, 0}, {105, 200, 2}}));
    // After a tidy the block lengths and the counts may differ: channel 1 has no block left but
    // still counts 5 bytes.
    EXPECT_EQ(accounting.Channels()[1].assigned, 5);  // the tidy leaves the counts alone
}

TEST(TaskChannelAccountingTest, MergeWithoutATotalResetsTheAccounting) {
    os::ComPtr<CTestChannelInfo> info = MakeTestChannelInfo();
    const std::vector<ChannelBlock> kept = {{0, 10, 0}};
    info->SetBlocks(kept);
    CTaskChannelAccounting accounting;
    accounting.Channels()[0] = {10, 10, 10, 10, 1};
    // The total is left at 0 on purpose, and the capture has to exist before Merge writes its
    // line.
    CTraceCapture traces;
    uint32_t mask = 0;
    const TaskByteRange engine[] = {{0, 20}};
    EXPECT_EQ(accounting.Merge(engine, false, 1000, {}, info.Get(), &mask), 1);
    EXPECT_EQ(traces.lines, std::vector<std::u16string>{u"ClearBlockAndChannelInfo 1"});
    EXPECT_TRUE(info->Blocks().empty());
    EXPECT_EQ(accounting.Channels()[0].assigned, 0);
    EXPECT_EQ(accounting.Channels()[0].stored, 10);  // stored sizes stay

    // An rtsp P2SP task takes the engine's bytes as its total instead.
    CTaskChannelAccounting rtsp;
    // The channel information was emptied by the reset above and is used again. The 20 bytes go to
    // channel 0, not to the last active channel.
    EXPECT_EQ(rtsp.Merge(engine, false, 1000, {0, true}, info.Get(), &mask), 1);
    EXPECT_EQ(rtsp.Total(), 20);
    EXPECT_EQ(info->Blocks(), (std::vector<ChannelBlock>{{0, 20, 0}}));
}

TEST(TaskChannelAccountingTest, NoEngineBlocksMergeNothing) {
    os::ComPtr<CTestChannelInfo> info = MakeTestChannelInfo();
    CTaskChannelAccounting accounting;
    uint32_t mask = 0;
    // The total is 0 here too, yet the answer is 0 and not the 1 of a reset: an empty engine list
    // is answered before the missing total matters.
    EXPECT_EQ(accounting.Merge({}, false, 1000, {}, info.Get(), &mask), 0);
    EXPECT_EQ(mask, 0u);
}

TEST(TaskChannelAccountingTest, FullMergeOfAFreshTaskCreditsTheOrigin) {
    os::ComPtr<CTestChannelInfo> info = MakeTestChannelInfo();
    CTaskChannelAccounting accounting;
    uint32_t mask = 0;
    const TaskByteRange whole[] = {{0, 500}};
    // The total starts at 0 and is taken over as 500 instead of causing a reset. The whole range
    // goes to channel 0 although the other channels are active as well.
    EXPECT_EQ(accounting.Merge(whole, true, 1000, {500, false}, info.Get(), &mask), 1);
    EXPECT_EQ(accounting.Total(), 500);
    EXPECT_EQ(info->Blocks(), (std::vector<ChannelBlock>{{0, 500, 0}}));
}

// The engine's figures may not add up: every difference stops at 0 instead of
// wrapping round.
TEST(TaskChannelAccountingTest, EngineFiguresClampNegativeDifferencesAtZero) {
    struct Case {
        const char* name;
        bool isP2sp;
        std::array<int64_t, kChannelCount> capacities;
        int64_t total;
        std::array<int64_t, kChannelCount> expected;
    } cases[] = {
        {"P2SP: P2S loses origin and offline, P2P the rest",
         true,
         {100, 0, 300, 50, 0},
         1000,
         {100, 700, 150, 50, 0}},
        {"other families keep the origin in P2S",
         false,
         {100, 0, 300, 50, 0},
         1000,
         {100, 600, 250, 50, 0}},
        {"P2S below the origin", true, {300, 0, 100, 50, 0}, 1000, {300, 650, 0, 50, 0}},
        {"the others explain more than the total",
         false,
         {600, 0, 0, 300, 400},
         1000,
         {600, 0, 0, 300, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTaskChannelAccounting accounting;
        for (uint32_t i = 0; i < kChannelCount; ++i)
            accounting.Channels()[i].capacity = c.capacities[i];
        accounting.SetTotal(c.total);
        EXPECT_TRUE(accounting.ReconcileEngineFigures(c.isP2sp));
        for (uint32_t i = 0; i < kChannelCount; ++i)
            EXPECT_EQ(accounting.Channels()[i].capacity, c.expected[i]) << "channel " << i;
        int64_t sum = 0;
        for (int64_t v : c.expected) sum += v;
        // The total grows when the channels explain more than it. In the last row they sum to 600
        // + 300 + 400 = 1300, so 1000 becomes 1300; the other rows sum to exactly 1000.
        EXPECT_EQ(accounting.Total(), std::max(c.total, sum));
    }
}

TEST(TaskChannelAccountingTest, ChannelsThatDidNotGrowHoldTheirStoredGrowth) {
    CTaskChannelAccounting accounting;
    accounting.Channels()[3] = {0, 0, 40, 30, 1};  // stored 40, run began at 30
    accounting.SetTotal(0);
    accounting.ReconcileEngineFigures(false);
    // The growth since the run began is 40 - 30 = 10. It becomes the capacity, and the channel no
    // longer counts as active for this run.
    EXPECT_EQ(accounting.Channels()[3].capacity, 10);
    EXPECT_EQ(accounting.Channels()[3].active, 0u);
}

TEST(TaskChannelAccountingTest, CompletionCreditsTheUnexplainedRest) {
    // Channel 2 had 50 bytes before this run, so 1000 - 50 = 950 belong to the run. It explains
    // 100 of them, and the remaining 850 go to channel 0 or channel 1 depending on the flag.
    for (bool toOrigin : {true, false}) {
        CTaskChannelAccounting accounting;
        accounting.Channels()[2] = {100, 0, 50, 50, 1};
        accounting.SetTotal(100);
        accounting.CreditCompletionRemainder(1000, toOrigin);
        EXPECT_EQ(accounting.Total(), 950);
        EXPECT_EQ(accounting.Channels()[toOrigin ? 0 : 1].capacity, 850);
    }
}

// An accounting that was never changed reads as a fresh one (every channel
// active, nothing counted); zero sizes loaded over counted ones still clear them.
TEST(TaskChannelAccountingTest, UntouchedFiguresReadFreshAndZeroSizesOverwrite) {
    os::ComPtr<CTestChannelInfo> info = MakeTestChannelInfo();
    CTaskChannelAccounting accounting;
    const StoredChannelSize zero[kChannelCount] = {};
    accounting.BeginRun();
    accounting.LoadChannelSizes(zero, info.Get());
    // Reading through a const reference cannot reach the writable channels, so the checks
    // themselves leave the accounting unchanged.
    const CTaskChannelAccounting& untouched = accounting;
    for (const TaskChannel& c : untouched.Channels()) {
        EXPECT_EQ(c.capacity + c.assigned + c.stored + c.base, 0);
        EXPECT_EQ(c.active, 1u);
    }
    EXPECT_EQ(untouched.Total(), 0);
    EXPECT_EQ(untouched.StoredSizes(), (std::array<int64_t, kChannelCount>{}));

    // Real sizes are loaded first because a load of zeros into an untouched accounting would prove
    // nothing. The second load must bring 10, 8 and 4 back to 0.
    const StoredChannelSize sizes[kChannelCount] = {{10, 8}, {}, {}, {}, {4, 4}};
    accounting.LoadChannelSizes(sizes, info.Get());
    accounting.LoadChannelSizes(zero, info.Get());
    EXPECT_EQ(accounting.StoredSizes(), (std::array<int64_t, kChannelCount>{}));
    EXPECT_EQ(accounting.Capacities(), (std::array<uint64_t, kChannelCount>{}));
}

TEST(TaskChannelAccountingTest, LoadAndResetOfTheStatistics) {
    os::ComPtr<CTestChannelInfo> info = MakeTestChannelInfo();
    CTaskChannelAccounting accounting;
    const StoredChannelSize sizes[kChannelCount] = {{10, 8}, {0, 0}, {30, 30}, {0, 0}, {5, 5}};
    accounting.LoadChannelSizes(sizes, info.Get());
    EXPECT_EQ(accounting.Channels()[0].capacity, 10);
    EXPECT_EQ(accounting.Channels()[0].stored, 8);
    // The second number of a pair fills both stored and base, so the growth of the coming run is
    // counted from 8.
    EXPECT_EQ(accounting.Channels()[0].base, 8);
    EXPECT_EQ(info->Size(2), 30);
    accounting.ResetStatistics(info.Get());
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        const TaskChannel& c = accounting.Channels()[i];
        EXPECT_EQ(c.capacity + c.assigned + c.stored + c.base, 0);
        // A reset leaves the channels inactive, unlike a fresh accounting, where they are active.
        EXPECT_EQ(c.active, 0u);
        EXPECT_EQ(info->Size(i), 0);
    }
}

}  // namespace
}  // namespace ZkTorvane
