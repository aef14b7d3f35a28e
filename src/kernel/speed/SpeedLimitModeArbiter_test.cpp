/*
 * Checks how the arbiter picks the one mode in force from a base mode and a set of temporary
 * modes, judged by the calls that reach the engine's log. Where expiry matters, a test moves the
 * fake tick with Advance and then calls Apply or Cancel, which drops what has ended and sends the
 * mode now due. Call counts show when nothing was sent, and LastCall shows which mode won.
 */
#include "kernel/speed/SpeedLimitModeArbiter.h"

#include <gtest/gtest.h>

#include "kernel/speed/SpeedTestSupport.h"

namespace ZkTorvane {
namespace {

constexpr const char* kSet = "set_speed_limit_mode";
// One shared priority leaves the order of temporary modes to their rank; tests of the priority
// itself pass other values.
constexpr uint32_t kPriority = 1000;
constexpr uint32_t kForever = CSpeedLimitModeArbiter::kForever;

std::string Sent(uint32_t mode) { return std::string(kSet) + "(" + std::to_string(mode) + ")"; }

class SpeedLimitModeArbiterTest : public testing::EngineLogTest {
protected:
    // Lives until after TearDown, so the check for engine-owned objects left over runs while this
    // arbiter still exists.
    CSpeedLimitModeArbiter m_arbiter;
};

TEST_P(SpeedLimitModeArbiterTest, TheSameBaseModeTwiceIsSentOnce) {
    EXPECT_TRUE(m_arbiter.SetSpeedLimitMode(3));
    EXPECT_FALSE(m_arbiter.SetSpeedLimitMode(3));
    EXPECT_EQ(Calls(kSet), 1u);
    EXPECT_EQ(LastCall(kSet), Sent(3));
    EXPECT_EQ(m_arbiter.GetAppliedMode(), 3u);
}

TEST_P(SpeedLimitModeArbiterTest, ModeFiveOutranksModeOneInEitherOrderUntilBothExpire) {
    for (const bool fiveFirst : {true, false}) {
        SCOPED_TRACE(fiveFirst);
        // A new arbiter for each round, while the engine's log runs on through both; hence the
        // checks of the last call rather than of call counts.
        CSpeedLimitModeArbiter arbiter;
        ASSERT_TRUE(arbiter.SetSpeedLimitMode(0));
        const uint32_t first = arbiter.SetTemporarySpeedLimitMode(fiveFirst ? 5 : 1, kPriority, 2);
        const uint32_t second = arbiter.SetTemporarySpeedLimitMode(fiveFirst ? 1 : 5, kPriority, 3);
        EXPECT_EQ(LastCall(kSet), Sent(5));
        arbiter.CancelTemporarySpeedLimitMode(fiveFirst ? first : second);
        EXPECT_EQ(LastCall(kSet), Sent(1));
        const uint32_t five = arbiter.SetTemporarySpeedLimitMode(5, kPriority, 1);
        EXPECT_NE(five, 0u);
        EXPECT_EQ(LastCall(kSet), Sent(5));
        // Covers the longest entry, 3 s, so an entry ending exactly now counts as expired. From
        // the start 1000 ms before the wrap, the first round crosses it here.
        Advance(3000);
        arbiter.Apply(false);
        EXPECT_EQ(LastCall(kSet), Sent(0)) << "all expired: the base mode again";
        EXPECT_EQ(arbiter.TemporaryCount(), 0u);
    }
}

TEST_P(SpeedLimitModeArbiterTest, APriorityComesBeforeTheModeRankAndEqualsKeepTheirOrder) {
    EXPECT_EQ(CSpeedLimitModeArbiter::ModeRank(5), 0u);
    m_arbiter.SetTemporarySpeedLimitMode(1, 10, kForever);
    m_arbiter.SetTemporarySpeedLimitMode(5, 20, kForever);
    EXPECT_EQ(LastCall(kSet), Sent(1)) << "the lower priority value is in force";
    const uint32_t older = m_arbiter.SetTemporarySpeedLimitMode(2, 5, kForever);
    // An equal entry queues behind the older one. Cancelling the older brings this one to the
    // front with the same mode, so the count stays at two: one call for mode 1 and one for mode 2.
    m_arbiter.SetTemporarySpeedLimitMode(2, 5, kForever);
    EXPECT_EQ(LastCall(kSet), Sent(2));
    m_arbiter.CancelTemporarySpeedLimitMode(older);
    EXPECT_EQ(Calls(kSet), 2u) << "its equal behind it keeps the same mode";
}

TEST_P(SpeedLimitModeArbiterTest, ModesTheEngineDoesNotKnowAreKeptButNeverSent) {
    // True although nothing is sent: the result speaks of the base mode, not of the engine.
    EXPECT_TRUE(m_arbiter.SetSpeedLimitMode(7));
    EXPECT_EQ(m_arbiter.GetBaseMode(), 7u);
    m_arbiter.Apply(true);
    const uint32_t unknown = m_arbiter.SetTemporarySpeedLimitMode(9, kPriority, kForever);
    m_arbiter.SetTemporarySpeedLimitMode(4, kPriority, kForever);
    EXPECT_EQ(LastCall(kSet), Sent(4)) << "an unknown mode sorts behind the known ones";
    EXPECT_EQ(Calls(kSet), 1u);
    // Priority 1 puts the unknown mode in front of mode 4, yet the engine is left at 4.
    m_arbiter.SetTemporarySpeedLimitMode(9, 1, kForever);
    m_arbiter.CancelTemporarySpeedLimitMode(unknown);
    EXPECT_EQ(Calls(kSet), 1u);
    EXPECT_EQ(m_arbiter.GetAppliedMode(), 4u);
}

TEST_P(SpeedLimitModeArbiterTest, ExpiredEntriesBehindALiveFrontWaitForTheFront) {
    ASSERT_TRUE(m_arbiter.SetSpeedLimitMode(6));
    const uint32_t front = m_arbiter.SetTemporarySpeedLimitMode(2, 1, 60);
    // Ends after 1 s but sorts behind the 60 s entry, so Apply still counts both. Cancelling the
    // front removes the two together and the base mode returns.
    m_arbiter.SetTemporarySpeedLimitMode(3, 2, 1);
    Advance(1000);
    m_arbiter.Apply(false);
    EXPECT_EQ(m_arbiter.TemporaryCount(), 2u);
    EXPECT_EQ(LastCall(kSet), Sent(2));
    m_arbiter.CancelTemporarySpeedLimitMode(front);
    EXPECT_EQ(m_arbiter.TemporaryCount(), 0u);
    EXPECT_EQ(LastCall(kSet), Sent(6));
}

TEST_P(SpeedLimitModeArbiterTest, DurationsLastTheirWholeLengthOnTheLongTick) {
    ASSERT_TRUE(m_arbiter.SetSpeedLimitMode(0));
    // 0 s ends at once; 5,000,000 s (beyond the u32 milliseconds) and forever last.
    m_arbiter.SetTemporarySpeedLimitMode(3, kPriority, 0);
    EXPECT_EQ(m_arbiter.TemporaryCount(), 0u);
    EXPECT_EQ(Calls(kSet), 1u);
    m_arbiter.SetTemporarySpeedLimitMode(6, kPriority, 5000000);
    m_arbiter.SetTemporarySpeedLimitMode(1, kPriority, kForever);
    EXPECT_EQ(LastCall(kSet), Sent(6));
    Advance(0xFFFFFFFF);
    m_arbiter.Apply(false);
    EXPECT_EQ(LastCall(kSet), Sent(6)) << "4,294,967 s of 5,000,000 have passed";
    // 4,294,967,295 + 705,033,000 = 5,000,000,295 ms, which is 295 ms past the end of the
    // 5,000,000 s entry.
    Advance(705033000);
    m_arbiter.Apply(false);
    EXPECT_EQ(LastCall(kSet), Sent(1));
    Advance(0xFFFFFFFF);
    m_arbiter.Apply(false);
    EXPECT_EQ(m_arbiter.TemporaryCount(), 1u);
}

TEST_P(SpeedLimitModeArbiterTest, ARefusedModeIsSentAgainAndForcingResends) {
    // The queued result makes the engine refuse the next call. The mode is then not recorded as
    // applied, so an unforced Apply tries again; the refused call counts among the two.
    m_control.te_ctl_push_result(kSet, -1);
    ASSERT_TRUE(m_arbiter.SetSpeedLimitMode(2));
    EXPECT_EQ(m_arbiter.GetAppliedMode(), CSpeedLimitModeArbiter::kNoMode);
    m_arbiter.Apply(false);
    EXPECT_EQ(m_arbiter.GetAppliedMode(), 2u);
    m_arbiter.Apply(false);
    EXPECT_EQ(Calls(kSet), 2u);
    m_arbiter.Apply(true);
    EXPECT_EQ(Calls(kSet), 3u);
}

TEST_P(SpeedLimitModeArbiterTest, CancellingACookieThatIsNoEntryOnlyApplies) {
    const uint32_t cookie = m_arbiter.SetTemporarySpeedLimitMode(4, kPriority, kForever);
    m_arbiter.CancelTemporarySpeedLimitMode(cookie);
    for (const uint32_t stale : {0u, 0xFFFFFFFFu, cookie, 0x00000100u}) {
        SCOPED_TRACE(stale);
        m_arbiter.CancelTemporarySpeedLimitMode(stale);
    }
    EXPECT_EQ(m_arbiter.TemporaryCount(), 0u);
    EXPECT_EQ(Calls(kSet), 1u) << "the unset base mode is never sent";
}

// Runs each test once per start, so the same expectations must hold when the u32 tick wraps
// midway.
INSTANTIATE_TEST_SUITE_P(Clock, SpeedLimitModeArbiterTest,
                         ::testing::Values(testing::kFarFromWrap, testing::kBeforeWrap));

}  // namespace
}  // namespace ZkTorvane
