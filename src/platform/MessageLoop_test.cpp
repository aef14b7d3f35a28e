/*
 * Checks the message loop through its public calls, from posting order and timers to process exit.
 * Typically a RecordingWindow is created on the test thread, messages are posted to it, and the
 * same thread is then pumped, because posted messages are delivered only when the owner pumps.
 * Tests that count timer ticks install a fake clock, so the tick moves only when they advance it.
 * Tests run on one thread share its queue, so a changed limit has to be put back.
 */
#include "platform/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/VerifyFailure.h"
#include "platform/base/LastError.h"
#include "platform/sync/Sync.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"

namespace os {
namespace {

using zk::testing::PumpReady;
using zk::testing::PumpUntil;

constexpr uint32_t kMessage = WM_USER + 1;
constexpr uint32_t kDone = WM_USER + 2;

struct Delivered {
    uint32_t message;
    WPARAM wParam;
    uint64_t thread;
};

// A window on the test thread that records what it is handed; `onMessage` may
// add behaviour and answers the handler's result.
class RecordingWindow {
public:
    RecordingWindow() {
        m_window =
            CreateMessageWindow([this](HWND window, uint32_t message, WPARAM wParam, LPARAM) {
                // Recorded before onMessage runs, so a message still counts when the handler
                // throws or pumps messages itself.
                m_delivered.push_back({message, wParam, CurrentThreadId()});
                return onMessage ? onMessage(window, message, wParam) : LRESULT{0};
            });
    }
    // The window's handler holds this object's address, so the window must be gone before the
    // members are; destroying it also drops its queued messages and timers.
    ~RecordingWindow() { DestroyWindow(m_window); }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    HWND handle() const { return m_window; }
    const std::vector<Delivered>& delivered() const { return m_delivered; }
    size_t Count(uint32_t message) const {
        size_t n = 0;
        for (const Delivered& d : m_delivered) n += d.message == message;
        return n;
    }

    std::function<LRESULT(HWND, uint32_t, WPARAM)> onMessage;

private:
    HWND m_window = nullptr;
    std::vector<Delivered> m_delivered;
};

TEST(MessageLoopTest, PostsFromAnotherThreadArriveInOrderOnTheWindowsThread) {
    RecordingWindow window;
    constexpr WPARAM kCount = 200;
    Thread poster;
    ASSERT_TRUE(poster.Start([&] {
        for (WPARAM i = 0; i < kCount; ++i) {
            if (!PostMessage(window.handle(), kMessage, i, 0)) return 1u;
        }
        return 0u;
    }));
    ASSERT_TRUE(PumpUntil([&] { return window.Count(kMessage) == kCount; }));
    ASSERT_TRUE(poster.Join(10000));
    EXPECT_EQ(poster.ExitCode(), 0u);
    for (WPARAM i = 0; i < kCount; ++i) {
        EXPECT_EQ(window.delivered()[i].wParam, i);
        EXPECT_EQ(window.delivered()[i].thread, CurrentThreadId());
    }
}

TEST(MessageLoopTest, DestroyedWindowRefusesPostsAndDropsQueuedMessages) {
    RecordingWindow window;
    HWND doomed = CreateMessageWindow([](HWND, uint32_t, WPARAM, LPARAM) -> LRESULT {
        ADD_FAILURE() << "a destroyed window got a message";
        return 0;
    });
    ASSERT_NE(doomed, nullptr);
    ASSERT_TRUE(PostMessage(doomed, kMessage, 1, 0));
    ASSERT_TRUE(SetTimer(doomed, 1, 10));
    // Posted after the doomed window's message, so by the time this one arrives the earlier one
    // would have been delivered had it not been dropped.
    ASSERT_TRUE(PostMessage(window.handle(), kMessage, 2, 0));
    ASSERT_TRUE(DestroyWindow(doomed));
    EXPECT_FALSE(IsWindow(doomed));
    EXPECT_FALSE(DestroyWindow(doomed));

    SetLastError(0);
    EXPECT_FALSE(PostMessage(doomed, kMessage, 3, 0));
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(SendMessage(doomed, kMessage, 4, 0), 0);
    EXPECT_EQ(SetTimer(doomed, 1, 10), 0u);
    EXPECT_FALSE(KillTimer(doomed, 1));
    EXPECT_TRUE(PumpUntil([&] { return window.Count(kMessage) == 1; }));
    EXPECT_EQ(CreateMessageWindow(nullptr), nullptr);
}

TEST(MessageLoopTest, QueueLimitMakesPostFail) {
    RecordingWindow window;
    // The limit belongs to the calling thread's queue, which also serves the window. With 2
    // messages waiting, the third post finds 2 >= 2 and is refused; pumping takes them out and
    // makes room.
    SetMessageQueueLimit(2);
    EXPECT_TRUE(PostMessage(window.handle(), kMessage, 1, 0));
    EXPECT_TRUE(PostMessage(window.handle(), kMessage, 2, 0));
    SetLastError(0);
    EXPECT_FALSE(PostMessage(window.handle(), kMessage, 3, 0));
    EXPECT_NE(GetLastError(), 0u);
    PumpReady();
    EXPECT_EQ(window.Count(kMessage), 2u);
    EXPECT_TRUE(PostMessage(window.handle(), kMessage, 4, 0));  // room again
    // The queue outlives this test, so later tests on this thread would inherit the limit of 2.
    SetMessageQueueLimit(10000);
    PumpReady();
    EXPECT_EQ(window.delivered().back().wParam, 4u);
}

TEST(MessageLoopTest, TimersFireRepeatedlyAndNeverPileUp) {
    zk::testing::FakeClock clock;
    RecordingWindow window;
    ASSERT_EQ(SetTimer(window.handle(), 7, 100), 7u);
    EXPECT_EQ(SetTimer(window.handle(), 0, 100), 0u);  // id 0 is refused

    PumpReady();
    EXPECT_EQ(window.Count(WM_TIMER), 0u);  // not due yet
    clock.Advance(99);
    PumpReady();
    EXPECT_EQ(window.Count(WM_TIMER), 0u);
    clock.Advance(1);
    PumpReady();
    ASSERT_EQ(window.Count(WM_TIMER), 1u);
    EXPECT_EQ(window.delivered().back().wParam, 7u);

    // A loop that fell ten intervals behind gets one WM_TIMER per round, not ten.
    clock.Advance(1000);
    // Counting from SetTimer, this round runs at 1100 and sets the next tick to 1100 + 100 = 1200,
    // not to the missed 300. The second pump therefore finds nothing, and the advance to 1200
    // delivers the third.
    PumpReady();
    EXPECT_EQ(window.Count(WM_TIMER), 2u);
    PumpReady();
    EXPECT_EQ(window.Count(WM_TIMER), 2u);
    clock.Advance(100);
    PumpReady();
    EXPECT_EQ(window.Count(WM_TIMER), 3u);

    EXPECT_TRUE(KillTimer(window.handle(), 7));
    EXPECT_FALSE(KillTimer(window.handle(), 7));
    clock.Advance(1000);
    PumpReady();
    EXPECT_EQ(window.Count(WM_TIMER), 3u);
}

TEST(MessageLoopTest, TimersWaitForQueuedMessagesAndSurviveTickWrap) {
    // The tick starts 0x100 before it wraps. Timer 1 is due at 0xFFFFFF00 + 0x200 = 0x100 and
    // timer 2 at 0, both numerically below the start, so a plain comparison would call them
    // overdue at once.
    zk::testing::FakeClock clock(0xFFFFFF00u);
    RecordingWindow window;
    ASSERT_TRUE(SetTimer(window.handle(), 1, 0x200));  // due after the tick wraps
    ASSERT_TRUE(SetTimer(window.handle(), 2, 0x100));
    // At tick 0xFF timer 2 is 0xFF late and timer 1 still needs 1 ms, so one message and one timer
    // are expected. Timer 2 is next due at 0xFF + 0x100 = 0x1FF, which the rest of the test never
    // reaches.
    clock.Advance(0x1FF);
    ASSERT_TRUE(PostMessage(window.handle(), kMessage, 0, 0));
    PumpReady();
    ASSERT_EQ(window.delivered().size(), 2u);
    EXPECT_EQ(window.delivered()[0].message, kMessage);  // messages go before timers
    EXPECT_EQ(window.delivered()[1].wParam, 2u);
    clock.Advance(1);
    PumpReady();
    ASSERT_EQ(window.delivered().size(), 3u);
    EXPECT_EQ(window.delivered()[2].wParam, 1u);

    // Resetting an existing timer restarts its interval instead of adding a second one.
    ASSERT_TRUE(SetTimer(window.handle(), 1, 50));
    clock.Advance(50);
    PumpReady();
    // Timer 2 fired once and timer 1 twice: the reset at tick 0x100 made it due at 0x132, in place
    // of the 0x300 its old interval had set.
    ASSERT_EQ(window.Count(WM_TIMER), 3u);
    EXPECT_EQ(window.delivered().back().wParam, 1u);
}

TEST(MessageLoopTest, WindowDestroyedInsideItsHandlerGetsNoMoreMessages) {
    zk::testing::FakeClock clock;
    RecordingWindow other;
    int handled = 0;
    HWND self = CreateMessageWindow([&](HWND window, uint32_t, WPARAM, LPARAM) -> LRESULT {
        ++handled;
        // The dispatcher holds its own reference to the handler, so the function object survives
        // until this call returns.
        DestroyWindow(window);
        return 0;
    });
    ASSERT_TRUE(SetTimer(self, 1, 10));
    // These three and the kDone post are taken as one batch. DestroyWindow clears only the posted
    // queue, so the two left in the batch are dropped when dispatch finds that the handle no
    // longer names a window.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PostMessage(self, kMessage, 0, 0));
    ASSERT_TRUE(PostMessage(other.handle(), kDone, 0, 0));
    clock.Advance(10);
    ASSERT_TRUE(PumpUntil([&] { return other.Count(kDone) == 1; }));
    PumpReady();
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(IsWindow(self));
}

TEST(MessageLoopTest, HandlerMayPumpMessagesItself) {
    RecordingWindow window;
    std::vector<std::string> log;
    window.onMessage = [&](HWND hwnd, uint32_t message, WPARAM wParam) -> LRESULT {
        if (message != kMessage) return 0;
        if (wParam == 1) {
            log.push_back("outer begins");
            EXPECT_TRUE(PostMessage(hwnd, kMessage, 2, 0));
            // The outer handler is still running. Its log entry makes the size 1 and the nested
            // delivery makes it 2, which ends the inner pump; "outer ends" then brings it to 3.
            EXPECT_TRUE(PumpUntil([&] { return log.size() == 2; }));
            log.push_back("outer ends");
        } else {
            log.push_back("inner");
        }
        return 0;
    };
    ASSERT_TRUE(PostMessage(window.handle(), kMessage, 1, 0));
    ASSERT_TRUE(PumpUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log, (std::vector<std::string>{"outer begins", "inner", "outer ends"}));
}

TEST(MessageLoopTest, SendMessageRunsOnTheWindowsThread) {
    RecordingWindow window;
    window.onMessage = [](HWND, uint32_t message, WPARAM wParam) -> LRESULT {
        return message == kMessage ? static_cast<LRESULT>(wParam * 2) : 0;
    };
    EXPECT_EQ(SendMessage(window.handle(), kMessage, 4, 0), 8);  // at once on the own thread
    ASSERT_EQ(window.delivered().size(), 1u);

    LRESULT answer = 0;
    uint64_t senderThread = 0;
    Thread sender;
    ASSERT_TRUE(sender.Start([&] {
        senderThread = CurrentThreadId();
        answer = SendMessage(window.handle(), kMessage, 21, 0);
        PostMessage(window.handle(), kDone, 0, 0);
        return 0u;
    }));
    // The sender blocks in SendMessage until this thread dispatches, so pumping has to come before
    // the join; joining first would leave both waiting.
    ASSERT_TRUE(PumpUntil([&] { return window.Count(kDone) == 1; }));
    ASSERT_TRUE(sender.Join(10000));
    EXPECT_EQ(answer, 42);
    ASSERT_EQ(window.delivered().size(), 3u);
    EXPECT_EQ(window.delivered()[1].thread, CurrentThreadId());
    EXPECT_NE(senderThread, CurrentThreadId());
}

TEST(MessageLoopTest, VerifyFailureInHandlerFailsOnlyThatMessage) {
    RecordingWindow window;
    window.onMessage = [](HWND, uint32_t, WPARAM wParam) -> LRESULT {
        if (wParam == 1) throw VerifyFailure("FALSE", "broken", "Handler.cpp", 12, "OnMessage");
        return 5;
    };
    std::vector<std::u16string> traces;
    DebugSink previous = SetDebugSink([&](std::u16string_view text) { traces.emplace_back(text); });
    ASSERT_TRUE(PostMessage(window.handle(), kMessage, 1, 0));
    ASSERT_TRUE(PostMessage(window.handle(), kMessage, 2, 0));
    ASSERT_TRUE(PumpUntil([&] { return window.Count(kMessage) == 2; }));
    EXPECT_EQ(SendMessage(window.handle(), kMessage, 1, 0), 0);
    EXPECT_EQ(SendMessage(window.handle(), kMessage, 2, 0), 5);
    // The sink captures the local vector, so the previous sink goes back before the vector is
    // destroyed.
    SetDebugSink(std::move(previous));
    // One trace for the posted message with wParam 1 and one for the sent one; those with 2 leave
    // none.
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_NE(traces[0].find(u"FALSE not true, detail: broken file: Handler.cpp line: 12"),
              std::u16string::npos);
}

TEST(MessageLoopTest, RegisteredMessagesAreProcessWideAndCaseInsensitive) {
    const uint32_t id = RegisterWindowMessage(u"ZkTestRegisteredMessage");
    EXPECT_GE(id, kFirstRegisteredMessage);
    EXPECT_LE(id, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage(u"zktestregisteredMESSAGE"), id);
    EXPECT_NE(RegisterWindowMessage(u"ZkTestOtherMessage"), id);
    // Only ASCII letters are folded, so accented letters that differ in case make two names.
    EXPECT_NE(RegisterWindowMessage(u"ZkTest\u00C9"), RegisterWindowMessage(u"ZkTest\u00E9"));
    EXPECT_EQ(RegisterWindowMessage(u""), 0u);

    uint32_t fromThread = 0;
    Thread other;
    ASSERT_TRUE(other.Start([&] {
        fromThread = RegisterWindowMessage(u"ZKTESTREGISTEREDMESSAGE");
        return 0u;
    }));
    ASSERT_TRUE(other.Join(10000));
    EXPECT_EQ(fromThread, id);
}

// The other thread changes the state while the pump waits for messages, and
// posts nothing: the pump must still look again soon, not at its time-out.
TEST(MessageLoopTest, PumpUntilNoticesStateChangedByAnotherThread) {
    std::atomic<bool> flag{false};
    // Set from inside the condition, so the setter is released only once the pump has begun
    // checking.
    Event checked(true, false);
    Thread setter;
    ASSERT_TRUE(setter.Start([&] {
        checked.Wait(10000);
        flag = true;
        return 0u;
    }));
    const uint32_t start = TickCount();
    EXPECT_TRUE(PumpUntil([&] {
        checked.Set();
        return flag.load();
    }));
    // While a condition is given the pump sleeps at most 2 ms between checks, so 5000 leaves ample
    // slack for a loaded machine.
    EXPECT_LT(TickCount() - start, 5000u) << "the pump slept through the change";
    ASSERT_TRUE(setter.Join(10000));
}

// The registries outlive the static destructors: a thread that still posts and
// logs while the process exits finds them whole. Run in a process of its own.
TEST(MessageLoopTest, PostsWhileTheProcessExitsFindTheRegistriesWhole) {
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // so the child does not depend on threads of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const HWND window =
                CreateMessageWindow([](HWND, uint32_t, WPARAM, LPARAM) { return LRESULT{0}; });
            std::atomic<int> posting{0};
            Thread posters[4];
            for (Thread& poster : posters) {
                // These threads are never joined. std::exit does not unwind this block, so the
                // captured locals stay in place while static destructors run.
                poster.Start([&] {
                    ++posting;
                    for (WPARAM i = 0;; ++i) {
                        PostMessage(window, kMessage, i, 0);
                        IsWindow(window);
                        RegisterWindowMessage(u"ZkTestExitMessage");
                        DebugOutput(u"still posting");
                    }
                    return 0u;
                });
            }
            while (posting < 4) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace os
