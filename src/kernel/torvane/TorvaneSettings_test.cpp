// The kernel's settings through the kernel object over our engine: the setting
// table, the getters, the hub proxy record, the user identity and the one
// setter other threads may call.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/crypto/Digest.h"
#include "foundation/links/ProxyInfo.h"
#include "kernel/torvane/WholeKernelTestSupport.h"
#include "platform/DebugOutput.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane::testing {
namespace {

// The helpers look at a setter from three sides: the calls the engine received, the ids the kernel
// has recorded for a replay, and the PropertyChanged events the listener logged.
class KernelSettingsTest : public LoggedKernelTest {
protected:
    // A running total, so a test that means one step takes it before and after and uses the
    // difference.
    uint32_t Calls(const char* function) { return m_engine.te_ctl_call_count(function); }
    std::string LastCall(const char* function) {
        char buffer[2048] = {};
        return m_engine.te_ctl_last_call(function, buffer, sizeof buffer) ? buffer : "<none>";
    }
    bool Recorded(uint32_t id) { return m_kernel->Settings().IsRecorded(id); }
    // Whole entries are compared, so id 1 does not also count "PropertyChanged 19".
    size_t Fired(uint32_t id) {
        return std::count(m_events->log.begin(), m_events->log.end(),
                          "PropertyChanged " + std::to_string(id));
    }
    os::ComPtr<CProxyInfo> Proxy(uint32_t type, const std::u16string& server,
                                 const std::u16string& password) {
        os::ComPtr<CProxyInfo> proxy;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_EQ(CProxyInfo::CreateFromProxyRecord(nullptr, proxy.Put()), S_OK);
        (void)proxy->SetProxyType(type);
        (void)proxy->SetServer(server.c_str());
        (void)proxy->SetPort(8080);
        (void)proxy->SetUser(u"user");
        (void)proxy->SetPassword(password.c_str());
        return proxy;
    }
    std::vector<uint8_t> Md5(std::u16string_view text) {
        std::vector<uint8_t> digest(zk::win32::kMd5DigestSize);
        // The length is given in bytes: "pw" is two UTF-16 units, so four bytes go into the
        // digest.
        EXPECT_TRUE(
            zk::win32::Md5Digest(text.data(), text.size() * sizeof(char16_t), digest.data()));
        return digest;
    }
};

// Each row runs on the kernel the rows before it left: its answer, whether the
// engine function was called, the call's arguments, whether the id fired and
// whether it is recorded afterwards.
TEST_F(KernelSettingsTest, SettersFollowTheSettingTable) {
    uint32_t cookie = 0;
    struct Case {
        const char* what;
        // Runs in the loop below, not while the table is built, so a result pushed inside it is
        // consumed by the setter that follows it.
        std::function<HRESULT()> set;
        HRESULT hr;
        const char* function;
        // How many calls this row adds, not the total: the second speed limit row has 1 again
        // although the engine has by then received two.
        uint32_t calls;
        const char* args;  // a part of the call's arguments, or null
        // The number that PropertyChanged carries and under which the setting is recorded for the
        // replay.
        uint32_t id;
        bool fires;
        // Separate from fires: switching DHT on again neither calls the engine nor fires, yet the
        // setting stays recorded.
        bool recorded;
    } cases[] = {
        {"1023 B/s is 0 KB/s", [&] { return m_kernel->SetDownloadSpeedLimit(1023); }, S_OK,
         "set_speed_limit", 1, "0", 9, true, true},
        {"the same limit is sent and fired again",
         [&] { return m_kernel->SetDownloadSpeedLimit(1023); }, S_OK, "set_speed_limit", 1, "0", 9,
         true, true},
        {"no limit cancels", [&] { return m_kernel->SetDownloadSpeedLimit(0xFFFFFFFF); }, S_OK,
         "cancel_speed_limit", 1, nullptr, 9, true, true},
        {"DHT on", [&] { return m_kernel->EnableDht(true); }, S_OK, "set_dht_switch", 1, "1", 4,
         true, true},
        {"DHT on again is recorded only", [&] { return m_kernel->EnableDht(true); }, S_OK,
         "set_dht_switch", 0, nullptr, 4, false, true},
        {"the kept P2S switch", [&] { return m_kernel->EnableCommonP2sChannel(true); }, S_FALSE,
         "set_channel_switch", 0, nullptr, 18, false, false},
        {"P2P off", [&] { return m_kernel->EnableCommonP2pChannel(false); }, S_OK,
         "set_channel_switch", 1, "1", 19, true, true},
        {"buffer size 0 on a fresh kernel", [&] { return m_kernel->SetFileSystemBufferSize(0); },
         S_OK, "set_zk_file_system_bufsize", 0, nullptr, 11, false, false},
        {"null product version", [&] { return m_kernel->SetProductVersion(nullptr); }, E_INVALIDARG,
         "set_product_version", 0, nullptr, 0, false, false},
        {"an empty version equals the null kept", [&] { return m_kernel->SetProductVersion(u""); },
         S_OK, "set_product_version", 0, nullptr, 0, false, true},
        {"a product version", [&] { return m_kernel->SetProductVersion(u"7.1"); }, S_OK,
         "set_product_version", 1, "7.1", 0, true, true},
        {"an empty jump key equals the null kept", [&] { return m_kernel->SetJumpKey(u""); }, S_OK,
         "set_jmp_key", 0, nullptr, 20, false, true},
        {"a refused connection limit",
         [&] {
             // A pushed result is used up by the next call of that function, so the refusal hits
             // this row alone.
             m_engine.te_ctl_push_result("set_global_connection_limit", 1);
             return m_kernel->SetConnectionLimit(7);
         },
         E_FAIL, "set_global_connection_limit", 1, "7", 14, false, false},
        {"a refused LAN count is still kept",
         [&] {
             // Unlike the connection limit above, this setter answers E_FAIL but still fires and
             // records its value.
             m_engine.te_ctl_push_result("notify_current_lan_user_count", 1);
             return m_kernel->SetLanUserCount(3);
         },
         E_FAIL, "notify_current_lan_user_count", 1, "3", 23, true, true},
        {"null protected name", [&] { return m_kernel->AddSpeedProtectProcess(nullptr, 0); },
         E_INVALIDARG, "add_process_to_protected_process_list", 0, nullptr, 22, false, false},
        {"protect kind 5", [&] { return m_kernel->AddSpeedProtectProcess(u"a.exe", 5); },
         E_INVALIDARG, "add_process_to_protected_process_list", 0, nullptr, 22, false, false},
        {"a protected name", [&] { return m_kernel->AddSpeedProtectProcess(u"a.exe", 4); }, S_OK,
         "add_process_to_protected_process_list", 1, nullptr, 22, true, true},
        {"a priority other than 1000",
         [&] { return m_kernel->SetTemporarySpeedLimitMode(1, 10, 999, &cookie); }, E_INVALIDARG,
         "set_speed_limit_mode", 0, nullptr, 8, false, false},
        {"a timed limit nobody could end",
         [&] { return m_kernel->SetApplicationSpeedLimit(0, 1, 1, false, 0xFFFFFFFF, nullptr); },
         E_INVALIDARG, "set_over_story_application", 0, nullptr, 21, false, false},
        {"null language", [&] { return m_kernel->SetCurrentLanguage(nullptr); }, E_INVALIDARG,
         "set_cur_language_u", 0, nullptr, 7, false, false},
        {"the kept ports", [&] { return m_kernel->SetListenPort(0, 0); }, S_OK, "set_listen_port",
         0, nullptr, 3, false, true},
        {"a smart move of 0 s is none",
         [&] { return m_kernel->SetStartedTaskSmartMoveTimeoutEx(0, 1); }, S_OK, "set_listen_port",
         0, nullptr, 17, false, false},
        {"queue 2", [&] { return m_kernel->SetStartedTaskLimitEx(5, 2); }, E_INVALIDARG,
         "set_listen_port", 0, nullptr, 16, false, false},
    };
    // The order of the rows matters: "DHT on again" needs the row before it, and the empty product
    // version is equal to the kept one only while no version has been set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both counts have to be taken before c.set() runs, since the checks below compare
        // differences.
        const uint32_t before = Calls(c.function);
        const size_t firedBefore = Fired(c.id);
        EXPECT_EQ(c.set(), c.hr);
        EXPECT_EQ(Calls(c.function) - before, c.calls);
        if (c.args) {
            EXPECT_NE(LastCall(c.function).find(c.args), std::string::npos) << LastCall(c.function);
        }
        EXPECT_EQ(Fired(c.id) - firedBefore, c.fires ? 1u : 0u);
        // This is a state and not a change. Id 0 is unrecorded after the null version, becomes
        // recorded with the empty one although nothing is sent or fired, and stays so for "7.1".
        EXPECT_EQ(Recorded(c.id), c.recorded);
    }
    uint32_t value = 0;
    EXPECT_EQ(m_kernel->GetConnectionLimit(&value), S_OK);
    EXPECT_EQ(value, 0u) << "a refused value is not kept";
    EXPECT_EQ(m_kernel->GetStartedTaskSmartMoveTimeoutEx(&value, 1), S_OK);
    // The 0 seconds set above read back as 0xFFFFFFFF, the value for no timeout, which fits that
    // row neither firing nor recording.
    EXPECT_EQ(value, 0xFFFFFFFFu);
}

TEST_F(KernelSettingsTest, GettersAnswerTheKeptValues) {
    ASSERT_EQ(m_kernel->SetDownloadSpeedLimit(1023), S_OK);
    ASSERT_EQ(m_kernel->SetPartnerId(u"partner"), S_OK);
    uint32_t value = 0;
    EXPECT_EQ(m_kernel->GetDownloadSpeedLimit(&value), S_OK);
    // The kernel keeps the limit in bytes per second as it was given. Only the engine gets whole
    // KB/s, where 1023 / 1024 becomes 0.
    EXPECT_EQ(value, 1023u);
    EXPECT_EQ(m_kernel->GetUploadSpeedLimit(&value), S_OK);
    // A limit that was not set reads as 0xFFFFFFFF, the same value that cancels a limit when it is
    // passed to the setter.
    EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_EQ(m_kernel->GetDownloadSpeedLimit(nullptr), E_INVALIDARG);
    os::BSTR text = nullptr;
    EXPECT_EQ(m_kernel->GetPartnerId(&text), S_OK);
    EXPECT_EQ(std::u16string(text), u"partner");
    // text still owns the first string here. Refusing the call keeps that string from being
    // overwritten and leaked, so it can be freed once below.
    EXPECT_EQ(m_kernel->GetPartnerId(&text), E_INVALIDARG) << "an out not null on entry";
    os::SysFreeString(text);
    // These questions answer S_OK for yes and S_FALSE for no. Both are success codes, so a
    // SUCCEEDED test could not tell them apart.
    EXPECT_EQ(m_kernel->IsDhtEnabled(), S_FALSE) << "never set";
    EXPECT_EQ(m_kernel->IsCommonP2sChannelEnabled(), S_OK) << "on at start";
    EXPECT_EQ(m_kernel->IsAccelerateForInvalidOriginDisabled(), S_FALSE);
    EXPECT_EQ(m_kernel->DisableAccelerateForInvalidOrigin(true), S_OK);
    EXPECT_EQ(m_kernel->IsAccelerateForInvalidOriginDisabled(), S_OK);
    m_engine.te_ctl_push_result("enable_multi_res_speedup_on_invalid_origin", 1);
    EXPECT_EQ(m_kernel->DisableAccelerateForInvalidOrigin(false), E_FAIL);
    EXPECT_EQ(m_kernel->IsAccelerateForInvalidOriginDisabled(), S_OK) << "a refusal keeps it";
    EXPECT_EQ(m_kernel->EnableProcessProtect(1, true), S_OK);
    // Asking for the state already in force changes nothing and answers S_FALSE, while an index
    // out of range is an error.
    EXPECT_EQ(m_kernel->EnableProcessProtect(1, true), S_FALSE);
    EXPECT_EQ(m_kernel->EnableProcessProtect(5, true), E_INVALIDARG);
}

TEST_F(KernelSettingsTest, AForbiddenPipeIsListedOnce) {
    EXPECT_EQ(m_kernel->ForbidPipe(1, 2, true), S_OK);
    EXPECT_EQ(m_kernel->ForbidPipe(1, 2, true), S_FALSE);
    EXPECT_EQ(m_kernel->IsPipeForbidden(1, 2), S_OK);
    // Makes the next forbid_pipes call fail once. The same request then goes through two steps
    // later because the pushed result is used up.
    m_engine.te_ctl_push_result("forbid_pipes", 1);
    EXPECT_EQ(m_kernel->ForbidPipe(1, 2, false), E_FAIL);
    EXPECT_EQ(m_kernel->IsPipeForbidden(1, 2), S_OK) << "a refusal leaves the list";
    EXPECT_EQ(m_kernel->ForbidPipe(1, 2, false), S_OK);
    EXPECT_EQ(m_kernel->IsPipeForbidden(1, 2), S_FALSE);
}

TEST_F(KernelSettingsTest, TheHubProxyRecordHoldsItsFieldsAndRefusesLongerOnes) {
    std::vector<std::u16string> debug;
    // The sink writes into debug by reference, so the old sink must be back before that vector
    // goes. It is installed before the proxy is built, to catch lines from its setters too.
    const os::DebugSink previous =
        os::SetDebugSink([&](std::u16string_view line) { debug.emplace_back(line); });
    // 256 characters is the longest server name the record takes; the 257 tried further down are
    // refused with kProxyServerTooLong.
    const std::u16string server256(256, u's');
    os::ComPtr<CProxyInfo> proxy = Proxy(2, server256, u"hunter2");
    ASSERT_EQ(m_kernel->SetHubProxy(proxy.Get()), S_OK);
    te_proxy_record record{};
    ASSERT_EQ(m_engine.te_ctl_last_record("set_hub_proxy_u", &record, sizeof record), 1556u);
    EXPECT_EQ(record.type, 2u);
    EXPECT_EQ(record.server_length, 256u);
    EXPECT_EQ(record.port, 8080u);
    // Built from the stored length, so the check does not rely on a terminator in the field.
    EXPECT_EQ(std::u16string(record.password, record.password_length), u"hunter2");
    EXPECT_EQ(Fired(6), 1u);

    // Taken after the first send. An equal proxy answers S_OK without reaching the engine, and one
    // that is too long fails before it does.
    const uint32_t sent = Calls("set_hub_proxy_u");
    EXPECT_EQ(m_kernel->SetHubProxy(proxy.Get()), S_OK) << "an equal proxy";
    (void)proxy->SetServer(std::u16string(257, u's').c_str());
    EXPECT_EQ(m_kernel->SetHubProxy(proxy.Get()), kProxyServerTooLong);
    EXPECT_EQ(Calls("set_hub_proxy_u"), sent) << "neither the equal nor the long one is sent";
    // The caller's object now has 257 characters, yet the kernel still shows the 256 it accepted:
    // neither the change nor the refusal reached its copy.
    EXPECT_EQ(m_kernel->Settings().GetHubProxyObject()->Server(), server256)
        << "the kernel keeps its own copy";
    // Null removes the proxy, and the engine is told so with a record of type 0.
    EXPECT_EQ(m_kernel->SetHubProxy(nullptr), S_OK);
    ASSERT_EQ(m_engine.te_ctl_last_record("set_hub_proxy_u", &record, sizeof record), 1556u);
    EXPECT_EQ(record.type, 0u);
    (void)os::SetDebugSink(previous);
    for (const std::u16string& line : debug) EXPECT_EQ(line.find(u"hunter2"), line.npos) << "debug";
}

// The digest covers the whole UTF-16 text, and reaches the user's category
// only once a login confirmed that user.
TEST_F(KernelSettingsTest, DigestCoversEveryPasswordByte) {
    ASSERT_EQ(m_kernel->SetUserInfo(u"alice", u"1001", u"pw"), S_OK);
    // A digest over one byte per character, or over a part of the text, would differ from the one
    // over all four bytes of "pw".
    EXPECT_EQ(m_kernel->Settings().Identity().Digest(), Md5(u"pw"));
}

TEST_F(KernelSettingsTest, AUserSwitchedWithoutALoginLeavesTheCategoryPasswordAlone) {
    // Counts the writes the fake category side has logged. The 16 bytes are the size of an MD5
    // digest, so it is the digest and not the password that is handed on.
    const auto passwordWrites = [&] {
        return std::count(m_categoryLog.begin(), m_categoryLog.end(),
                          "account password of 16 bytes");
    };
    ASSERT_EQ(m_kernel->SetUserInfo(u"alice", u"1001", u"pw"), S_OK);
    EXPECT_EQ(passwordWrites(), 0) << "no login yet";
    ASSERT_EQ(m_kernel->OnLogin(0), S_OK);
    EXPECT_EQ(passwordWrites(), 1);
    EXPECT_NE(LastCall("set_user_name").find("alice"), std::string::npos);
    // The view the category side has of the kernel. It gives out the digest only for a user whose
    // login is confirmed, so its answer differs from the one kept in Settings().Identity().
    ITorvaneCategoryOwner* owner = m_kernel.Get();
    EXPECT_EQ(owner->GetPasswordDigest().size(), 16u);

    ASSERT_EQ(m_kernel->SetUserInfo(u"bob", u"1002", u"other"), S_OK);
    EXPECT_EQ(passwordWrites(), 1) << "bob has not logged in";
    // Bob's digest is withheld until his login, and alice's is no longer given out either, so his
    // categories cannot receive a password that belongs to her.
    EXPECT_TRUE(owner->GetPasswordDigest().empty());
    ASSERT_EQ(m_kernel->OnLogin(0), S_OK);
    EXPECT_EQ(passwordWrites(), 2);

    ASSERT_EQ(m_kernel->SetUserInfo(nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(m_kernel->Settings().Identity().LoginState(), -1) << "an empty identity";
}

TEST_F(KernelSettingsTest, SpeedLimitModeFromAWorkerAppliesAfterPumping) {
    HRESULT fromWorker = S_OK;
    // The interface thread sits in join and pumps nothing, so a setter that waited for it would
    // hang here. It posts the change and answers E_PENDING instead. The join also makes reading
    // fromWorker free of a race.
    std::thread([&] { fromWorker = m_kernel->SetSpeedLimitMode(3); }).join();
    EXPECT_EQ(fromWorker, E_PENDING);
    // The posted change is applied while this thread pumps; the event and the record below follow
    // from that, not from the worker's call.
    EXPECT_TRUE(zk::testing::PumpUntil(
        [&] { return m_kernel->GetSpeedLimitModeArbiter().GetBaseMode() == 3; }));
    EXPECT_EQ(Fired(8), 1u);
    EXPECT_TRUE(Recorded(8));

    // A post the queue refuses: the call is not left behind, and the caller hears it.
    os::SetMessageQueueLimit(0);
    // With the limit at 0 the post fails, so the worker gets E_FAIL and not an E_PENDING for a
    // change that would not come.
    std::thread([&] { fromWorker = m_kernel->SetSpeedLimitMode(4); }).join();
    os::SetMessageQueueLimit(10000);
    EXPECT_EQ(fromWorker, E_FAIL);
    // On the interface thread the mode is set directly: S_OK at once, and the next line reads the
    // new mode without pumping.
    EXPECT_EQ(m_kernel->SetSpeedLimitMode(4), S_OK) << "on the interface thread";
    EXPECT_EQ(m_kernel->GetSpeedLimitModeArbiter().GetBaseMode(), 4u);
}

TEST_F(KernelSettingsTest, TheEnginesStartTakesTheKeptHubProxy) {
    // The fixture's kernel is already running, so it is shut down first. The proxy is then set
    // with no engine to send it to, and has to be kept until the next start.
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    ASSERT_EQ(m_kernel->SetHubProxy(Proxy(3, u"127.0.0.1", u"pw").Get()), S_OK);
    ASSERT_EQ(m_kernel->InitializeInitially(Folder().c_str()), S_OK);
    ASSERT_EQ(m_kernel->InitializeAsync(0, nullptr, 0), S_OK);
    // The start finishes through messages, so the engine's record is read after the pump has seen
    // it complete.
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return m_kernel->IsAsyncInitialized(); }));
    te_proxy_record record{};
    // Looked up under the start function and not under set_hub_proxy_u: the proxy has to be part
    // of the engine's start itself, not a call made after it.
    ASSERT_EQ(m_engine.te_ctl_last_record("init_u", &record, sizeof record), 1556u);
    EXPECT_EQ(record.type, 3u);
    EXPECT_EQ(std::u16string(record.server, record.server_length), u"127.0.0.1");
}
}  // namespace
}  // namespace ZkTorvane::testing
