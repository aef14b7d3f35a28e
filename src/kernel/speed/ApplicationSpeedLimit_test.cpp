/*
 * Drives CApplicationSpeedLimit against a logged engine and a clock that the tests move by hand. A
 * typical test stores entries through Set, advances the clock, calls Apply and then compares three
 * views: the text of the last engine call, the number of calls, and the limit GetCurrent reports.
 * Advancing the clock alone changes nothing in the object, so an Apply has to follow before an
 * expiry shows. Expected expiries are written relative to Now(), because the suite runs under two
 * clock settings.
 */
#include "kernel/speed/ApplicationSpeedLimit.h"

#include <gtest/gtest.h>

#include "kernel/speed/SpeedTestSupport.h"

namespace ZkTorvane {
namespace {

constexpr uint32_t kMax = 0xFFFFFFFF;
constexpr const char* kSet = "set_over_story_application";

// Builds the text the engine log holds for one call, for example
// set_over_story_application(104,100,300).
std::string Sent(uint32_t application, uint32_t download, uint32_t upload) {
    return std::string(kSet) + "(" + std::to_string(application) + "," + std::to_string(download) +
           "," + std::to_string(upload) + ")";
}

// Gathers the five out values so that one EXPECT_EQ compares them together and a failure shows the
// whole limit.
struct Current {
    uint32_t kind, download, upload, critical, expiry;
    bool operator==(const Current&) const = default;
};
// Without this operator gtest would print a mismatch as raw bytes.
std::ostream& operator<<(std::ostream& out, const Current& c) {
    return out << "{" << c.kind << "," << c.download << "," << c.upload << "," << c.critical << ","
               << c.expiry << "}";
}

class ApplicationSpeedLimitTest : public testing::EngineLogTest {
protected:
    Current GetCurrent() const {
        Current c{};
        m_limits.GetCurrent(&c.kind, &c.download, &c.upload, &c.critical, &c.expiry);
        return c;
    }
    // Stores a non-critical entry and returns its cookie. The check is an EXPECT because gtest's
    // ASSERT macros need a function returning void.
    uint32_t SetTimed(uint32_t kind, uint32_t download, uint32_t upload, uint32_t duration) {
        uint32_t cookie = 0;
        EXPECT_EQ(m_limits.Set(kind, download, upload, 0, duration, &cookie), S_OK);
        return cookie;
    }
    // The outs stay uninitialised since only the answer matters, but Query needs each pointer to
    // be non-null.
    bool Known(uint32_t cookie) const {
        uint32_t kind, download, upload, critical, expiry;
        return m_limits.Query(cookie, &kind, &download, &upload, &critical, &expiry);
    }

    CApplicationSpeedLimit m_limits;
};

TEST_P(ApplicationSpeedLimitTest, ATimedEntryLowersTheCriticalOneUntilItExpires) {
    ASSERT_EQ(m_limits.Set(5, 100, 300, 1, 0, nullptr), S_OK);
    EXPECT_EQ(LastCall(kSet), Sent(104, 100, 300));
    EXPECT_EQ(GetCurrent(), (Current{5, 100, 300, 1, kMax}));

    // Only the download is lowered, 100 to 50; kMax is not below 300, so the critical upload
    // stays. One lowered value is enough to clear the critical flag.
    const uint32_t cookie = SetTimed(5, 50, kMax, 2000);
    const uint32_t expiry = Now() + 2000;
    EXPECT_EQ(LastCall(kSet), Sent(104, 50, 300));
    EXPECT_EQ(GetCurrent(), (Current{5, 50, 300, 0, expiry}));
    uint32_t kind, download, upload, critical, queriedExpiry;
    ASSERT_TRUE(m_limits.Query(cookie, &kind, &download, &upload, &critical, &queriedExpiry));
    EXPECT_EQ((Current{kind, download, upload, critical, queriedExpiry}),
              (Current{5, 50, kMax, 0, expiry}));

    Advance(1999);
    m_limits.Apply(false);
    EXPECT_EQ(Calls(kSet), 2u) << "not expired yet";
    // The 2000th millisecond: an entry counts as expired on the tick of its expiry, not one later.
    Advance(1);
    m_limits.Apply(false);
    EXPECT_EQ(Calls(kSet), 3u);
    EXPECT_EQ(LastCall(kSet), Sent(104, 100, 300));
    EXPECT_EQ(GetCurrent(), (Current{5, 100, 300, 1, kMax}));
    EXPECT_FALSE(Known(cookie)) << "an expired entry's cookie is freed";
}

TEST_P(ApplicationSpeedLimitTest, TheKindsWinInPriorityOrderWithTheirApplicationIds) {
    // From the lowest priority up: each new kind takes over.
    struct Case {
        // The reverse of kPriorityOrder, each kind with its engine id. The limits differ per kind,
        // so a wrong winner shows in the sent text.
        uint32_t kind, application;
    } cases[] = {{2, 103}, {3, 301}, {1, 102}, {6, 105}, {4, 201}, {0, 101}, {5, 104}, {7, 106}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SetTimed(c.kind, 10 + c.kind, 20 + c.kind, CApplicationSpeedLimit::kForever);
        EXPECT_EQ(LastCall(kSet), Sent(c.application, 10 + c.kind, 20 + c.kind));
    }
    // A lower-priority kind's entries are ignored: nothing new to send.
    SetTimed(2, 1, 1, CApplicationSpeedLimit::kForever);
    EXPECT_EQ(Calls(kSet), 8u);
}

TEST_P(ApplicationSpeedLimitTest, CancellingTheWinningKindHandsOverAtOnce) {
    SetTimed(2, 20, kMax, CApplicationSpeedLimit::kForever);
    const uint32_t seven = SetTimed(7, 70, kMax, 60000);
    EXPECT_EQ(LastCall(kSet), Sent(106, 70, kMax));
    EXPECT_EQ(m_limits.Cancel(seven), S_OK);
    // Cancel itself sends the next limit; no Apply is needed in between.
    EXPECT_EQ(LastCall(kSet), Sent(103, 20, kMax));
    EXPECT_EQ(m_limits.Cancel(seven), S_FALSE) << "a cancelled cookie is stale";
}

TEST_P(ApplicationSpeedLimitTest, EachLimitTakesTheSmallestEntryAndTheFirstExpiryThatLoweredIt) {
    SetTimed(0, 10, 100, 5000);
    SetTimed(0, 20, 50, 3000);
    // The download 10 comes from the first entry and the upload 50 from the second, so the expiry
    // is the earlier of 5000 and 3000.
    EXPECT_EQ(GetCurrent(), (Current{0, 10, 50, 0, Now() + 3000}));
    Advance(3000);
    m_limits.Apply(false);
    // The second entry is gone, the upload rises back to 100, and the first entry has 2000 of its
    // 5000 ms left.
    EXPECT_EQ(GetCurrent(), (Current{0, 10, 100, 0, Now() + 2000}));
    EXPECT_EQ(LastCall(kSet), Sent(101, 10, 100));
}

TEST_P(ApplicationSpeedLimitTest, WhenEverythingExpiredNothingIsSentAndTheLastLimitStays) {
    SetTimed(1, 10, 11, 100);
    // Built before the clock moves, since Now() is part of the expected expiry.
    const Current sent{1, 10, 11, 0, Now() + 100};
    Advance(100);
    m_limits.Apply(false);
    // Forcing skips only the comparison with the last limit; with no kind in force there is still
    // nothing to send.
    m_limits.Apply(true);
    EXPECT_EQ(Calls(kSet), 1u);
    EXPECT_EQ(GetCurrent(), sent);
    EXPECT_EQ(m_limits.EntryCount(1), 0u);
}

TEST_P(ApplicationSpeedLimitTest, DurationsLastTheirWholeLengthOnTheLongTick) {
    // 0 expires at once; the longest lasts forever; one ending on u32 tick
    // 0xFFFFFFFF or beyond the u32 range still ends when due.
    const uint32_t atOnce = SetTimed(0, 1, 1, 0);
    // Set's own Apply purged the entry before a limit was chosen, hence no engine call either.
    EXPECT_FALSE(Known(atOnce));
    EXPECT_EQ(Calls(kSet), 0u);

    const uint32_t onAllOnes = SetTimed(3, 3, 3, kMax - Now());
    const uint32_t forever = SetTimed(6, 6, 6, CApplicationSpeedLimit::kForever);
    // One below kForever, so this is the longest duration that still ends.
    const uint32_t longest = SetTimed(1, 1, 1, kMax - 1);
    uint32_t kind, download, upload, critical, expiry;
    ASSERT_TRUE(m_limits.Query(forever, &kind, &download, &upload, &critical, &expiry));
    EXPECT_EQ(expiry, kMax);
    // Brings the clock to u32 tick 0xFFFFFFFF, the same number the tick view gives for never.
    Advance(kMax - Now());
    m_limits.Apply(false);
    EXPECT_FALSE(Known(onAllOnes)) << "an expiry on tick 0xFFFFFFFF is not 'never'";
    EXPECT_TRUE(Known(longest));
    Advance(kMax - 1);
    m_limits.Apply(false);
    EXPECT_TRUE(Known(forever));
    EXPECT_FALSE(Known(longest));
}

TEST_P(ApplicationSpeedLimitTest, CookiesThatAreNoEntryAreRefused) {
    const uint32_t stale = SetTimed(4, 4, 4, 60000);
    ASSERT_EQ(m_limits.Cancel(stale), S_OK);
    const uint32_t calls = Calls(kSet);
    // None of these belongs to a live entry. Both calls give up at the cookie lookup, before
    // Apply, so the call count must stand still.
    for (const uint32_t cookie : {0u, kMax, stale, 0x00000100u, 0x01000005u}) {
        SCOPED_TRACE(cookie);
        EXPECT_FALSE(Known(cookie));
        EXPECT_EQ(m_limits.Cancel(cookie), S_FALSE);
    }
    EXPECT_EQ(Calls(kSet), calls);
}

TEST_P(ApplicationSpeedLimitTest, TheCriticalEntryIsQueriedButNeverCancelled) {
    ASSERT_EQ(m_limits.Set(3, 30, 31, 1, 0, nullptr), S_OK);
    const uint32_t cookie = m_limits.GetCriticalCookie();
    EXPECT_EQ(cookie, 0x01000000u) << "the table's first cookie";
    uint32_t kind, download, upload, critical, expiry;
    ASSERT_TRUE(m_limits.Query(cookie, &kind, &download, &upload, &critical, &expiry));
    EXPECT_EQ((Current{kind, download, upload, critical, expiry}), (Current{3, 30, 31, 1, kMax}));
    // The refusal comes before any list is touched, so the entry and the limit sent for it remain.
    EXPECT_EQ(m_limits.Cancel(cookie), E_FAIL);
    m_limits.GetCritical(&kind, &download, &upload);
    EXPECT_EQ(kind, 3u);
    EXPECT_EQ(LastCall(kSet), Sent(301, 30, 31));
}

TEST_P(ApplicationSpeedLimitTest, AKindBeyondTheListsIsRefused) {
    uint32_t cookie = 77;
    EXPECT_EQ(m_limits.Set(8, 1, 1, 0, 1000, &cookie), E_INVALIDARG);
    // kNoKind itself is refused as a critical kind, and the untouched 77 shows that no cookie was
    // written.
    EXPECT_EQ(m_limits.Set(kMax, 1, 1, 1, 1000, &cookie), E_INVALIDARG);
    EXPECT_EQ(cookie, 77u);
    uint32_t kind, download, upload;
    m_limits.GetCritical(&kind, &download, &upload);
    EXPECT_EQ(kind, CApplicationSpeedLimit::kNoKind);
    EXPECT_EQ(Calls(kSet), 0u);
    EXPECT_EQ(GetCurrent().kind, CApplicationSpeedLimit::kNoKind);
}

TEST_P(ApplicationSpeedLimitTest, ARefusedLimitIsSentAgainUntilTheEngineTakesIt) {
    // The engine answers the next call with -1. Set still returns S_OK, and GetCurrent keeps
    // showing no kind until the second call succeeds.
    m_control.te_ctl_push_result(kSet, -1);
    SetTimed(0, 10, 10, CApplicationSpeedLimit::kForever);
    EXPECT_EQ(GetCurrent().kind, CApplicationSpeedLimit::kNoKind);
    m_limits.Apply(false);
    EXPECT_EQ(Calls(kSet), 2u);
    EXPECT_EQ(GetCurrent().download, 10u);
    m_limits.Apply(false);
    EXPECT_EQ(Calls(kSet), 2u) << "the same limit is not sent twice";
    m_limits.Apply(true);
    EXPECT_EQ(Calls(kSet), 3u) << "unless forced";
}

INSTANTIATE_TEST_SUITE_P(Clock, ApplicationSpeedLimitTest,
                         ::testing::Values(testing::kFarFromWrap, testing::kBeforeWrap));

}  // namespace
}  // namespace ZkTorvane
