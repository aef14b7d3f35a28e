/*
 * Runs proxy checks against a scripted engine and looks at what the caller hears, what record the
 * engine got and when the verifier goes away. A test sets the engine's answer to
 * query_verify_proxy_result, starts a check with VerifyAsync, then moves the fake clock one poll
 * interval at a time and pumps messages until the recording callback has its results. The fixture
 * shares one executor, one caller's proxy and one callback, and the proxy's destructor flag stands
 * in for the verifier's own lifetime. The last test goes through a whole kernel and shows that its
 * verifiers stop checking once it is uninitialized.
 */
#include "kernel/requests/ProxyVerifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/KernelAsyncRequests.h"
#include "engine/RequestCallbackTestSupport.h"
#include "kernel/requests/KernelProxies.h"
#include "kernel/torvane/WholeKernelTestSupport.h"
#include "platform/text/BstrOut.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

// A caller's own proxy object, which tells when it goes: the verifier holds it
// for as long as the verifier lives.
class CCallerProxy : public IProxyInfo {
public:
    using Interfaces = os::InterfaceMap<IProxyInfo>;
    HRESULT GetProxyType(uint32_t* pType) override { return *pType = type, S_OK; }
    HRESULT GetServer(os::BSTR* pText) override { return os::CopyToBstrOut(server, pText); }
    HRESULT GetPort(uint16_t* pPort) override { return *pPort = port, S_OK; }
    HRESULT GetUser(os::BSTR* pText) override { return os::CopyToBstrOut(user, pText); }
    HRESULT GetPassword(os::BSTR* pText) override { return os::CopyToBstrOut(password, pText); }
    // The fields are public so that a test can change the proxy between checks. The defaults form
    // a proxy that the engine record can hold.
    uint32_t type = kProxyTypeHttp;
    uint16_t port = 8080;
    std::u16string server = u"127.0.0.1";
    std::u16string user = u"joe";
    std::u16string password = u"secret";
    // Optional: where the destructor reports, and null for a proxy whose end nobody watches. What
    // it points to must outlive the proxy.
    bool* gone = nullptr;

protected:
    // Protected, so the object ends through its reference count and the flag marks the release of
    // the last reference, whoever held it.
    ~CCallerProxy() {
        if (gone) *gone = true;
    }
};

// The state that keeps a check polling. The other states used here, 0, 1, 2, 3 and 7, each end it.
constexpr uint64_t kChecking = 4;

class ProxyVerifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT that fails in SetUp skips the test body, so no test runs against an engine
        // that did not load.
        ASSERT_TRUE(m_engine.Load());
        ASSERT_TRUE(m_engine.ResetInitialised());
        // The engine's side of the clock stands still with the kernel's.
        m_engine.te_ctl_set_engine_tick(5000);
        ASSERT_TRUE(m_host.Init());
        m_proxy = os::ComObject<CCallerProxy>::Create();
        m_proxy->gone = &m_proxyGone;
        m_callback = os::ComObject<testing::CRecordingRequestCallback>::Create();
    }
    void TearDown() override {
        // Shutdown comes before the count, so that a handle still alive afterwards is one the
        // executor did not give back.
        m_host.executor().Shutdown();
        EXPECT_EQ(m_engine.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
    }
    // Expects success itself, so a test can use the verifier at once. Each call makes a separate
    // verifier on the current m_proxy, with its own cancel state.
    os::ComPtr<IProxyVerifier> NewVerifier() {
        os::ComPtr<IProxyVerifier> verifier;
        EXPECT_EQ(m_proxies.CreateProxyVerifier(m_proxy.Get(), verifier.Put()), S_OK);
        return verifier;
    }
    // Polls until the callback has heard count ends (at most 40 polls).
    void RunUntil(size_t count) {
        // The bound of 40 ends the loop when no result comes, as in the tests that expect silence.
        // If count results are already there, the clock does not move at all.
        for (int i = 0; i < 40 && m_callback->results.size() < count; ++i) {
            m_clock.Advance(CEngineRequest::kDefaultInterval);
            zk::testing::PumpReady();
        }
    }
    // The proxy record the engine's check was given.
    te_proxy_record SentRecord() {
        te_proxy_record record{};
        // The returned size must equal the whole record, or the fields compared afterwards could
        // be the zeros the local record started with.
        EXPECT_EQ(m_engine.te_ctl_last_record("asyn_verify_proxy_u", &record, sizeof(record)),
                  sizeof(record));
        return record;
    }
    // Lets the test's own references go and tells whether the verifier went
    // with them (it takes the caller's proxy along).
    bool VerifierGoesWith(os::ComPtr<IProxyVerifier>* verifier) {
        *verifier = nullptr;
        // The verifier has its own reference to the proxy, so dropping this one cannot destroy the
        // proxy while the verifier lives.
        m_proxy = nullptr;
        return m_proxyGone;
    }

    zk::testing::FakeClock m_clock{1000};
    zk::testing::EngineControl m_engine;
    zk::testing::CommandHost m_host;
    // Declared after m_host because it takes the address of the host's executor; members are
    // destroyed in reverse, so it also goes before that executor.
    CKernelProxies m_proxies{&m_host.executor()};
    os::ComPtr<CCallerProxy> m_proxy;
    bool m_proxyGone = false;
    os::ComPtr<testing::CRecordingRequestCallback> m_callback;
};

// Each case first holds the check open with state 4, then switches the engine to a final state and
// expects the matching result. State 2, for example, must reach the callback as
// kProxyCheckUnreachable.
TEST_F(ProxyVerifierTest, VerifyAsyncEndsOnEachEngineState) {
    struct Case {
        uint64_t state;
        HRESULT expected;
    } cases[] = {
        {0, S_OK}, {1, kProxyCheckRefused}, {2, kProxyCheckUnreachable}, {3, E_ABORT}, {7, E_FAIL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // VerifierGoesWith drops m_proxy at the end of a case, so the next one needs a new proxy.
        // A new callback makes the results start empty again.
        m_callback = os::ComObject<testing::CRecordingRequestCallback>::Create();
        m_proxyGone = false;
        m_proxy = os::ComObject<CCallerProxy>::Create();
        m_proxy->gone = &m_proxyGone;
        os::ComPtr<IProxyVerifier> verifier = NewVerifier();
        m_engine.te_ctl_set_answer_values("query_verify_proxy_result", &kChecking, 1);
        ASSERT_EQ(verifier->VerifyAsync(m_callback->Unknown(), 77), E_PENDING);
        // All 40 polls run here, because state 4 gives the callback nothing to hear.
        RunUntil(1);
        EXPECT_TRUE(m_callback->results.empty()) << "still checking";
        const te_proxy_record sent = SentRecord();
        EXPECT_EQ(sent.type, kProxyTypeHttp);
        EXPECT_EQ(sent.port, 8080u);
        EXPECT_EQ(std::u16string(sent.server, sent.server_length), u"127.0.0.1");
        EXPECT_EQ(std::u16string(sent.password, sent.password_length), u"secret");

        m_engine.te_ctl_set_answer_values("query_verify_proxy_result", &c.state, 1);
        RunUntil(1);
        ASSERT_EQ(m_callback->results, std::vector<HRESULT>{c.expected});
        // The callback is told which verifier the result belongs to and gets back the cookie given
        // to VerifyAsync, so one callback can serve several checks.
        EXPECT_TRUE(os::IsSameObject(m_callback->sources[0], verifier.Get()));
        EXPECT_EQ(m_callback->cookies[0], 77u);
        EXPECT_TRUE(VerifierGoesWith(&verifier)) << "the finished check still holds it";
    }
}

TEST_F(ProxyVerifierTest, TimeOutAndCancelEndTheCheckAndLetTheVerifierGo) {
    m_engine.te_ctl_set_answer_values("query_verify_proxy_result", &kChecking, 1);
    os::ComPtr<IProxyVerifier> verifier = NewVerifier();
    ASSERT_EQ(verifier->VerifyAsync(m_callback->Unknown(), 1), E_PENDING);
    // Stops one interval short of the time-out. The first step of the next RunUntil adds that
    // interval and brings the total to exactly kDefaultTimeout.
    m_clock.Advance(CEngineRequest::kDefaultTimeout - CEngineRequest::kDefaultInterval);
    zk::testing::PumpReady();
    EXPECT_TRUE(m_callback->results.empty()) << "not timed out yet";
    RunUntil(1);
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kEngineRequestTimedOut});

    // A cancel ends the running check, and every later one at its first poll.
    ASSERT_EQ(verifier->VerifyAsync(m_callback->Unknown(), 2), E_PENDING);
    RunUntil(1);
    EXPECT_EQ(verifier->Cancel(), S_OK);
    RunUntil(2);
    // Still accepted with E_PENDING, although the verifier is cancelled: the cancel is seen at a
    // poll, not when the check is submitted.
    ASSERT_EQ(verifier->VerifyAsync(m_callback->Unknown(), 3), E_PENDING);
    RunUntil(3);
    EXPECT_EQ(m_callback->results,
              (std::vector<HRESULT>{kEngineRequestTimedOut, E_ABORT, E_ABORT}));
    // One call for each of the three checks, the timed-out one included, so the engine side is
    // ended whatever the reason.
    EXPECT_EQ(m_engine.te_ctl_call_count("cancel_verify_proxy"), 3u);
    EXPECT_TRUE(VerifierGoesWith(&verifier));
}

TEST_F(ProxyVerifierTest, ACheckWithoutACallbackRunsAndHearsNothing) {
    const uint64_t verified = 0;
    m_engine.te_ctl_set_answer_values("query_verify_proxy_result", &verified, 1);
    os::ComPtr<IProxyVerifier> verifier = NewVerifier();
    auto noInterface = os::ComObject<CCallerProxy>::Create();  // not a check callback
    // Both kinds of unusable callback: none at all, and an object that implements only IProxyInfo.
    // Neither makes VerifyAsync fail.
    os::IUnknown* const callbacks[] = {nullptr, noInterface.Get()};
    for (os::IUnknown* callback : callbacks) {
        ASSERT_EQ(verifier->VerifyAsync(callback, 5), E_PENDING);
        // There is no callback to wait for, so the test steps a fixed three intervals instead of
        // using RunUntil.
        for (int i = 0; i < 3; ++i) {
            m_clock.Advance(CEngineRequest::kDefaultInterval);
            zk::testing::PumpReady();
        }
    }
    EXPECT_EQ(m_engine.te_ctl_call_count("cancel_verify_proxy"), 2u) << "both checks ended";
    EXPECT_TRUE(VerifierGoesWith(&verifier));
}

TEST_F(ProxyVerifierTest, AProxyTheEngineRecordCannotHoldIsRefusedWithoutAnEngineCall) {
    // The two sides of the limit: 256 characters still fit a text of the record, 257 do not.
    const std::u16string fits(256, u'a');
    const std::u16string tooLong(257, u'a');
    struct Case {
        const char* name;
        uint32_t type;
        std::u16string server, user, password;
        HRESULT expected;
    } cases[] = {
        {"256 characters each", kProxyTypeSocks, fits, fits, fits, E_PENDING},
        {"server", kProxyTypeHttp, tooLong, u"", u"", kProxyServerTooLong},
        {"user", kProxyTypeHttp, u"s", tooLong, u"", kUrlUserTooLong},
        {"password", kProxyTypeHttp, u"s", u"u", tooLong, kUrlPasswordTooLong},
        {"type 4", 4, u"s", u"u", u"p", kProxyTypeInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the calls logged by the case before, so that the count below belongs to this case
        // alone.
        m_engine.te_ctl_clear_log();
        m_proxy->type = c.type;
        m_proxy->server = c.server;
        m_proxy->user = c.user;
        m_proxy->password = c.password;
        os::ComPtr<IProxyVerifier> verifier = NewVerifier();
        EXPECT_EQ(verifier->VerifyAsync(m_callback->Unknown(), 0), c.expected);
        const bool sent = c.expected == E_PENDING;
        // Looked at straight after VerifyAsync, before any pumping: the record is built and
        // checked during that call, and a refusal comes back as its return value.
        EXPECT_EQ(m_engine.te_ctl_call_count("asyn_verify_proxy_u"), sent ? 1u : 0u);
        if (sent) {
            const te_proxy_record record = SentRecord();
            EXPECT_EQ(record.server_length, 256u);
            EXPECT_EQ(record.password_length, 256u);
            EXPECT_EQ(std::u16string(record.password, 256), fits);
            // Ends the one accepted check, so it is not still running during the later cases. Its
            // E_ABORT is the single result expected at the end.
            ASSERT_EQ(verifier->Cancel(), S_OK);
            RunUntil(1);
        }
    }
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_ABORT}) << "refusals call nobody";
}

TEST_F(ProxyVerifierTest, FactoriesRefuseBadOutPointers) {
    os::ComPtr<IProxyVerifier> verifier = NewVerifier();
    IProxyVerifier* taken = verifier.Get();
    EXPECT_EQ(m_proxies.CreateProxyVerifier(nullptr, verifier.Put()), E_INVALIDARG);
    EXPECT_EQ(m_proxies.CreateProxyVerifier(m_proxy.Get(), nullptr), E_INVALIDARG);
    // An out pointer that already holds something is refused, since overwriting it would lose the
    // reference it stands for.
    EXPECT_EQ(m_proxies.CreateProxyVerifier(m_proxy.Get(), &taken), E_INVALIDARG);

    os::ComPtr<IProxyInfo> proxy;
    ASSERT_EQ(m_proxies.CreateProxyInfoSetting(proxy.Put()), S_OK);
    IProxyInfo* held = proxy.Get();
    EXPECT_EQ(m_proxies.CreateProxyInfoSetting(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_proxies.CreateProxyInfoSetting(&held), E_INVALIDARG);
    // Both start at 9, so that reading 0 shows the getters wrote them. The sum of the two unsigned
    // values is 0 only if each is.
    uint32_t type = 9;
    uint16_t port = 9;
    EXPECT_EQ(proxy->GetProxyType(&type), S_OK);
    EXPECT_EQ(proxy->GetPort(&port), S_OK);
    EXPECT_EQ(type + port, 0u);
    os::ComPtr<IProxyInfoSetting> setting;
    EXPECT_EQ(proxy.As(&setting), S_OK) << "a writable proxy";

    os::ComPtr<CProxyInfo> kept;
    ASSERT_EQ(CProxyInfo::CreateFromProxyRecord(nullptr, kept.Put()), S_OK);
    EXPECT_EQ(m_proxies.GetHubProxy(kept.Get(), nullptr), E_INVALIDARG);
    os::ComPtr<IProxyInfo> hub;
    // With no proxy kept the call fails and leaves the out pointer null.
    EXPECT_EQ(m_proxies.GetHubProxy(nullptr, hub.Put()), E_FAIL);
    EXPECT_FALSE(hub);
    EXPECT_EQ(m_proxies.GetHubProxy(kept.Get(), hub.Put()), S_OK);
    // The kept object itself is handed out, not a copy.
    EXPECT_TRUE(os::IsSameObject(hub.Get(), static_cast<IProxyInfoSetting*>(kept.Get())));
}

TEST_F(ProxyVerifierTest, AVerifierThatOutlivesItsKernelRefusesToCheck) {
    os::ComPtr<IProxyVerifier> verifier;
    {
        // Ends with the inner scope while the verifier lives on, which leaves the verifier with an
        // expired weak pointer.
        CKernelProxies gone(&m_host.executor());
        ASSERT_EQ(gone.CreateProxyVerifier(m_proxy.Get(), verifier.Put()), S_OK);
    }
    EXPECT_EQ(verifier->VerifyAsync(m_callback->Unknown(), 0), E_UNEXPECTED);
    EXPECT_EQ(m_engine.te_ctl_call_count("asyn_verify_proxy_u"), 0u);
}

// The same verifier reached through a real kernel, whose own fixture supplies the engine and the
// kernel.
class ProxyVerifierKernelTest : public testing::WholeKernelTest {};

TEST_F(ProxyVerifierKernelTest, TheKernelHandsOutVerifiersThatStopWithIt) {
    const uint64_t verified = 0;
    m_engine.te_ctl_set_answer_values("query_verify_proxy_result", &verified, 1);
    os::ComPtr<IProxyInfo> proxy;
    ASSERT_EQ(m_kernel->CreateProxyInfoSetting(proxy.Put()), S_OK);
    os::ComPtr<IProxyVerifier> verifier;
    ASSERT_EQ(m_kernel->CreateProxyVerifier(proxy.Get(), verifier.Put()), S_OK);
    auto callback = os::ComObject<testing::CRecordingRequestCallback>::Create();
    ASSERT_EQ(verifier->VerifyAsync(callback->Unknown(), 4), E_PENDING);
    ASSERT_TRUE(zk::testing::PumpUntil([&] { return !callback->results.empty(); }));
    EXPECT_EQ(callback->results, std::vector<HRESULT>{S_OK});

    os::ComPtr<IProxyInfo> hub;
    EXPECT_EQ(m_kernel->GetHubProxy(hub.Put()), E_FAIL) << "none set";
    ASSERT_EQ(m_kernel->SetHubProxy(proxy.Get()), S_OK);
    EXPECT_EQ(m_kernel->GetHubProxy(hub.Put()), S_OK) << "the settings' hub proxy";
    EXPECT_TRUE(hub);

    // Uninitialize alone must stop the verifier, while the kernel object still exists; the second
    // attempt below covers the time after the test has dropped its references.
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK);
    EXPECT_EQ(verifier->VerifyAsync(callback->Unknown(), 5), E_UNEXPECTED);
    m_taskMgr = nullptr;
    m_kernel = nullptr;
    EXPECT_EQ(verifier->VerifyAsync(callback->Unknown(), 6), E_UNEXPECTED);
    zk::testing::PumpReady();
    // Still the one result of the first check: the two refused calls report through their return
    // value and never reach the callback or the engine.
    EXPECT_EQ(callback->results.size(), 1u);
    EXPECT_EQ(m_engine.te_ctl_call_count("asyn_verify_proxy_u"), 1u);
}

}  // namespace
}  // namespace ZkTorvane
