/*
 * Checks which engine calls the settings functions make, in which order, and what they answer when
 * a step is skipped or refused. The fixture creates a P2SP task on the controllable engine and the
 * tests read the engine's call log.
 */
#include "task/extra/ExtraEngineSettings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/EngineControl.h"

namespace ZkTorvane {
namespace {

class ExtraEngineSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        m_task = m_control.NewP2spTask();
        ASSERT_NE(m_task, TE_NO_ENGINE_TASK);
        // Drops what the set-up itself logged, so that indexes and counts in the tests start with
        // the first settings call.
        m_control.te_ctl_clear_log();
    }

    // The calls logged since the set-up: name and arguments.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        for (uint32_t i = 0; i < m_control.te_ctl_log_size(); ++i) {
            char buffer[512] = {};
            m_control.te_ctl_log_entry(i, buffer, sizeof buffer);
            calls.emplace_back(buffer);
        }
        return calls;
    }
    // Keeps the text before the opening bracket, the bare function name; an entry without a
    // bracket is kept whole.
    static std::string Name(const std::string& call) { return call.substr(0, call.find('(')); }

    zk::testing::EngineControl m_control;
    te_task_id m_task = TE_NO_ENGINE_TASK;
};

TEST_F(ExtraEngineSettingsTest, SettingsReachANewEngineTaskInOrder) {
    CProtocolProxyList proxies;
    CProxyRecord record{kProxyTypeHttp, u"p", 80, u"", u""};
    os::ComPtr<CProxyInfo> proxy;
    ASSERT_EQ(CProxyInfo::CreateFromProxyRecord(&record, proxy.Put()), S_OK);
    ASSERT_EQ(proxies.SetProxyByTypeMask(0x1, proxy.Get()), 1);
    te_socket_connect_record connect{};
    const uint8_t bytes[] = {1, 2};
    // Type 7 is above the accepted 4 and is skipped, so these two sources lead to just one switch
    // call below.
    const ForbiddenSearchSource sources[] = {{1, true}, {7, true}};
    ExtraEngineSettings settings;
    settings.proxies = &proxies;
    settings.background = true;
    // Status 5 is not an idle one, so the socket-connect data is expected to reach the engine.
    settings.status = 5;
    settings.socketConnect = &connect;
    settings.socketConnectBytes = bytes;
    settings.forbiddenSources = sources;
    settings.accelerationToken = u"token";
    settings.applyResourceSearchSwitch = ApplyResourceSearchSwitch;
    ASSERT_EQ(ApplyExtraSettingsToEngine(settings, m_task), S_OK);

    std::vector<std::string> names;
    for (const std::string& call : Calls()) names.push_back(Name(call));
    // One proxy setting is expected to produce ten set_proxy_info_u calls, at indexes 0 to 9. That
    // puts set_task_type at index 10, which the next check relies on.
    std::vector<std::string> expected(10, "set_proxy_info_u");
    for (const char* name : {"set_task_type", "set_addition_info",
                             "switch_p2p_search_some_kind_of_res", "accelerate_task"})
        expected.push_back(name);
    EXPECT_EQ(names, expected);
    // 2147483648 is 0x80000000, the background type, chosen because specialType was left at -1 and
    // background is true.
    EXPECT_NE(Calls()[10].find("2147483648"), std::string::npos) << Calls()[10];
    EXPECT_EQ(m_control.te_ctl_task_record("set_addition_info", m_task, 0, nullptr, 0),
              sizeof connect);
}

TEST_F(ExtraEngineSettingsTest, IdleStatusesAndMissingTasksSkipTheirSteps) {
    te_socket_connect_record connect{};
    ExtraEngineSettings settings;
    settings.status = 3;  // StartWaiting: no socket-connect data
    settings.socketConnect = &connect;
    settings.specialType = 9;
    ASSERT_EQ(ApplyExtraSettingsToEngine(settings, m_task), S_OK);
    // There are no proxies, sources or token and the status is idle, so the task type is the one
    // step left that calls the engine.
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Name(Calls()[0]), "set_task_type");
    EXPECT_EQ(ApplyPlayDispatch(true, 3, m_task), S_OK);
    EXPECT_EQ(m_control.te_ctl_call_count("set_dispatch_strategy"), 0u);
    EXPECT_EQ(ApplyPlayDispatch(true, 5, m_task), S_OK);
    EXPECT_EQ(m_control.te_ctl_call_count("set_dispatch_strategy"), 1u);

    settings.accelerationToken = u"t";
    // Without an engine task the type step answers S_OK and the token step fails, which becomes
    // the answer of the whole chain.
    EXPECT_EQ(ApplyExtraSettingsToEngine(settings, NoEngineTask), E_FAIL);
    // Makes the next set_task_type call return 3; a nonzero engine result is reported as E_FAIL,
    // not passed through.
    m_control.te_ctl_push_result("set_task_type", 3);
    EXPECT_EQ(ApplySpecialTypeToEngine(0xFFFFFFFF, false, m_task), E_FAIL);
    EXPECT_EQ(EngineTaskType(0xFFFFFFFF, false), kEngineTypeDefault);
}

}  // namespace
}  // namespace ZkTorvane
