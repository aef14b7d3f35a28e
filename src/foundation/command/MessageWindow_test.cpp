/*
 * Drives a message window on the test's own thread and checks what its owner is handed. Timers run
 * on a fake clock, so a tick takes two steps: advance the clock until the timer is due, then pump
 * so that its message is delivered. The recording owner keeps each message, and the tests count
 * ticks per timer id from that list. Ids are compared whole and by index, because a freed index
 * comes back under a different id. The last test builds its own window, since the fixture creates
 * one before each test.
 */
#include "foundation/command/MessageWindow.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/FakeClock.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

// The low 24 bits of a fresh id are its index in the id table; the bits above tell two uses of one
// index apart. Under the mask 0x01000002 and 0x02000002 are both index 2.
constexpr uint32_t kIndexMask = 0x00FFFFFF;

class RecordingOwner final : public IWindowMessageHandler {
public:
    struct Seen {
        uint32_t message;
        os::WPARAM wParam;
        uint32_t mapId;
    };
    // Answers 17 and true for every message, so a sender that gets 17 back has been answered from
    // here.
    bool ProcessWindowMessage(os::HWND, uint32_t message, os::WPARAM wParam, os::LPARAM,
                              os::LRESULT* pResult, uint32_t mapId) override {
        seen.push_back({message, wParam, mapId});
        *pResult = 17;
        return true;
    }
    size_t Timers(os::WPARAM id) const {
        size_t n = 0;
        for (const Seen& s : seen) n += s.message == os::WM_TIMER && s.wParam == id;
        return n;
    }
    std::vector<Seen> seen;
};

class MessageWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_window.Create()); }

    // The window is given the owner's address, so the owner is declared first and outlives it.
    RecordingOwner m_owner;
    CMessageWindow m_window{&m_owner};
};

TEST_F(MessageWindowTest, FreshTimerIdsAreNeverZeroAndFreedIndexGetsNewGeneration) {
    const uintptr_t first = m_window.SetTimer(100);
    const uintptr_t second = m_window.SetTimer(100);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);

    EXPECT_TRUE(m_window.KillTimer(second));
    const uintptr_t again = m_window.SetTimer(100);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, second);
    EXPECT_EQ(again & kIndexMask, second & kIndexMask);

    EXPECT_TRUE(m_window.KillTimer(first));
    const uintptr_t firstAgain = m_window.SetTimer(100);
    EXPECT_NE(firstAgain, 0u);
    EXPECT_NE(firstAgain, first);
    EXPECT_EQ(firstAgain & kIndexMask, first & kIndexMask);
}

TEST_F(MessageWindowTest, TimerReachesOwnerWithMapZeroUntilKilled) {
    zk::testing::FakeClock clock;
    const uintptr_t id = m_window.SetTimer(200);
    ASSERT_NE(id, 0u);
    clock.Advance(200);
    zk::testing::PumpReady();
    ASSERT_EQ(m_owner.Timers(id), 1u);
    EXPECT_EQ(m_owner.seen.back().mapId, 0u);
    // The timer is periodic: one tick at 200, a second at 400, and none in the 1000 ms after the
    // kill.
    clock.Advance(200);
    zk::testing::PumpReady();
    EXPECT_EQ(m_owner.Timers(id), 2u);

    EXPECT_TRUE(m_window.KillTimer(id));
    EXPECT_FALSE(m_window.KillTimer(id));
    clock.Advance(1000);
    zk::testing::PumpReady();
    EXPECT_EQ(m_owner.Timers(id), 2u);
}

TEST_F(MessageWindowTest, ExplicitTimerIdIsKeptAsGiven) {
    zk::testing::FakeClock clock;
    EXPECT_EQ(m_window.SetTimer(50, 0x7001), 0x7001u);
    clock.Advance(50);
    zk::testing::PumpReady();
    EXPECT_EQ(m_owner.Timers(0x7001), 1u);
    EXPECT_TRUE(m_window.KillTimer(0x7001));
}

// An explicit id keeps its own timer: fresh ids step around it, and killing it
// neither frees a fresh id nor stops a fresh timer.
TEST_F(MessageWindowTest, ExplicitIdsStayApartFromFreshIds) {
    zk::testing::FakeClock clock;
    ASSERT_EQ(m_window.SetTimer(50, 1), 1u);  // the value the table hands out second
    std::vector<uintptr_t> fresh;
    for (int i = 0; i < 3; ++i) fresh.push_back(m_window.SetTimer(100));
    for (uintptr_t id : fresh) {
        EXPECT_NE(id, 0u);
        EXPECT_NE(id, 1u);
    }
    clock.Advance(50);
    zk::testing::PumpReady();
    EXPECT_TRUE(m_window.KillTimer(1));
    clock.Advance(50);
    zk::testing::PumpReady();
    EXPECT_EQ(m_owner.Timers(1), 1u);  // its tick at 50, none later
    for (uintptr_t id : fresh) EXPECT_EQ(m_owner.Timers(id), 1u);

    // An id above 32 bits is no cookie: killing it gives no fresh index back.
    const uint32_t held = static_cast<uint32_t>(fresh[1]);
    // The low 32 bits equal a running fresh id and only bit 32 differs. A kill that cut the id to
    // 32 bits would free the index of fresh[1], and the next SetTimer could hand it out while its
    // first timer still runs.
    ASSERT_EQ(m_window.SetTimer(100, 0x100000000u | held), 0x100000000u | held);
    EXPECT_TRUE(m_window.KillTimer(0x100000000u | held));
    const uintptr_t next = m_window.SetTimer(100);
    EXPECT_NE(next & kIndexMask, held & kIndexMask);
    for (uintptr_t id : fresh) EXPECT_TRUE(m_window.KillTimer(id));
    EXPECT_TRUE(m_window.KillTimer(next));
}

// A held fresh id given again resets its timer and stays a fresh id.
TEST_F(MessageWindowTest, FreshIdGivenAgainResetsItsTimer) {
    zk::testing::FakeClock clock;
    const uintptr_t id = m_window.SetTimer(100);
    ASSERT_EQ(m_window.SetTimer(30, id), id);
    clock.Advance(30);
    zk::testing::PumpReady();
    EXPECT_EQ(m_owner.Timers(id), 1u);
    EXPECT_TRUE(m_window.KillTimer(id));
    const uintptr_t again = m_window.SetTimer(100);
    EXPECT_EQ(again & kIndexMask, id & kIndexMask);  // its index was freed once
    EXPECT_NE(again, id);
}

TEST_F(MessageWindowTest, PostedMessagesReachOwner) {
    const uint32_t message = os::RegisterWindowMessage(u"ZkMessageWindowTest");
    ASSERT_TRUE(os::PostMessage(m_window.GetHandle(), message, 3, 0));
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return !m_owner.seen.empty(); }));
    EXPECT_EQ(m_owner.seen[0].message, message);
    EXPECT_EQ(m_owner.seen[0].wParam, 3u);
    // Sending on the window's own thread calls the handler directly, with no pump, and brings back
    // its answer.
    EXPECT_EQ(os::SendMessage(m_window.GetHandle(), message, 4, 0), 17);
}

// A window that could not set the timer gives the fresh id back.
TEST(MessageWindowNoHandleTest, RefusedTimerReturnsItsId) {
    RecordingOwner owner;
    CMessageWindow window(&owner);
    EXPECT_EQ(window.SetTimer(100), 0u);
    ASSERT_TRUE(window.Create());
    // This id is nonzero although its index is 0, so some bit above the mask must be set.
    const uintptr_t first = window.SetTimer(100);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(first & kIndexMask, 0u);  // the refused call's index, not a second one
}

}  // namespace
}  // namespace ZkTorvane
