// Engine crashes and recoveries through the kernel object over our engine: the
// restart decision on the fake clock, the replay of the recorded settings, and
// the call-back's answers when no kernel can decide.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "family/p2sp/P2spTask.h"
#include "foundation/links/ProxyInfo.h"
#include "kernel/crash/EngineCrashState.h"
#include "kernel/torvane/WholeKernelTestSupport.h"
#include "platform/text/Bstr.h"
#include "task/basic/TaskBasic.h"
#include "testing/FakeClock.h"

namespace ZkTorvane::testing {
namespace {

// Crashes the engine on the interface thread while the kernel shuts down.
class CCrashOnUninitializing : public ITorvaneEvents {
public:
    using Interfaces = os::InterfaceMap<ITorvaneEvents>;
    HRESULT Initialized(ITorvane*) override { return S_OK; }
    // The synchronous crash runs the engine's call-back inside te_ctl_crash_ex, so the restart
    // answer is settled before this method returns and while the kernel is still inside
    // Uninitialize.
    HRESULT Uninitializing(ITorvane*) override {
        crashed = engine->te_ctl_crash_ex(0, TE_CTL_CRASH_SYNC | TE_CTL_CRASH_NO_RECOVERY);
        return S_OK;
    }
    HRESULT Uninitialized(ITorvane*) override { return S_OK; }
    HRESULT BusyStateChanged() override { return S_OK; }
    HRESULT FatalError(ITorvane*, uint32_t) override { return S_OK; }
    HRESULT PropertyChanged(ITorvane*, uint32_t) override { return S_OK; }
    // Borrowed, not owned. It has to be set before the listener is attached, because
    // Uninitializing uses it without a null check.
    zk::testing::EngineControl* engine = nullptr;
    // Starts at 0, so the test's check for 1 fails both when the event did not arrive and when the
    // engine refused the crash.
    int crashed = 0;

protected:
    // Protected, so a plain listener cannot be deleted through this type or put on the stack;
    // os::ComObject creates it and references keep it alive.
    ~CCrashOnUninitializing() = default;
};

class EngineCrashTest : public LoggedKernelTest {
protected:
    // Searches the whole log for an exact entry. Events of an earlier step count too, so a test
    // that means one crash alone clears the log first.
    bool Heard(const char* event) {
        return std::find(m_events->log.begin(), m_events->log.end(), event) != m_events->log.end();
    }
    // Waits until the kernel has recovered the engine.
    bool PumpUntilRestarted() {
        // Both conditions matter: "Restarted" can be left over from an earlier crash, and the
        // engine may still count as up just after a crash on another thread, before the kernel has
        // heard of it.
        return zk::testing::PumpUntil([&] { return Heard("Restarted") && m_kernel->IsEngineUp(); });
    }
    // The engine's call log from index on, function names only.
    std::vector<std::string> CallsSince(uint32_t index) {
        std::vector<std::string> calls;
        for (uint32_t i = index; i < m_engine.te_ctl_log_size(); ++i) {
            char entry[2048] = {};
            m_engine.te_ctl_log_entry(i, entry, sizeof entry);
            const std::string text(entry);
            // Cuts an entry like "f(1)" to "f". Without a bracket find gives npos, and substr then
            // keeps the whole text.
            calls.push_back(text.substr(0, text.find('(')));
        }
        return calls;
    }

    // A fixture member is built before SetUp, so the kernel starts under this clock. Time moves by
    // Advance, not by how long a test takes.
    zk::testing::FakeClock m_clock;
};

// Crashes on the interface thread (the call-back runs inside te_ctl_crash_ex),
// one after the other on the fake clock.
TEST_F(EngineCrashTest, TheRestartAnswerFollowsTheVetoAndTheLastCrash) {
    // The rows build on each other: advanceMs counts from the crash of the row before, even if
    // that one was refused a restart. The third row therefore crashes at 299,999 + 300,000 =
    // 599,999 ms on the clock, and the limit itself already allows a restart.
    struct Case {
        const char* what;
        uint32_t advanceMs;
        // What the listener answers when asked: 1 forbids the restart, while -1 and 0 both leave
        // the decision to the time since the last crash.
        int32_t veto;
        int32_t restart;
    } cases[] = {
        {"the first crash", 0, -1, 1},
        {"299,999 ms after the last", 299999, -1, 0},
        {"300,000 ms after the last", 300000, -1, 1},
        {"a veto", 300000, 1, 0},
        {"no veto again", 300000, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_clock.Advance(c.advanceMs);
        m_events->vetoAnswer = c.veto;
        // Without this, Heard and PumpUntilRestarted would be satisfied by the entries of the
        // previous row.
        m_events->log.clear();
        // NO_RECOVERY keeps the engine down even where the answer is 1, so the answer and the "not
        // up" state can be checked before the test recovers the engine itself.
        ASSERT_EQ(m_engine.te_ctl_crash_ex(0, TE_CTL_CRASH_SYNC | TE_CTL_CRASH_NO_RECOVERY), 1);
        EXPECT_TRUE(Heard("Crashed") && Heard("Crashed2")) << "inside the call";
        EXPECT_EQ(m_engine.te_ctl_last_restart_answer(), c.restart);
        EXPECT_FALSE(m_kernel->IsEngineUp());
        // Done after a refusal as well, since the next row needs a running engine to crash.
        ASSERT_EQ(m_engine.te_ctl_recover(TE_CTL_CRASH_SYNC), 1);
        EXPECT_TRUE(PumpUntilRestarted());
        EXPECT_EQ(m_events->log.back(), "Restarted");
    }
}

TEST_F(EngineCrashTest, ACrashOnAnEngineThreadIsDecidedOnTheInterfaceThread) {
    // With no flags the crash happens on an engine thread and the engine recovers by itself. The
    // decision needs the interface thread, which is why the test pumps from here on.
    ASSERT_EQ(m_engine.te_ctl_crash_ex(0, 0), 1);
    EXPECT_TRUE(PumpUntilRestarted());
    EXPECT_TRUE(zk::testing::PumpUntil([&] { return m_engine.te_ctl_crash_done() == 1; }));
    EXPECT_EQ(m_engine.te_ctl_last_restart_answer(), 1);
    const std::vector<std::string> expected = {"Crashed", "Crashed2", "Restarting", "Restarted"};
    // Comparing the whole log also catches a doubled or extra event, and fixes that both crash
    // events come before the restart ones.
    EXPECT_EQ(m_events->log, expected);
}

// A crash nobody can decide answers "no restart" at once: no window takes the
// crashed message, or the kernel is shutting down.
TEST_F(EngineCrashTest, ACrashNoKernelCanDecideIsNotRestarted) {
    // A limit of 0 makes posting fail, so the crashed message cannot reach the kernel's window.
    os::SetMessageQueueLimit(0);
    ASSERT_EQ(m_engine.te_ctl_crash_ex(0, TE_CTL_CRASH_NO_RECOVERY), 1);
    // The result is kept and judged after the limit is back, so that a failed wait does not leave
    // the small queue to the steps below.
    const bool done = zk::testing::PumpUntil([&] { return m_engine.te_ctl_crash_done() == 1; });
    os::SetMessageQueueLimit(10000);
    EXPECT_TRUE(done) << "the post failed: the engine thread does not wait";
    EXPECT_EQ(m_engine.te_ctl_last_restart_answer(), 0);
    ASSERT_EQ(m_engine.te_ctl_recover(TE_CTL_CRASH_SYNC), 1);
    EXPECT_TRUE(PumpUntilRestarted());

    auto listener = os::ComObject<CCrashOnUninitializing>::Create();
    listener->engine = &m_engine;
    ASSERT_EQ(m_kernel->AttachEvent(listener.Get()), S_OK);
    // Cleared so that the check for "Crashed" below speaks of the shutdown alone.
    m_events->log.clear();
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    m_kernel = nullptr;
    EXPECT_EQ(listener->crashed, 1);
    EXPECT_EQ(m_engine.te_ctl_last_restart_answer(), 0) << "during Uninitialize";
    EXPECT_FALSE(Heard("Crashed"));
    (void)m_engine.te_ctl_recover(TE_CTL_CRASH_SYNC);
}

TEST_F(EngineCrashTest, TheRecordedSettingsAreReplayedInTheOrderOfFirstRecording) {
    os::ComPtr<CProxyInfo> proxy;
    ASSERT_EQ(CProxyInfo::CreateFromProxyRecord(nullptr, proxy.Put()), S_OK);
    (void)proxy->SetProxyType(1);
    (void)proxy->SetServer(u"127.0.0.1");
    ASSERT_EQ(m_kernel->SetProductVersion(u"7.1"), S_OK);
    ASSERT_EQ(m_kernel->SetDownloadSpeedLimit(4096), S_OK);
    ASSERT_EQ(m_kernel->SetHubProxy(proxy.Get()), S_OK);
    // A new value under an id already recorded: the replay sends it once, in the place before the
    // speed limit.
    ASSERT_EQ(m_kernel->SetProductVersion(u"7.2"), S_OK) << "recorded once, first place kept";
    ASSERT_EQ(m_kernel->SetUserInfo(u"alice", u"1001", u"pw"), S_OK);
    ASSERT_EQ(m_kernel->SetJumpKey(u"key"), S_OK);
    ASSERT_EQ(m_kernel->ForbidPipe(2, 3, true), S_OK);

    // Drops the calls the setters above made, so that index 0 starts with the crash and its
    // replay.
    m_engine.te_ctl_clear_log();
    ASSERT_EQ(m_engine.te_ctl_crash_ex(0, TE_CTL_CRASH_SYNC | TE_CTL_CRASH_WIPE), 1);
    ASSERT_TRUE(PumpUntilRestarted());
    std::vector<std::string> replayed;
    // A restart makes other engine calls too. The filter keeps five names in their order of
    // arrival, so a call made twice would show up twice.
    for (const std::string& call : CallsSince(0))
        if (call == "set_product_version" || call == "set_speed_limit" ||
            call == "set_hub_proxy_u" || call == "register_client" || call == "forbid_pipes")
            replayed.push_back(call);
    const std::vector<std::string> expected = {"set_product_version", "set_speed_limit",
                                               "set_hub_proxy_u", "register_client",
                                               "forbid_pipes"};
    EXPECT_EQ(replayed, expected) << "the hub proxy once";
    te_proxy_record record{};
    ASSERT_EQ(m_engine.te_ctl_last_record("set_hub_proxy_u", &record, sizeof record), 1556u);
    // Type 1 is the recorded proxy; with none recorded the record has type 0, as the next test
    // shows.
    EXPECT_EQ(record.type, 1u);

    os::BSTR name = nullptr;
    os::BSTR id = nullptr;
    ASSERT_EQ(m_kernel->GetUserInfo(&name, &id), S_OK);
    EXPECT_EQ(std::u16string(name), u"") << "the user is forgotten with the engine";
    EXPECT_EQ(std::u16string(id), u"");
    os::SysFreeString(name);
    os::SysFreeString(id);
    os::BSTR key = nullptr;
    ASSERT_EQ(m_kernel->GetJumpKey(&key), S_OK);
    EXPECT_EQ(std::u16string(key), u"");
    os::SysFreeString(key);
    EXPECT_EQ(m_kernel->Settings().Identity().Digest().size(), 16u) << "the digest stays";
}

TEST_F(EngineCrashTest, WithoutARecordedHubProxyTheReplayStillHandsOneOver) {
    m_engine.te_ctl_clear_log();
    ASSERT_EQ(m_engine.te_ctl_crash_ex(0, TE_CTL_CRASH_SYNC | TE_CTL_CRASH_WIPE), 1);
    ASSERT_TRUE(PumpUntilRestarted());
    const std::vector<std::string> calls = CallsSince(0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "set_hub_proxy_u"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "register_client"), 1);
    te_proxy_record record{};
    ASSERT_EQ(m_engine.te_ctl_last_record("set_hub_proxy_u", &record, sizeof record), 1556u);
    // No proxy was set, so the kernel hands over a record of type 0, the same type
    // SetHubProxy(nullptr) sends.
    EXPECT_EQ(record.type, 0u);
}

TEST_F(EngineCrashTest, OtherCallBackCodesAreIgnored) {
    for (int32_t code : {-1, 2, 7}) {
        SCOPED_TRACE(code);
        // 9 is neither answer, so a write of 0 or 1 by the call-back would be noticed.
        uint8_t restart = 9;
        EXPECT_EQ(CEngineCrashState::EngineStateCallback(code, 0, &restart), 0);
        EXPECT_EQ(restart, 9);
        EXPECT_TRUE(m_kernel->IsEngineUp());
    }
    (void)zk::testing::PumpUntil([] { return false; }, 50);
    // The pump of 50 ms before this gives a wrongly posted message the time to arrive; an empty
    // log right after the calls would prove little.
    EXPECT_TRUE(m_events->log.empty());
}

// The tasks in use lose their engine tasks with a wiped engine, and none of
// them is lost to the kernel: each waits to start on the new engine.
TEST_F(EngineCrashTest, TheTasksInUseOutliveAWipedEngine) {
    std::vector<os::ComPtr<CP2spTask>> tasks;
    for (const char16_t* name : {u"a.bin", u"b.bin", u"c.bin"}) {
        os::ComPtr<ITask> task = NewP2sp(name);
        os::ComPtr<CP2spTask> p2sp(os::ImplementationOf<CP2spTask>(task.Get()));
        ASSERT_TRUE(p2sp);
        int32_t adopt = NoEngineTask;
        // The task is started directly, and TS_Started is then set by hand so that the kernel
        // meets a running task when the engine crashes.
        ASSERT_TRUE(SUCCEEDED(p2sp->StartTask(&adopt)));
        (void)p2sp->GetTaskBasic()->SetStatusBits(TS_Started);
        tasks.push_back(p2sp);
    }
    CTaskMgr* manager = m_kernel->GetTaskMgrObject();
    // Compared with itself later instead of with 3, so other tasks in use do not disturb the
    // check.
    const size_t inUse = manager->GetKeeper().CopyTasksInUse().size();
    ASSERT_EQ(m_engine.te_ctl_crash_ex(0, TE_CTL_CRASH_SYNC | TE_CTL_CRASH_WIPE), 1);
    ASSERT_TRUE(PumpUntilRestarted());
    EXPECT_EQ(manager->GetKeeper().CopyTasksInUse().size(), inUse);
    for (const os::ComPtr<CP2spTask>& task : tasks) {
        EXPECT_EQ(task->GetEngineTask(), NoEngineTask) << "the wiped engine task is let go";
        // The whole status value is compared, so the TS_Started bit set above must be gone as
        // well.
        EXPECT_EQ(task->GetTaskBasic()->GetStatusValue(), uint32_t{TS_StartWaiting});
        int32_t adopt = NoEngineTask;
        EXPECT_TRUE(SUCCEEDED(task->StartTask(&adopt))) << "it starts on the new engine";
        EXPECT_NE(task->GetEngineTask(), NoEngineTask);
        task->DestroyEngineTask();
    }
}
}  // namespace
}  // namespace ZkTorvane::testing
