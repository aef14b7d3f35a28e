/*
 * Feeds the monitor hand-built engine records and checks the change bits, speeds, totals and
 * samples that come back. Tests move the fake clock and the record's step on by 1500 ms together,
 * so that the current tick and the engine tick stay aligned. Each TEST_P body runs once per start
 * tick of the instantiation at the end, and expects the same figures from both.
 */
#include "kernel/speed/DataFlowMonitor.h"

#include <gtest/gtest.h>

#include <optional>

#include "kernel/speed/GlobalStatusRecord.h"
#include "kernel/speed/SpeedTestSupport.h"
#include "testing/FakeClock.h"

namespace ZkTorvane {
namespace {

using M = CDataFlowMonitor;
// The counter bits are kept apart from the speed bits, so that a test can mask the latter out or
// expect them one by one.
constexpr uint32_t kCounterBits = M::kDownloadBytesChanged | M::kTaskBytesChanged |
                                  M::kThirdBytesChanged | M::kUploadBytesChanged;

// The monitor on the fake tick, which starts at the parameter; records carry
// engine ticks 1500 ms apart from there.
class DataFlowMonitorTest : public ::testing::TestWithParam<uint64_t> {
protected:
    // The monitor is a plain member and already exists when the clock is set here; the clock must
    // be in place before the first Update.
    void SetUp() override { m_clock.emplace(GetParam()); }

    // Updates from a record of the byte counters at engine tick start + step × 1500.
    uint32_t Update(uint32_t step, uint64_t download, uint64_t third, uint64_t upload,
                    uint64_t taskSum, uint64_t mask = 7) {
        // Zero-initialised, so the fields not set below read as 0.
        te_global_info r{};
        // The full size is the least length at which the counters are read; one byte less and
        // Update would find none.
        r.header.length = sizeof r;
        r.header.tick = Tick(step);
        r.header.mask = mask;
        r.download_bytes = download;
        r.third_bytes = third;
        r.upload_bytes = upload;
        return m_monitor.Update(CGlobalStatusRecord(&r), taskSum);
    }
    // Unsigned addition carries the engine tick over the wrap: a start of 0xFFFFFF00 gives 0x4DC
    // at step 1.
    uint32_t Tick(uint32_t step) const { return uint32_t(GetParam()) + step * 1500; }
    // Both outputs start at 1, so that an expected 0 proves the call wrote it. A failed ASSERT
    // leaves only this helper, not the calling test.
    void Bandwidth(uint32_t kind, uint32_t expectedSpeed, uint64_t expectedTotal) {
        uint32_t speed = 1;
        uint64_t total = 1;
        ASSERT_EQ(m_monitor.GetBandwidth(kind, &speed, &total), S_OK);
        EXPECT_EQ(speed, expectedSpeed) << "kind " << kind;
        EXPECT_EQ(total, expectedTotal) << "kind " << kind;
    }

    std::optional<zk::testing::FakeClock> m_clock;
    CDataFlowMonitor m_monitor;
};

TEST_P(DataFlowMonitorTest, UpdatesTakeTheCountersAndFeedTheSamplersAtTheEngineTick) {
    // The task sum is 0, as at the start, so its bit stays clear. The mask leaves open what the
    // speed bits say after a single sample.
    EXPECT_EQ(Update(0, 1000, 5000, 1000, 0) & kCounterBits,
              M::kDownloadBytesChanged | M::kThirdBytesChanged | M::kUploadBytesChanged);
    // The tasks' own sum is ahead of the engine's download counter: it counts.
    m_clock->Advance(1500);
    // Download goes from 1000 to 4000, the larger of 3000 and the task sum: 3000 bytes in 1500 ms
    // are 2000 per second. The third figure is its counter less the upload: 4000, then 5500, hence
    // 1000 per second.
    EXPECT_EQ(Update(1, 3000, 9500, 4000, 4000), kCounterBits | M::kDownloadSpeedChanged |
                                                     M::kUploadSpeedChanged |
                                                     M::kThirdSpeedChanged);
    Bandwidth(M::kDownload, 2000, 4000);
    Bandwidth(M::kUpload, 2000, 4000);
    Bandwidth(M::kThird, 1000, 5500);
    EXPECT_EQ(m_monitor.GetDownloadBandwidth(), 2000u);
    EXPECT_EQ(m_monitor.GetUploadBandwidth(), 2000u);

    // Nothing new but the time: no counter changed, the speeds fall.
    m_clock->Advance(1500);
    EXPECT_EQ(Update(2, 3000, 9500, 4000, 4000),
              M::kDownloadSpeedChanged | M::kUploadSpeedChanged | M::kThirdSpeedChanged);
    // The same 3000 bytes now spread over 3000 ms, which halves each speed.
    Bandwidth(M::kDownload, 1000, 4000);
    Bandwidth(M::kThird, 500, 5500);
    // Same step and same clock: neither counters nor speeds move, so no bit is set.
    EXPECT_EQ(Update(2, 3000, 9500, 4000, 4000), 0u);
}

TEST_P(DataFlowMonitorTest, TheThirdFigureIsZeroWhileTheUploadCounterIsAhead) {
    // Third less upload would be below zero in both updates (100 − 500, 400 − 800), and unsigned
    // subtraction would turn that into a huge figure.
    Update(0, 0, 100, 500, 0);
    m_clock->Advance(1500);
    const uint32_t changes = Update(1, 0, 400, 800, 0);
    EXPECT_EQ(changes & M::kThirdSpeedChanged, 0u) << "the third sampler is not fed";
    Bandwidth(M::kThird, 0, 0);
    uint64_t third = 0, upload = 0, download = 0, task = 0;
    ASSERT_EQ(m_monitor.GetTotalDataFlowRate(&third, &upload, &download, &task), S_OK);
    EXPECT_EQ(third, 400u) << "the counter itself is kept";
}

TEST_P(DataFlowMonitorTest, WithoutReadableCountersNothingChanges) {
    te_global_info shortRecord{};
    // One byte short of the 72 a complete record needs; the mask is full, so the length alone
    // stops the read.
    shortRecord.header.length = 71;
    shortRecord.header.mask = 7;
    shortRecord.download_bytes = 5;
    EXPECT_EQ(m_monitor.Update(CGlobalStatusRecord(&shortRecord), 9), 0u);
    EXPECT_EQ(m_monitor.Update(CGlobalStatusRecord(nullptr), 9), 0u);
    // 5 is 7 without bit 2, the one that validates the byte counters. The task sum of 9 is not
    // taken either.
    EXPECT_EQ(Update(0, 5, 6, 7, 9, 5), 0u) << "mask without the counters' bit";
    uint64_t third = 1, upload = 1, download = 1, task = 1;
    ASSERT_EQ(m_monitor.GetTotalDataFlowRate(&third, &upload, &download, &task), S_OK);
    EXPECT_EQ(third + upload + download + task, 0u);
}

TEST_P(DataFlowMonitorTest, FoldingMovesTheRunIntoTheTotalsAndLeavesTheSpeeds) {
    Update(0, 100, 300, 200, 50);
    m_clock->Advance(1500);
    Update(1, 1600, 3300, 1700, 50);
    const uint32_t speed = m_monitor.GetDownloadBandwidth();
    m_monitor.FoldIntoTotals();
    // The upload total is back to 0 after the fold. The speed here is compared with itself; the
    // download speed below is the one checked against its value before the fold.
    Bandwidth(M::kUpload, m_monitor.GetUploadBandwidth(), 0);
    EXPECT_EQ(m_monitor.GetDownloadBandwidth(), speed);
    m_clock->Advance(1500);
    // Counters lower than before, as a new run would start them. The totals add both runs: third
    // 3300 + 30, upload 1700 + 20, download 1600 + 10, task 50 + 5.
    Update(2, 10, 30, 20, 5);
    uint64_t third = 0, upload = 0, download = 0, task = 0;
    ASSERT_EQ(m_monitor.GetTotalDataFlowRate(&third, &upload, &download, &task), S_OK);
    EXPECT_EQ(third, 3330u);
    EXPECT_EQ(upload, 1720u);
    EXPECT_EQ(download, 1610u);
    EXPECT_EQ(task, 55u);
    EXPECT_EQ(m_monitor.GetTotalDataFlowRate(&third, nullptr, &download, &task), E_INVALIDARG);
}

TEST_P(DataFlowMonitorTest, TheSampleForATimeIsFoundAroundTheCurrentTick) {
    for (uint32_t step = 0; step < 3; ++step) {
        if (step) m_clock->Advance(1500);
        // Leaves download samples of 1000, 4000 and 7000 bytes, 1500 ms apart.
        Update(step, 1000 + 3000 * step, 0, 0, 0);
    }
    uint64_t bytes = 0;
    uint32_t tick = 0;
    ASSERT_EQ(m_monitor.GetFlowRateForTime(M::kDownload, 0, 0, &bytes, &tick), S_OK);
    EXPECT_EQ(bytes, 7000u);
    EXPECT_EQ(tick, Tick(2));
    // 1000 ms back lies between the last two samples, nearer the earlier one.
    ASSERT_EQ(m_monitor.GetFlowRateForTime(M::kDownload, -1000, CSpeedSampler::kFindNearer, &bytes,
                                           nullptr),
              S_OK);
    // The time asked for is 2000 ms after the start: 500 ms from the sample at 1500, 1000 ms from
    // the one at 3000.
    EXPECT_EQ(bytes, 4000u);
    ASSERT_EQ(m_monitor.GetFlowRateForTime(M::kDownload, -1000, 0, &bytes, &tick), S_OK);
    EXPECT_EQ(bytes, 7000u) << "without a mode bit, the later one";
    // A sampler never fed answers its base at tick 0: read as nothing.
    bytes = tick = 7;
    ASSERT_EQ(m_monitor.GetFlowRateForTime(M::kThird, 0, 0, &bytes, &tick), S_OK);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(tick, 0u);
    EXPECT_EQ(m_monitor.GetFlowRateForTime(3, 0, 0, &bytes, &tick), E_INVALIDARG);
    // The byte output is required, whereas the tick output may be null, as in the kFindNearer call
    // above.
    EXPECT_EQ(m_monitor.GetFlowRateForTime(M::kUpload, 0, 0, nullptr, &tick), E_INVALIDARG);
    uint32_t speed = 0;
    EXPECT_EQ(m_monitor.GetBandwidth(3, &speed, &bytes), E_INVALIDARG);
    EXPECT_EQ(m_monitor.GetBandwidth(M::kDownload, nullptr, &bytes), E_INVALIDARG);
}

TEST(DataFlowMonitorFlagsTest, ChangeBitsBecomeTheEventFlags) {
    // All seven change bits give just the four counter flags; the speed bits add nothing here.
    EXPECT_EQ(M::FlowRateFlags(0x7F), 0xFu);
    EXPECT_EQ(M::FlowRateFlags(M::kDownloadSpeedChanged), 0u);
    // Download and third share the value 5 and upload is 2, so each speed has a flag of its own;
    // counter bits drop out.
    EXPECT_EQ(M::BandwidthFlags(M::kDownloadSpeedChanged | M::kThirdSpeedChanged), 5u);
    EXPECT_EQ(M::BandwidthFlags(M::kUploadSpeedChanged | kCounterBits), 2u);
}

INSTANTIATE_TEST_SUITE_P(Clock, DataFlowMonitorTest,
                         ::testing::Values(testing::kFarFromWrap, testing::kBeforeWrap));

}  // namespace
}  // namespace ZkTorvane
