/*
 * Turns a proxy into the engine's fixed-size record and pushes a proxy list into an engine task,
 * checking both. The conversion tests work on a local record alone. The apply tests load a
 * controllable engine, create one task in it and judge a push by its returned code, the number of
 * set_proxy_info_u calls and the record the engine kept for a kind.
 */
#include "engine/EngineProxy.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/EngineControl.h"

namespace ZkTorvane {
namespace {

// Port 8080 and the four-letter user are fixed here; the expected port and user length below rely
// on them.
os::ComPtr<CProxyInfo> MakeProxy(uint32_t type, std::u16string server,
                                 std::u16string password = u"pw") {
    CProxyRecord record{type, std::move(server), 8080, u"user", std::move(password)};
    os::ComPtr<CProxyInfo> proxy;
    EXPECT_EQ(CProxyInfo::CreateFromProxyRecord(&record, proxy.Put()), S_OK);
    return proxy;
}

TEST(EngineProxyTest, ToEngineProxyFillsTheFieldsUpToTheirCapacity) {
    te_proxy_record record{};
    ASSERT_EQ(ToEngineProxy(*MakeProxy(kProxyTypeHttp, std::u16string(256, u's')), &record), S_OK);
    EXPECT_EQ(record.type, 2u);
    EXPECT_EQ(record.port, 8080u);
    EXPECT_EQ(record.server_length, 256u);
    EXPECT_EQ(record.user_length, 4u);
    EXPECT_EQ(std::u16string(record.password, record.password_length), u"pw");

    // One character over the limit of 256: the server is refused, but type and port come before it
    // and stay written.
    te_proxy_record longer{};
    EXPECT_EQ(ToEngineProxy(*MakeProxy(kProxyTypeHttp, std::u16string(257, u's')), &longer),
              kProxyServerTooLong);
    EXPECT_EQ(longer.type, 2u);
    EXPECT_EQ(longer.port, 8080u);
    EXPECT_EQ(ToEngineProxy(*MakeProxy(kProxyTypeHttp, u"s", std::u16string(300, u'p')), &longer),
              kUrlPasswordTooLong);
    // 4 is the first type above the permitted 0 to 3. A port still at 0 shows that the type is
    // checked before anything is written.
    os::ComPtr<CProxyInfo> odd = MakeProxy(kProxyTypeHttp, u"s");
    ASSERT_EQ(odd->SetProxyType(4), S_OK);
    te_proxy_record untouched{};
    EXPECT_EQ(ToEngineProxy(*odd, &untouched), kProxyTypeInvalid);
    EXPECT_EQ(untouched.port, 0u);
}

class EngineProxyApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        m_task = m_control.NewP2spTask();
        ASSERT_NE(m_task, TE_NO_ENGINE_TASK);
    }
    void TearDown() override { EXPECT_EQ(m_control.te_ctl_live_total(), 0u); }

    // The record the engine keeps for a protocol kind; type -1 when none.
    int64_t KeptType(uint32_t kind) {
        // The result is wider than the record's unsigned type, so -1 cannot be mistaken for a type
        // the engine kept.
        te_proxy_record record{};
        if (m_control.te_ctl_task_record("set_proxy_info_u", m_task, kind, &record,
                                         sizeof record) == 0)
            return -1;
        return record.type;
    }

    zk::testing::EngineControl m_control;
    te_task_id m_task = TE_NO_ENGINE_TASK;
};

TEST_F(EngineProxyApplyTest, EveryKindIsSentAndAClearedKindReachesTheEngine) {
    CProtocolProxyList list;
    // 0x5 is bits 0 and 2, so kinds 0 and 2 get the proxy; the other eight are sent as cleared,
    // which makes ten calls.
    ASSERT_EQ(list.SetProxyByTypeMask(0x5, MakeProxy(kProxyTypeSocks, u"s").Get()), 1);
    ASSERT_EQ(ApplyAllProtocolProxies(list, m_task), S_OK);
    EXPECT_EQ(m_control.te_ctl_call_count("set_proxy_info_u"), 10u);
    EXPECT_EQ(KeptType(0), 1);
    EXPECT_EQ(KeptType(1), -1);  // no proxy: a null record
    EXPECT_EQ(KeptType(2), 1);

    ASSERT_EQ(list.SetProxyByTypeMask(0x1, nullptr), 1);
    ASSERT_EQ(ApplyAllProtocolProxies(list, m_task), S_OK);
    EXPECT_EQ(KeptType(0), -1);
    EXPECT_EQ(KeptType(2), 1);
}

TEST_F(EngineProxyApplyTest, FlagsTaskAndEngineAnswers) {
    CProtocolProxyList list;
    // 0x3 names two kinds at once and is refused before the engine is called.
    EXPECT_EQ(ApplyProtocolProxy(list, 0x3, m_task), E_FAIL);
    EXPECT_EQ(ApplyAllProtocolProxies(list, NoEngineTask), S_OK);
    EXPECT_EQ(m_control.te_ctl_call_count("set_proxy_info_u"), 0u);
    m_control.te_ctl_push_result("set_proxy_info_u", -2);
    EXPECT_EQ(ApplyProtocolProxy(list, 0x4, m_task), kEngineRefusedSetting);
    m_control.te_ctl_push_result("set_proxy_info_u", 7);
    EXPECT_EQ(ApplyAllProtocolProxies(list, m_task), E_FAIL);
    // One call came from the 0x4 push, the other from kind 0, whose answer 7 ended the walk before
    // kind 1.
    EXPECT_EQ(m_control.te_ctl_call_count("set_proxy_info_u"), 2u);  // stopped at the failure
}

}  // namespace
}  // namespace ZkTorvane
