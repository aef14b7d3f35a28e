#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kernel/events/KernelTestSupport.h"
#include "kernel/tasks/TaskGroupTestSupport.h"
#include "kernel/torvane/Torvane.h"
#include "platform/MessageLoop.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"
#include "testing/TempDir.h"

namespace ZkTorvane {
namespace {

using testing::CEventLog;
using testing::CFakeCategoryMgr;
using testing::CGroupTask;
using testing::GroupTaskSpec;

// Starts of the fake tick: far from the u32 wrap, and 1000 ms before it.
constexpr uint64_t kFarFromWrap = 1000;
constexpr uint64_t kBeforeWrap = 0xFFFFFFFFull - 999;

// A started kernel on our engine, on the fake tick from the test's parameter; its
// timer runs only when the test advances the tick and pumps. Nothing engine-owned
// is left at the end.
class TorvaneGlobalStateTest : public ::testing::TestWithParam<uint64_t> {
protected:
    void SetUp() override {
        m_clock.emplace(GetParam());
        ASSERT_TRUE(m_engine.Load());
        ASSERT_EQ(m_engine.te_ctl_reset(), 1);
        m_events = os::ComObject<CEventLog>::Create();
        std::vector<std::string>* log = &m_categoryLog;
        m_kernel = os::ComObject<CTorvane>::Create([log](os::IUnknown* outer, auto*) {
            return std::make_unique<CFakeCategoryMgr>(outer, log, S_OK);
        });
    }
    void TearDown() override {
        if (m_kernel) (void)m_kernel->Uninitialize();
        m_kernel = nullptr;
        EXPECT_EQ(m_engine.te_ctl_live_total(), 0u) << "the kernel kept an engine record";
        m_clock.reset();
    }
    // Starts the kernel with the log listening on every list (unless not).
    void Start(uint32_t flags = 0, bool listen = true) {
        if (listen) {
            ASSERT_EQ(m_kernel->AttachEvent(Listener()), S_OK);
        }
        ASSERT_EQ(m_kernel->InitializeInitially(Folder().c_str()), S_OK);
        ASSERT_EQ(m_kernel->InitializeAsync(flags, nullptr, 0), S_OK);
        ASSERT_TRUE(zk::testing::PumpUntil([&] { return m_kernel->IsAsyncInitialized(); }));
        m_events->log.clear();
        // Far ahead of now: fresh data, so the interval stays at 500 ms unless a
        // test pins the tick itself.
        m_engine.te_ctl_set_engine_tick(m_clock->Now() + 0x10000000);
    }
    // Advances the tick by ms and lets the due timers run.
    void Advance(uint32_t ms) {
        m_clock->Advance(ms);
        zk::testing::PumpReady();
    }
    // Advances to the next poll (at least one timer period), runs before (when
    // given) and lets the timer poll.
    void AdvanceToPoll(const std::function<void()>& before = {}) {
        const uint64_t next = m_kernel->GetPollSchedule().GetNextPoll();
        const uint64_t now = m_clock->Now64();
        m_clock->Advance(next > now ? uint32_t(next - now) : CTorvane::kTimerPeriodMs);
        if (before) before();
        zk::testing::PumpReady();
    }
    uint32_t Polls() { return m_engine.te_ctl_call_count("query_global_info_set"); }
    uint32_t Interval() const { return m_kernel->GetPollSchedule().GetInterval(); }
    // The engine's own record from now on, at the engine tick lag ms behind now.
    void SetRecord(const te_global_info& record, int64_t lag = 0) {
        m_engine.te_ctl_set_global_info(&record);
        m_engine.te_ctl_set_engine_tick(uint32_t(m_clock->Now() - lag));
    }
    os::IUnknown* Listener() { return static_cast<ITorvaneEvents*>(m_events.Get()); }
    std::u16string Folder() const { return m_dir.path() + u"/"; }
    // The log without the bandwidth speed events.
    std::vector<std::string> WithoutSpeedEvents() const {
        std::vector<std::string> events;
        for (const std::string& e : m_events->log) {
            if (e != "DownloadBandwidthChanged" && e != "UploadBandwidthChanged" &&
                !e.starts_with("Changed "))
                events.push_back(e);
        }
        return events;
    }

    std::optional<zk::testing::FakeClock> m_clock;
    zk::testing::EngineControl m_engine;
    zk::testing::TempDir m_dir;
    std::vector<std::string> m_categoryLog;
    os::ComPtr<CEventLog> m_events;
    os::ComPtr<CTorvane> m_kernel;
};

INSTANTIATE_TEST_SUITE_P(Tick, TorvaneGlobalStateTest,
                         ::testing::Values(kFarFromWrap, kBeforeWrap));

// Every field set to a value the kernel takes, with every validity bit.
te_global_info FullRecord() {
    te_global_info r{};
    r.header.length = sizeof r;
    r.header.mask = 7;
    r.dht_status = 2;
    r.upnp_status = 3;
    r.nat = 1;
    r.network_quality = 2;
    r.download_bytes = 1000;
    r.third_bytes = 300;
    r.upload_bytes = 200;
    r.speed_limit_status = 1;
    r.speed_limit_value = 64;
    return r;
}

TEST_P(TorvaneGlobalStateTest, TheIntervalFollowsTheEngineTickWithinItsBounds) {
    Start();
    struct Row {
        int64_t lag;  // now minus the engine tick
        uint32_t interval;
    } rows[] = {
        {1001, 1000},  // more than two intervals behind: grows
        {2000, 1000},  // exactly two intervals behind: does not grow
        {1030, 500},   // one interval and the slack behind: shrinks
        {1000, 500},   // two intervals behind at the smallest interval: stays
        {-100, 500},   // ahead of now at the smallest: stays
        {100000, 1000}, {100000, 1500}, {100000, 2000}, {100000, 2500},
        {100000, 3000}, {100000, 3500}, {100000, 4000}, {100000, 4500},
        {100000, 5000}, {100000, 5000},  // the largest: stays
        {-5, 4500},                      // ahead of now: fresh, shrinks
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.lag) + " behind, before " + std::to_string(Interval()));
        const uint32_t polls = Polls();
        // Pinned once the tick stands at the poll: the lag is measured there.
        AdvanceToPoll([&] { SetRecord(FullRecord(), row.lag); });
        ASSERT_EQ(Polls(), polls + 1);
        EXPECT_EQ(Interval(), row.interval);
    }
}

TEST_P(TorvaneGlobalStateTest, PollsOnceAnIntervalHasPassedAcrossTheWrap) {
    Start();
    AdvanceToPoll();
    const uint32_t polls = Polls();
    ASSERT_EQ(polls, 1u);
    ASSERT_EQ(Interval(), 500u);
    Advance(499);
    EXPECT_EQ(Polls(), polls) << "not due yet";
    Advance(1);
    EXPECT_EQ(Polls(), polls + 1);
    for (int i = 0; i < 4; ++i) Advance(500);
    EXPECT_EQ(Polls(), polls + 5) << "no stall across the wrap";
}

TEST_P(TorvaneGlobalStateTest, NothingPollsWithoutARunningEngine) {
    Start(kStartWithoutEngine);
    Advance(500);
    Advance(5000);
    EXPECT_EQ(Polls(), 0u) << "no engine";
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);

    Start();
    Advance(500);
    const uint32_t polls = Polls();
    ASSERT_EQ(polls, 1u);
    ASSERT_EQ(m_engine.te_ctl_crash_ex(1, TE_CTL_CRASH_SYNC | TE_CTL_CRASH_NO_RECOVERY), 1);
    for (int i = 0; i < 12; ++i) Advance(500);
    EXPECT_EQ(Polls(), polls) << "the engine is marked crashed";
}

TEST_P(TorvaneGlobalStateTest, EachPollTicksTheArbiters) {
    Start();
    AdvanceToPoll();
    CSpeedLimitModeArbiter& modes = m_kernel->GetSpeedLimitModeArbiter();
    ASSERT_TRUE(modes.SetSpeedLimitMode(2));
    ASSERT_NE(modes.SetTemporarySpeedLimitMode(5, 1000, 1), 0u);
    CApplicationSpeedLimit& limits = m_kernel->GetApplicationSpeedLimit();
    ASSERT_EQ(limits.Set(3, 1000, 1000, 1, 0, nullptr), S_OK);
    ASSERT_EQ(limits.Set(3, 100, 200, 0, 1500, nullptr), S_OK);
    m_engine.te_ctl_clear_log();
    Advance(500);
    EXPECT_EQ(m_engine.te_ctl_call_count("set_speed_limit_mode"), 0u) << "nothing expired";
    Advance(500);
    EXPECT_EQ(m_engine.te_ctl_call_count("set_speed_limit_mode"), 1u)
        << "the temporary mode expired at this poll";
    EXPECT_EQ(modes.GetAppliedMode(), 2u);
    const uint32_t before = m_engine.te_ctl_call_count("set_over_story_application");
    Advance(500);
    EXPECT_EQ(m_engine.te_ctl_call_count("set_over_story_application"), before + 1)
        << "the timed application limit expired at this poll";
}

TEST_P(TorvaneGlobalStateTest, TheRecordReachesTheGettersAndFiresOnlyOnChange) {
    Start();
    AdvanceToPoll([&] { SetRecord(FullRecord()); });
    int32_t quality = 0;
    ASSERT_EQ(m_kernel->GetNetworkQuality(&quality), S_OK);
    EXPECT_EQ(quality, 2);
    EXPECT_EQ(m_kernel->IsNated(), S_OK);
    uint32_t status = 0, value = 0;
    ASSERT_EQ(m_kernel->GetSpeedLimitStatusInfo(&status, &value), S_OK);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(value, 64u);
    uint64_t third = 0, upload = 0, download = 0, tasks = 0;
    ASSERT_EQ(m_kernel->GetTotalDataFlowRate(&third, &upload, &download, &tasks), S_OK);
    EXPECT_EQ(std::vector<uint64_t>({third, upload, download, tasks}),
              std::vector<uint64_t>({300, 200, 1000, 0}));
    // The speed events follow the samplers (whose speeds against their base
    // depend on the tick); the rest in order.
    EXPECT_EQ(WithoutSpeedEvents(),
              (std::vector<std::string>{"NetworkQualityChanged", "NatedChanged",
                                        "SpeedLimitStatusInfoChanged", "FlowRateChanged 13"}));
    uint32_t dht = 9;
    ASSERT_EQ(m_kernel->GetDhtStatus(&dht), S_OK);
    EXPECT_EQ(dht, 0u) << "the DHT switch was never set";

    m_events->log.clear();
    AdvanceToPoll();
    AdvanceToPoll();
    EXPECT_EQ(WithoutSpeedEvents(), std::vector<std::string>{}) << "nothing changed";

    m_events->log.clear();
    te_global_info changed = FullRecord();
    changed.speed_limit_value = 65;
    changed.upload_bytes = 250;
    AdvanceToPoll([&] { SetRecord(changed); });
    EXPECT_EQ(WithoutSpeedEvents(),
              (std::vector<std::string>{"SpeedLimitStatusInfoChanged", "FlowRateChanged 8"}));
    for (const auto& null :
         {m_kernel->GetNetworkQuality(nullptr), m_kernel->GetSpeedLimitStatusInfo(&status, nullptr),
          m_kernel->GetDhtStatus(nullptr), m_kernel->GetUpnpStatus(nullptr),
          m_kernel->GetDownloadBandwidth(nullptr), m_kernel->GetUploadBandwidth(nullptr)})
        EXPECT_EQ(null, E_INVALIDARG);
}

TEST_P(TorvaneGlobalStateTest, WithoutListenersNetworkStatesStayAsLastRead) {
    Start(0, /*listen=*/false);
    AdvanceToPoll([&] { SetRecord(FullRecord()); });
    ASSERT_EQ(Polls(), 1u);
    int32_t quality = 0;
    ASSERT_EQ(m_kernel->GetNetworkQuality(&quality), S_OK);
    EXPECT_EQ(quality, -1);
    EXPECT_EQ(m_kernel->IsNated(), kNatStateUnknown);
    uint32_t status = 0, value = 0;
    ASSERT_EQ(m_kernel->GetSpeedLimitStatusInfo(&status, &value), S_OK);
    EXPECT_EQ(value, 64u) << "taken whether or not anyone listens";
}

TEST_P(TorvaneGlobalStateTest, ShortRecordsChangeNothingAndAreReleased) {
    Start();
    for (const uint32_t length : {0u, 7u, 71u}) {
        SCOPED_TRACE(length);
        te_global_info record = FullRecord();
        record.header.length = length;
        record.header.tick = m_clock->Now() + 1000;
        // As scripted bytes, the length field is handed out as it stands.
        m_engine.te_ctl_set_answer_bytes("query_global_info_set", &record, length);
        const uint32_t polls = Polls();
        AdvanceToPoll();
        EXPECT_EQ(Polls(), polls + 1);
        EXPECT_EQ(m_engine.te_ctl_live_total(), 0u);
        EXPECT_EQ(m_events->log, std::vector<std::string>{});
        int32_t quality = 0;
        ASSERT_EQ(m_kernel->GetNetworkQuality(&quality), S_OK);
        EXPECT_EQ(quality, -1);
        EXPECT_EQ(Interval(), 500u);
    }
}

TEST_P(TorvaneGlobalStateTest, TheTasksInUseFeedTheFlowAndTheGroupFigures) {
    Start();
    GroupTaskSpec spec;
    spec.received = 5000;
    CGroupTask ordinary(spec);
    spec.background = true;
    spec.received = 3000;
    CGroupTask background(spec);
    ordinary.basic->SetTaskId(1);
    background.basic->SetTaskId(2);
    CTaskMgr* tasks = m_kernel->GetTaskMgrObject();
    tasks->GetKeeper().Enter(ordinary.basic.Get());
    tasks->GetKeeper().Enter(background.basic.Get());
    tasks->GetKeeper().Enter(ordinary.basic.Get());

    AdvanceToPoll([&] { SetRecord(FullRecord()); });
    uint64_t third = 0, upload = 0, download = 0, taskBytes = 0;
    ASSERT_EQ(m_kernel->GetTotalDataFlowRate(&third, &upload, &download, &taskBytes), S_OK);
    EXPECT_EQ(taskBytes, 8000u) << "each task once";
    EXPECT_EQ(download, 8000u) << "the tasks' sum beyond the engine's counter";

    m_events->log.clear();
    m_kernel->RefreshCategoryStatistics();
    EXPECT_EQ(m_events->log, (std::vector<std::string>{"GlobalDownloadSpeedChanged 71",
                                                       "GlobalUploadSpeedChanged 71"}));
    m_kernel->RefreshCategoryStatistics();
    EXPECT_EQ(m_events->log.size(), 2u) << "nothing changed";
    uint32_t speed = 0;
    uint64_t bytes = 0;
    ASSERT_EQ(m_kernel->GetGlobalDownloadSpeed(0, &speed), S_OK);
    EXPECT_EQ(speed, 200u);
    ASSERT_EQ(m_kernel->GetGlobalUploadSpeed(2, &speed), S_OK);
    EXPECT_EQ(speed, 20u);
    EXPECT_EQ(m_kernel->GetGlobalDownloadSpeed(7, &speed), E_INVALIDARG);
    speed = 77;
    EXPECT_EQ(m_kernel->GetTaskTotalDownloadFlowRateInfo(7, &speed, &bytes), S_OK);
    EXPECT_EQ(speed, 77u);

    m_kernel->AddTaskFlowToTotal(ordinary.Task());
    ASSERT_EQ(m_kernel->GetTaskTotalDownloadFlowRateInfo(6, &speed, &bytes), S_OK);
    EXPECT_EQ(bytes, 8000u + 5000u);
    ASSERT_EQ(m_kernel->GetTaskTotalUploadFlowRateInfo(1, &speed, &bytes), S_OK);
    EXPECT_EQ(bytes, 700u);
}

}  // namespace
}  // namespace ZkTorvane
