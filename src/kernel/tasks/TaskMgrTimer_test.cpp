/*
 * Drives the timer through a real message window whose handler routes each message to the timer
 * first and then counts the WM_TIMER messages that got past it. The first test covers counting and
 * ticking, the second a window that appears only after the first reference.
 */
#include "kernel/tasks/TaskMgrTimer.h"

#include <gtest/gtest.h>

#include "platform/MessageLoop.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

// The kernel's window routing: the timer's hook first, then the kernel's own
// timer handling, which must still see every WM_TIMER.
class CTimerHost final : public IWindowMessageHandler {
public:
    bool ProcessWindowMessage(os::HWND, uint32_t message, os::WPARAM wParam, os::LPARAM,
                              os::LRESULT*, uint32_t) override {
        // A true answer would end the routing here and leave timersSeenAfter behind the tick
        // count.
        if (timer && timer->ProcessWindowMessage(message, static_cast<uintptr_t>(wParam)))
            return true;
        if (message == os::WM_TIMER) ++timersSeenAfter;
        return false;
    }
    CTaskMgrTimer* timer = nullptr;
    int timersSeenAfter = 0;
};

TEST(TaskMgrTimerTest, RunsWhileReferencedAndLeavesItsMessagesUnhandled) {
    CTimerHost host;
    CMessageWindow window(&host);
    ASSERT_TRUE(window.Create());
    int ticks = 0;
    CTaskMgrTimer timer([&] { return &window; }, [&] { ++ticks; });
    host.timer = &timer;

    timer.AddReference();
    timer.AddReference();
    EXPECT_TRUE(timer.IsRunning());
    // Two ticks at 500 ms each need about a second of pumping.
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return ticks >= 2; }));
    EXPECT_EQ(host.timersSeenAfter, ticks) << "never marked handled";

    timer.ReleaseReference();
    EXPECT_TRUE(timer.IsRunning()) << "one active task is left";
    timer.ReleaseReference();
    EXPECT_FALSE(timer.IsRunning());
    // One release more than there were references: the count has to stay at 0.
    timer.ReleaseReference();
    EXPECT_EQ(timer.GetReferences(), 0u);
}

TEST(TaskMgrTimerTest, WithoutAWindowItCountsAndStartsWithALaterReference) {
    CTimerHost host;
    CMessageWindow window(&host);
    ASSERT_TRUE(window.Create());
    CMessageWindow* current = nullptr;
    CTaskMgrTimer timer([&] { return current; }, [] {});
    timer.AddReference();
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(timer.GetReferences(), 1u);
    // The window lambda captured current by reference, so the second AddReference sees the new
    // window and sets the timer with the count already at 2.
    current = &window;
    timer.AddReference();
    EXPECT_TRUE(timer.IsRunning());
    timer.ReleaseReference();
    timer.ReleaseReference();
    EXPECT_FALSE(timer.IsRunning());
}

}  // namespace
}  // namespace ZkTorvane
