/*
 * Drives the free processor through a command host on a fake clock, with scripted timed commands
 * that write what happens to them into a shared log. A test submits commands, moves the clock with
 * Tick so that due timers are dispatched, then compares the log, the finished list or the timer
 * count. Because the destructor logs too, the tests can also count deletions.
 */
#include "foundation/command/FreeCommandProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/KernelResults.h"
#include "foundation/command/TimedCommand.h"
#include "testing/CommandHost.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

constexpr os::GUID kTestTimedId = os::MakeGuid("1D2E3F40-5A6B-4C7D-8E9F-A0B1C2D3E4F5");

// A timed command whose Execute and ticks are scripted by the test.
class TestTimedCommand : public CTimedCommand {
public:
    using Tick = std::function<void(TestTimedCommand*, bool timedOut)>;
    TestTimedCommand(std::vector<std::string>* log, std::string name, uint32_t interval,
                     uint32_t timeout)
        : m_log(log), m_name(std::move(name)), m_interval(interval), m_timeout(timeout) {}
    ~TestTimedCommand() override { m_log->push_back("deleted:" + m_name); }

    const os::GUID* GetTypeId() override { return &kTestTimedId; }
    // Zero makes the timer manager's OnTimer pass the command over; SetLive switches it.
    int32_t GetPriority() override { return m_live; }
    uint32_t GetFlags() override { return m_flags; }
    // A nonzero answer means the command was taken over, and Enqueue then releases its pointer, so
    // deleting it here is the only deletion.
    int TryAbsorb(CCommand* command) override {
        if (!m_absorbs) return 0;
        delete command;  // the absorber owns what it absorbs
        return 1;
    }
    HRESULT Execute() override {
        m_log->push_back("execute:" + m_name);
        // Answers without starting a timer; a code other than S_OK keeps the command out of the
        // outstanding set.
        if (m_completesAtOnce) {
            m_log->push_back("completed:" + m_name);
            return S_FALSE;
        }
        return StartTimer(m_interval, m_timeout) ? S_OK : E_FAIL;
    }
    HRESULT OnResult(HRESULT result) override { return result; }
    void OnTick(bool timedOut) override {
        // Logged before the script runs, since the script may finish and thereby delete this
        // command.
        m_log->push_back((timedOut ? "timeout:" : "tick:") + m_name);
        if (m_onTick) m_onTick(this, timedOut);
    }

    TestTimedCommand* OnTicks(Tick t) { return m_onTick = std::move(t), this; }
    TestTimedCommand* CompletesAtOnce() { return m_completesAtOnce = true, this; }
    // Makes TryAbsorb accept whatever it is offered; it looks at no flags.
    TestTimedCommand* AbsorbsFlag20() { return m_absorbs = true, this; }
    TestTimedCommand* WithFlags(uint32_t f) { return m_flags = f, this; }
    void SetLive(int live) { m_live = live; }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
    uint32_t m_interval;
    uint32_t m_timeout;
    Tick m_onTick;
    bool m_completesAtOnce = false;
    bool m_absorbs = false;
    uint32_t m_flags = 0;
    int m_live = 1;
};

class FreeCommandProcessorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.Init()); }
    CFreeCommandProcessor& free() { return host.executor().GetFreeProcessor(); }
    // One timer interval on the fake clock, then what is due is dispatched.
    void Tick(uint32_t ms) {
        clock.Advance(ms);
        zk::testing::PumpReady();
    }

    zk::testing::FakeClock clock{1000};
    std::vector<std::string> log;
    // Declared after the log so that it is destroyed first: commands it still owns write to the
    // log as they are deleted.
    zk::testing::CommandHost host;
};

TEST_F(FreeCommandProcessorTest, CommandsOfOneIntervalShareOneTimer) {
    auto* a = new TestTimedCommand(&log, "a", 200, 0);
    auto* b = new TestTimedCommand(&log, "b", 200, 0);
    ASSERT_EQ(host.executor().Submit(a), S_OK);
    ASSERT_EQ(host.executor().Submit(b), S_OK);
    EXPECT_EQ(free().GetTimerManager().TimerCount(), 1u);
    ASSERT_EQ(host.executor().Submit(new TestTimedCommand(&log, "c", 500, 0)), S_OK);
    EXPECT_EQ(free().GetTimerManager().TimerCount(), 2u);
    // b still polls at 200 ms, so that timer stays; when b finishes, only the 500 ms one is left.
    EXPECT_TRUE(a->Finish(7));
    EXPECT_EQ(free().GetTimerManager().TimerCount(), 2u);
    EXPECT_TRUE(b->Finish(8));
    EXPECT_EQ(free().GetTimerManager().TimerCount(), 1u);
    ASSERT_EQ(host.finished().size(), 2u);
    EXPECT_EQ(host.finished()[0].result, 7);
    EXPECT_EQ(host.finished()[1].result, 8);
}

TEST_F(FreeCommandProcessorTest, TicksUntilTimeoutAcrossTheTickWrap) {
    // The start is 0xFFFFFF00, so the 500 ms deadline wraps to 0xF4. Ticks at 0xFFFFFFC8 and 0x90
    // precede it, and the third, at 0x158, is past it. A plain comparison of the wrapped values
    // would call the first tick late.
    clock.Advance(0xFFFFFF00u - clock.Now());  // 256 ms before the u32 tick wraps
    auto* c = (new TestTimedCommand(&log, "c", 200, 500))
                  ->OnTicks([](TestTimedCommand* self, bool timedOut) {
                      if (timedOut) self->Finish(kEngineRequestTimedOut);
                  });
    ASSERT_EQ(host.executor().Submit(c), S_OK);
    Tick(200);  // 0xFFFFFFC8: before the deadline
    Tick(200);  // wrapped to 0x90: still before 0x1F4 past the start
    Tick(200);  // past the deadline
    EXPECT_EQ(
        log, (std::vector<std::string>{"execute:c", "tick:c", "tick:c", "timeout:c", "deleted:c"}));
    ASSERT_EQ(host.finished().size(), 1u);
    EXPECT_EQ(host.finished()[0].result, kEngineRequestTimedOut);
    EXPECT_EQ(free().GetTimerManager().TimerCount(), 0u);
}

TEST_F(FreeCommandProcessorTest, TimeoutZeroNeverTimesOut) {
    ASSERT_EQ(host.executor().Submit(new TestTimedCommand(&log, "c", 200, 0)), S_OK);
    // Each jump spans 200 intervals but gives one tick, so 200000 ms pass in five ticks without a
    // timeout.
    for (int i = 0; i < 5; ++i) Tick(40000);
    EXPECT_EQ(std::count(log.begin(), log.end(), "tick:c"), 5);
    EXPECT_EQ(std::count(log.begin(), log.end(), "timeout:c"), 0);
}

TEST_F(FreeCommandProcessorTest, CommandFinishedDuringATickIsNotTickedAfterwards) {
    TestTimedCommand* victim = nullptr;
    auto* killer =
        (new TestTimedCommand(&log, "killer", 200, 0))->OnTicks([&](TestTimedCommand*, bool) {
            // The exchange clears the pointer first, so a later tick of the killer cannot finish
            // the deleted victim again.
            if (victim) std::exchange(victim, nullptr)->Finish(0);
        });
    victim = new TestTimedCommand(&log, "victim", 200, 0);
    // The order matters: commands on one timer tick in the order they were registered, so the
    // killer runs while the victim still waits in the same batch.
    ASSERT_EQ(host.executor().Submit(killer), S_OK);
    ASSERT_EQ(host.executor().Submit(victim), S_OK);
    Tick(200);
    EXPECT_EQ(std::count(log.begin(), log.end(), "tick:victim"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "deleted:victim"), 1);
}

TEST_F(FreeCommandProcessorTest, ShutdownDuringATickTicksNoDeletedCommand) {
    auto* stopper =
        (new TestTimedCommand(&log, "stopper", 200, 0))->OnTicks([this](TestTimedCommand*, bool) {
            host.executor().Shutdown();
        });
    ASSERT_EQ(host.executor().Submit(stopper), S_OK);
    // Shares the stopper's timer and waits behind it in the batch, which must be empty once
    // Shutdown returns.
    ASSERT_EQ(host.executor().Submit(new TestTimedCommand(&log, "later", 200, 0)), S_OK);
    Tick(200);
    EXPECT_EQ(std::count(log.begin(), log.end(), "tick:later"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "deleted:later"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "deleted:stopper"), 1);
}

TEST_F(FreeCommandProcessorTest, CommandWithPriorityZeroIsNotTicked) {
    auto* c = new TestTimedCommand(&log, "c", 200, 0);
    ASSERT_EQ(host.executor().Submit(c), S_OK);
    // Set after Submit, so the command holds a registration and only its priority keeps it from
    // ticking.
    c->SetLive(0);
    Tick(200);
    EXPECT_EQ(std::count(log.begin(), log.end(), "tick:c"), 0);
}

TEST_F(FreeCommandProcessorTest, CompletionInsideSubmitAnswersSFalseAndLeavesNoTimer) {
    EXPECT_EQ(
        host.executor().Submit((new TestTimedCommand(&log, "now", 200, 0))->CompletesAtOnce()),
        S_FALSE);
    EXPECT_EQ(log, (std::vector<std::string>{"execute:now", "completed:now", "deleted:now"}));
    EXPECT_EQ(free().GetTimerManager().TimerCount(), 0u);
    EXPECT_FALSE(free().HasOutstanding());
}

TEST_F(FreeCommandProcessorTest, Flag20CommandAbsorbedByOutstandingIsNeverExecuted) {
    ASSERT_EQ(
        host.executor().Submit((new TestTimedCommand(&log, "owner", 200, 0))->AbsorbsFlag20()),
        S_OK);
    // The owner's own flags are 0; only the newcomer's decide whether absorption is tried.
    EXPECT_EQ(host.executor().Submit((new TestTimedCommand(&log, "new", 200, 0))->WithFlags(20)),
              E_PENDING);
    EXPECT_EQ(std::count(log.begin(), log.end(), "execute:new"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "deleted:new"), 1);
}

TEST_F(FreeCommandProcessorTest, ShutdownDeletesOutstandingWithoutCompletion) {
    ASSERT_EQ(host.executor().Submit(new TestTimedCommand(&log, "c", 200, 0)), S_OK);
    host.executor().Shutdown();
    EXPECT_EQ(std::count(log.begin(), log.end(), "deleted:c"), 1);
    EXPECT_TRUE(host.finished().empty());
    // Moves a full interval past the shutdown: a timer left behind would tick the deleted command
    // here.
    Tick(200);
    EXPECT_EQ(std::count(log.begin(), log.end(), "tick:c"), 0);
}

}  // namespace
}  // namespace ZkTorvane
