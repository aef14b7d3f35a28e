#include "foundation/SpeedSampler.h"

#include <gtest/gtest.h>

#include <span>

#include "testing/FakeClock.h"

namespace ZkTorvane {
namespace {

// Starting points for the tick: an ordinary one and one just before the wrap.
constexpr uint32_t kStarts[] = {100000, 0xFFFFF830u};

// Runs check(t, clock, sampler) from each starting point t with a fresh sampler
// and the clock at t + clockAt.
template <class Check>
void FromEachStart(uint32_t clockAt, Check check, std::span<const uint32_t> starts = kStarts) {
    for (uint32_t t : starts) {
        SCOPED_TRACE(t);
        zk::testing::FakeClock clock(t + clockAt);
        CSpeedSampler s;
        check(t, clock, s);
    }
}

TEST(SpeedSamplerTest, SpeedOverTheWindow) {
    FromEachStart(2000, [](uint32_t t, zk::testing::FakeClock&, CSpeedSampler& s) {
        s.AddSample(0, t);
        s.AddSample(6000, t + 1000);
        s.AddSample(12000, t + 2000);
        EXPECT_EQ(s.GetSpeed(), 6000u);
        EXPECT_EQ(s.GetLastSpeed(), 6000u);
    });
}

TEST(SpeedSamplerTest, OldSamplesLeaveTheWindow) {
    FromEachStart(7000, [](uint32_t t, zk::testing::FakeClock&, CSpeedSampler& s) {
        s.AddSample(0, t);
        s.AddSample(1000, t + 1000);
        s.AddSample(100000, t + 6000);
        EXPECT_EQ(s.SampleCount(), 3u);  // exactly 6000 ms: still inside
        s.AddSample(101000, t + 7000);
        EXPECT_EQ(s.SampleCount(), 3u);  // the sample at t is 7000 ms old
        EXPECT_EQ(s.GetSpeed(), 100000u * 1000 / 6000);
    });
}

TEST(SpeedSamplerTest, GapStartsAFreshWindowAgainstTheOldNewest) {
    FromEachStart(7001, [](uint32_t t, zk::testing::FakeClock&, CSpeedSampler& s) {
        s.AddSample(0, t);
        s.AddSample(1000, t + 1000);
        s.AddSample(9000, t + 7001);  // 6001 ms after the newest
        EXPECT_EQ(s.SampleCount(), 1u);
        EXPECT_EQ(s.GetBase().tick, t + 1000);
        EXPECT_EQ(s.GetSpeed(), 8000u * 1000 / 6001);
    });
}

TEST(SpeedSamplerTest, LapsedWindowReadsZeroAndEmpties) {
    FromEachStart(1000, [](uint32_t t, zk::testing::FakeClock& clock, CSpeedSampler& s) {
        s.AddSample(0, t);
        s.AddSample(5000, t + 1000);
        clock.Advance(6000);
        EXPECT_EQ(s.GetSpeed(), 5000u);
        clock.Advance(1);
        EXPECT_EQ(s.GetSpeed(), 0u);
        EXPECT_EQ(s.SampleCount(), 0u);
        EXPECT_EQ(s.GetBase().bytes, 5000u);
    });
}

TEST(SpeedSamplerTest, CounterGoingDownReadsZero) {
    zk::testing::FakeClock clock(5000);
    CSpeedSampler s;
    s.AddSample(10000, 3000);
    s.AddSample(500, 4000);
    EXPECT_EQ(s.GetSpeed(), 0u);
    s.Reset(10000, 0);
    EXPECT_EQ(s.GetBase().tick, 5000u);  // tick 0 takes the current tick
    s.AddSample(500, 5500);
    EXPECT_EQ(s.GetSpeed(), 0u);
}

TEST(SpeedSamplerTest, LoneSampleAgainstTheBase) {
    FromEachStart(1000, [](uint32_t t, zk::testing::FakeClock&, CSpeedSampler& s) {
        s.SetBase(1000, t);
        s.AddSample(1000 + 10000000, t + 1000);
        EXPECT_EQ(s.GetSpeed(), 10000000u);
        s.SetBase(0, t + 1000);  // same tick: the difference itself
        EXPECT_EQ(s.GetSpeed(), 10001000u);
    });
    // Far beyond 32 bits: 0xFFFFFFFF rather than a wrapped value.
    zk::testing::FakeClock clock(2000);
    CSpeedSampler s;
    s.SetBase(0, 1000);
    s.AddSample(uint64_t{1} << 40, 2000);
    EXPECT_EQ(s.GetSpeed(), 0xFFFFFFFFu);
}

// FindSample at start + offset in mode reads the sample holding bytes.
struct FindCase {
    int32_t offset;
    uint32_t mode;
    uint64_t bytes;
};

void ExpectFound(const CSpeedSampler& s, uint32_t start, std::span<const FindCase> cases) {
    for (const FindCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.offset << " mode " << c.mode);
        uint64_t bytes = 0;
        uint32_t tick = 0;
        s.FindSample(start + static_cast<uint32_t>(c.offset), c.mode, &bytes, &tick);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(SpeedSamplerTest, FindSampleByMode) {
    constexpr FindCase cases[] = {
        {0, 0, 50},     {-5, 3, 50},    {2000, 0, 200}, {9000, 2, 200}, {1000, 2, 100},
        {1400, 0, 200}, {1400, 2, 100}, {1400, 1, 100}, {1600, 1, 200}, {1500, 1, 200},
        {1500, 3, 100}, {300, 1, 50},   {300, 0, 100},
    };
    FromEachStart(0, [&](uint32_t t, zk::testing::FakeClock&, CSpeedSampler& s) {
        s.SetBase(50, t);
        s.AddSample(100, t + 1000);
        s.AddSample(200, t + 2000);
        ExpectFound(s, t, cases);
    });
}

TEST(SpeedSamplerTest, FindSampleWithAFarOlderBase) {
    // A sampler never reset keeps its base {0, 0}; once the tick passes 0x80000000
    // that base lies more than half the tick's range before the samples.
    constexpr FindCase cases[] = {{1400, 2, 100}, {1400, 0, 200}, {2000, 0, 200}, {9000, 0, 200}};
    constexpr uint32_t kFarStarts[] = {0x90000000u, 0xFFFF0000u};
    FromEachStart(
        0,
        [&](uint32_t t, zk::testing::FakeClock&, CSpeedSampler& s) {
            s.AddSample(100, t + 1000);
            s.AddSample(200, t + 2000);
            ExpectFound(s, t, cases);
        },
        kFarStarts);
}

TEST(SpeedSamplerTest, LongRunKeepsTheWindowsSamplesInOrder) {
    // A sample every 500 ms for a minute: samples leave the window one by one
    // while new ones come, so the kept ones must stay exactly the window's.
    FromEachStart(60000, [](uint32_t t, zk::testing::FakeClock&, CSpeedSampler& s) {
        for (uint32_t i = 0; i <= 120; ++i) s.AddSample(uint64_t{i} * 1000, t + i * 500);
        EXPECT_EQ(s.SampleCount(), 13u);  // 54000 .. 60000 ms
        EXPECT_EQ(s.GetSpeed(), 2000u);
        constexpr FindCase cases[] = {
            {54000, 0, 108000}, {54200, 1, 108000}, {54300, 1, 109000},
            {59999, 0, 120000}, {53000, 0, 108000}, {70000, 0, 120000},
        };
        ExpectFound(s, t, cases);
    });
}

}  // namespace
}  // namespace ZkTorvane
