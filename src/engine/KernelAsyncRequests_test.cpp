/*
 * Runs the engine requests through the host's executor against a scripted engine, with a fake
 * clock in place of real waiting. A test sets the engine's answers by function name, submits a
 * request and then ticks; a tick moves the clock and pumps, which lets the executor poll. The
 * answer lands in a recording kernel and the completion code in a recording callback, and the
 * expectations read both. The callback gathers results over the whole test, so a test that submits
 * again either clears them first or waits for a higher total. Tear-down checks after every test
 * that no engine handle is left.
 */
#include "engine/KernelAsyncRequests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/RequestCallbackTestSupport.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

// Keeps the last answer of each kind for the expectations. The ports, the score and the firewall
// status share words, so a test that checks several of them clears it in between.
class CKernel : public IKernelRequestTarget {
public:
    using Interfaces = os::InterfaceMap<IKernelRequestTarget>;
    void UpdateUploadDataBytes(uint64_t bytes) override { upload = bytes; }
    void UpdateDownloadDataBytes(uint64_t bytes) override { download = bytes; }
    void SetDefaultListenPorts(uint16_t first, uint16_t second) override {
        words = {first, second};
    }
    void SetScoreAndLevel(uint32_t a, uint32_t b, uint32_t c) override { words = {a, b, c}; }
    void StoreProcessProtectFlowInfo(std::vector<CProcessProtectFlowEntry> entries) override {
        flows = std::move(entries);
    }
    void StoreProcessProtectRecords(std::vector<te_protect_record> list) override {
        records = std::move(list);
    }
    void Set3rdSpeedLimitStatus(uint32_t a, uint32_t b, uint32_t c) override {
        // The added 3 tells this call from SetScoreAndLevel: the same answer 11, 22, 33 arrives
        // here as {11, 22, 33, 3}, so a request that called the wrong setter would fail the
        // comparison.
        words = {a, b, c, 3};
    }
    void SetLocalPeerInfo(const CLocalPeerInfo& info) override { peer = info; }
    uint64_t upload = 0;
    uint64_t download = 0;
    std::vector<uint32_t> words;
    std::vector<CProcessProtectFlowEntry> flows;
    std::vector<te_protect_record> records;
    CLocalPeerInfo peer;

protected:
    ~CKernel() = default;
};

// Stands in for the proxy's owner. A failing buildResult is returned before the record is touched;
// cancelled can be switched while a check is running, to be seen by a later poll.
class CVerifier : public IProxyCheckTarget {
public:
    using Interfaces = os::InterfaceMap<IProxyCheckTarget>;
    HRESULT BuildEngineProxy(te_proxy_record* record) override {
        if (FAILED(buildResult)) return buildResult;
        record->type = 2;
        record->port = 8080;
        return S_OK;
    }
    bool IsCheckCancelled() override { return cancelled; }
    HRESULT buildResult = S_OK;
    bool cancelled = false;

protected:
    ~CVerifier() = default;
};

class KernelEngineRequestsTest : public ::testing::Test {
protected:
    // The engine is loaded and reset before the host starts, so that no handle or scripted answer
    // of an earlier test is met by this one's executor.
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        ASSERT_TRUE(m_host.Init());
        m_callback = os::ComObject<testing::CRecordingRequestCallback>::Create();
        m_kernel = os::ComObject<CKernel>::Create();
        m_verifier = os::ComObject<CVerifier>::Create();
    }
    void TearDown() override {
        // Shut down before counting: a request still queued holds its handle until the executor
        // drops it, and would otherwise be counted as a leak. A test may already have shut the
        // executor down, so this can be the second call.
        m_host.executor().Shutdown();
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u) << "a handle leaked";
        EXPECT_EQ(m_control.te_ctl_bad_release_count(), 0u);
    }
    // Gives the request over to the executor, which owns and deletes it; the tests neither delete
    // it nor use the pointer afterwards, not even when the submit is refused.
    HRESULT Submit(CEngineRequest* request) {
        EXPECT_EQ(request->SetCallback(m_callback->Unknown(), nullptr, 3), S_OK);
        return m_host.executor().Submit(request);
    }
    // Ticks until the request completed (at most a few polls).
    void RunToCompletion(size_t completions = 1) {
        // The count is the total since results was last cleared, not the number of new
        // completions. After 20 ticks the loop gives up without failing, so the caller has to
        // check the results itself.
        for (int i = 0; i < 20 && m_callback->results.size() < completions; ++i) Tick();
    }
    void Tick(uint32_t ms = CEngineRequest::kDefaultInterval) {
        // The clock moves first, so that the pump finds the next poll already due.
        m_clock.Advance(ms);
        zk::testing::PumpReady();
    }
    // Fits the requests with the one-argument SetKernel. The two byte-counter requests declare a
    // SetKernel with a flag, which hides that one, so their tests build them by hand.
    template <class Request>
    Request* WithKernel() {
        auto* request = new Request;
        EXPECT_EQ(request->SetKernel(m_kernel.Get()), S_OK);
        return request;
    }

    // Declared before the host: members are destroyed in reverse order, so the clock and the
    // engine control outlive the executor that uses them.
    zk::testing::FakeClock m_clock{1000};
    zk::testing::EngineControl m_control;
    zk::testing::CommandHost m_host;
    os::ComPtr<testing::CRecordingRequestCallback> m_callback;
    os::ComPtr<CKernel> m_kernel;
    os::ComPtr<CVerifier> m_verifier;
};

TEST_F(KernelEngineRequestsTest, EachRequestStoresItsAnswerInTheKernel) {
    const uint64_t three[] = {11, 22, 33};
    m_control.te_ctl_set_answer_values("query_get_upload_data_bytes_result", three, 1);
    // Starts at the second value, so upload expects 11 and download 22, and a mix-up of the two
    // would show.
    m_control.te_ctl_set_answer_values("query_get_download_data_bytes_result", three + 1, 1);
    m_control.te_ctl_set_answer_values("query_default_listen_port_result", three, 2);
    m_control.te_ctl_set_answer_values("query_score_and_level_result", three, 3);
    m_control.te_ctl_set_answer_values("query_get_limit_speed_firewall_info_result", three, 3);

    auto* upload = new CUploadDataBytesRequest;
    // The low byte of 0x1234501 is 0x01, so the engine's call log must show 1 as the first
    // argument.
    ASSERT_EQ(upload->SetKernel(m_kernel.Get(), 0x1234501), S_OK);
    ASSERT_EQ(Submit(upload), S_OK);
    auto* download = new CDownloadDataBytesRequest;
    ASSERT_EQ(download->SetKernel(m_kernel.Get(), 0), S_OK);
    ASSERT_EQ(Submit(download), S_OK);
    RunToCompletion(2);
    EXPECT_EQ(m_kernel->upload, 11u);
    EXPECT_EQ(m_kernel->download, 22u);
    char call[256] = {};
    m_control.te_ctl_last_call("submit_get_upload_data_bytes_opt", call, sizeof(call));
    EXPECT_NE(std::string(call).find("(1,"), std::string::npos)
        << "only the flag's low byte: " << call;

    struct Case {
        const char* what;
        // A factory and not a ready request: each one is made just before its submit, so an
        // assertion that ends the test early leaves no unsubmitted request behind.
        std::function<CEngineRequest*()> make;
        std::vector<uint32_t> words;
    } cases[] = {
        {"listen ports", [&] { return WithKernel<CDefaultListenPortRequest>(); }, {11, 22}},
        {"score", [&] { return WithKernel<CScoreAndLevelRequest>(); }, {11, 22, 33}},
        {"firewall", [&] { return WithKernel<C3rdSpeedLimitStatusRequest>(); }, {11, 22, 33, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_callback->results.clear();
        m_kernel->words.clear();
        ASSERT_EQ(Submit(c.make()), S_OK);
        RunToCompletion();
        EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
        EXPECT_EQ(m_kernel->words, c.words);
    }
}

TEST_F(KernelEngineRequestsTest, ANullKernelIsRefusedByTheSetter) {
    // These can live on the stack because they are never submitted, so the executor never comes to
    // own them.
    CUploadDataBytesRequest upload;
    EXPECT_EQ(upload.SetKernel(nullptr, 0), E_INVALIDARG);
    CProcessProtectRecordRequest records;
    EXPECT_EQ(records.SetKernel(nullptr), E_INVALIDARG);
}

TEST_F(KernelEngineRequestsTest, ARefusedSubmitCallsNobody) {
    // The engine's -5 comes back from Submit as E_FAIL. The caller has its answer there, so the
    // callback must stay silent.
    m_control.te_ctl_push_result("submit_get_score_and_level_opt", -5);
    EXPECT_EQ(Submit(WithKernel<CScoreAndLevelRequest>()), E_FAIL);
    auto* quota = new CSetDcdnQuotaRequest;
    const uint64_t value = 5;
    // The quota itself is given, which leaves the null text as the only reason for the refusal.
    quota->SetQuota(nullptr, &value, 1);
    EXPECT_EQ(Submit(quota), E_FAIL) << "a null text is refused";
    // Gives a wrongly queued request the chance to poll and complete; without it the empty results
    // would prove little.
    Tick();
    EXPECT_TRUE(m_callback->results.empty());
}

TEST_F(KernelEngineRequestsTest, TimesOutAndCancelsWithTheirHandleReleased) {
    // Far more pending polls than the test makes, so only the time-out or the shut-down can end
    // these requests.
    m_control.te_ctl_set_pending_polls("submit_get_default_listen_port_opt", 1000);
    ASSERT_EQ(Submit(WithKernel<CDefaultListenPortRequest>()), S_OK);
    Tick(CEngineRequest::kDefaultTimeout + 200);
    RunToCompletion();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kEngineRequestTimedOut});

    // Cancelled by the executor's shut-down: no call, the handle still released (TearDown).
    m_callback->results.clear();
    ASSERT_EQ(Submit(WithKernel<CDefaultListenPortRequest>()), S_OK);
    Tick();
    m_host.executor().Shutdown();
    EXPECT_TRUE(m_callback->results.empty());
}

TEST_F(KernelEngineRequestsTest, ScoreAnswered1006ResubmitsAndKeepsPolling) {
    const uint64_t three[] = {7, 8, 9};
    m_control.te_ctl_set_answer_values("query_score_and_level_result", three, 3);
    m_control.te_ctl_set_pending_polls("submit_get_score_and_level_opt", 0);
    // The first query takes this answer and later ones fall back to 7, 8, 9. The first tick
    // therefore sees -1006, gives the handle back and submits again: two submits, one live handle
    // and no completion yet.
    m_control.te_ctl_push_result("query_score_and_level_result",
                                 CScoreAndLevelRequest::kEngineResubmit);
    ASSERT_EQ(Submit(WithKernel<CScoreAndLevelRequest>()), S_OK);
    Tick();
    EXPECT_TRUE(m_callback->results.empty()) << "still polling after the resubmit";
    EXPECT_EQ(m_control.te_ctl_call_count("submit_get_score_and_level_opt"), 2u);
    EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 1u) << "the old handle went back";
    RunToCompletion();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_kernel->words, (std::vector<uint32_t>{7, 8, 9}));
}

TEST_F(KernelEngineRequestsTest, ProtectStatusGrowsItsRoomToTheCountTheEngineNeeds) {
    std::vector<te_protect_flow_record> flows(25);
    for (size_t i = 0; i < flows.size(); ++i) {
        // The names run from "a" for entry 0, so entry 3 is "d" with value 3; the rest of each
        // field is zero, which ends the name.
        flows[i].name[0] = u'a' + static_cast<char16_t>(i);
        flows[i].value = static_cast<uint32_t>(i);
    }
    // The last name fills its whole field without a terminating zero.
    std::fill(std::begin(flows[24].name), std::end(flows[24].name), u'z');
    m_control.te_ctl_set_answer_bytes("query_get_protect_process_flow_info_result", flows.data(),
                                      static_cast<uint32_t>(flows.size() * sizeof(flows[0])));
    // With no pending polls, the query count checked below holds only the first try and its retry.
    m_control.te_ctl_set_pending_polls("submit_get_protect_process_flow_info_opt", 0);
    ASSERT_EQ(Submit(WithKernel<CProcessProtectStatusRequest>()), S_OK);
    RunToCompletion();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    ASSERT_EQ(m_kernel->flows.size(), 25u);
    EXPECT_EQ(m_kernel->flows[3].name, u"d");
    EXPECT_EQ(m_kernel->flows[3].value, 3u);
    // The engine's record of 524 bytes is 260 two-byte characters plus a four-byte value, so a
    // full name has no room for a zero and its reading must stop at the field's end.
    EXPECT_EQ(m_kernel->flows[24].name, std::u16string(260, u'z'));
    EXPECT_EQ(m_control.te_ctl_call_count("query_get_protect_process_flow_info_result"), 2u)
        << "one query with room for 10, one with room for 25";

    // Three records fit the first room of 10, so this list needs no retry. The marker sits in the
    // last word of the last record, to show that the list arrives whole.
    std::vector<te_protect_record> records(3);
    records[2].words[6] = 77;
    m_control.te_ctl_set_answer_bytes("query_get_protect_record_list_result", records.data(),
                                      static_cast<uint32_t>(records.size() * sizeof(records[0])));
    ASSERT_EQ(Submit(WithKernel<CProcessProtectRecordRequest>()), S_OK);
    // Waits for a total of 2, as the first request's result is still in the list.
    RunToCompletion(2);
    ASSERT_EQ(m_kernel->records.size(), 3u);
    EXPECT_EQ(m_kernel->records[2].words[6], 77u);
}

TEST_F(KernelEngineRequestsTest, LocalPeerInfoReadsEveryFieldOfTheRecord) {
    te_local_peer_property record{};
    for (uint8_t i = 0; i < 16; ++i) record.peer_id[i] = uint8_t(0xA0 + i);
    const uint8_t address[4] = {10, 1, 2, 3};
    // Copied as bytes, so the address lies in memory as 10, 1, 2, 3 whatever the machine's byte
    // order; the check below compares bytes for the same reason.
    std::memcpy(&record.ipv4, address, sizeof(address));
    record.port1 = 6881;
    record.port2 = 0xFFFF;
    record.flag1 = 0xFF;
    record.flag2 = 1;
    record.value = 0xDEADBEEF;
    m_control.te_ctl_set_answer_bytes("query_get_local_peer_property_result", &record,
                                      sizeof(record));
    ASSERT_EQ(Submit(WithKernel<CLocalPeerInfoRequest>()), S_OK);
    RunToCompletion();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_kernel->peer.peerId[0], 0xA0);
    EXPECT_EQ(m_kernel->peer.peerId[15], 0xAF);
    EXPECT_EQ(std::memcmp(&m_kernel->peer.ipv4, address, sizeof(address)), 0)
        << "kept in network byte order";
    EXPECT_EQ(m_kernel->peer.firstPort, 6881);
    EXPECT_EQ(m_kernel->peer.secondPort, 0xFFFF);
    EXPECT_EQ(m_kernel->peer.firstFlag, 0xFFu) << "a byte widened, not sign-extended";
    EXPECT_EQ(m_kernel->peer.secondFlag, 1u);
    EXPECT_EQ(m_kernel->peer.value, 0xDEADBEEFu);
}

// The submit succeeds in both cases; the engine's refusal is known only from the query, so it
// reaches the caller through the callback.
TEST_F(KernelEngineRequestsTest, DcdnQuotaMapsTheEngineAnswer) {
    struct Case {
        uint64_t answer;
        HRESULT expected;
    } cases[] = {{0, S_OK}, {5, E_FAIL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        m_callback->results.clear();
        m_control.te_ctl_set_answer_values("query_set_dcdn_quota_result", &c.answer, 1);
        auto* quota = new CSetDcdnQuotaRequest;
        const uint64_t value = 1ull << 40;
        quota->SetQuota(u"zone", &value, 2);
        ASSERT_EQ(Submit(quota), S_OK);
        RunToCompletion();
        EXPECT_EQ(m_callback->results, std::vector<HRESULT>{c.expected});
    }
}

TEST_F(KernelEngineRequestsTest, ProxyCheckPollsWhileCheckingAndEndsTheEngineCheck) {
    struct Case {
        uint64_t state;
        HRESULT expected;
    } cases[] = {
        {0, S_OK}, {1, kProxyCheckRefused}, {2, kProxyCheckUnreachable}, {3, E_ABORT}, {9, E_FAIL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        m_callback->results.clear();
        m_control.te_ctl_clear_log();
        const uint64_t checking = 4;
        // Set anew in each round, because the previous case left its final state as the engine's
        // answer.
        m_control.te_ctl_set_answer_values("query_verify_proxy_result", &checking, 1);
        ASSERT_EQ(Submit(new CVerifyProxyRequest(m_verifier.Get())), S_OK);
        Tick();
        Tick();
        EXPECT_TRUE(m_callback->results.empty()) << "state 4 keeps polling";
        EXPECT_EQ(m_control.te_ctl_call_count("cancel_verify_proxy"), 0u);
        m_control.te_ctl_set_answer_values("query_verify_proxy_result", &c.state, 1);
        RunToCompletion();
        EXPECT_EQ(m_callback->results, std::vector<HRESULT>{c.expected});
        // One call for each finished check, whatever its state; the log is cleared per case, so
        // the count does not add up.
        EXPECT_EQ(m_control.te_ctl_call_count("cancel_verify_proxy"), 1u);
    }
}

TEST_F(KernelEngineRequestsTest, ProxyCheckCancelTimeOutAndBuildFailure) {
    // The engine stays at "still checking" throughout, so only the verifier's cancel or the
    // time-out can end a check.
    const uint64_t checking = 4;
    m_control.te_ctl_set_answer_values("query_verify_proxy_result", &checking, 1);
    ASSERT_EQ(Submit(new CVerifyProxyRequest(m_verifier.Get())), S_OK);
    m_verifier->cancelled = true;
    RunToCompletion();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_ABORT});
    EXPECT_EQ(m_control.te_ctl_call_count("cancel_verify_proxy"), 1u);

    // Otherwise the next check would end with E_ABORT before its time-out.
    m_verifier->cancelled = false;
    m_callback->results.clear();
    ASSERT_EQ(Submit(new CVerifyProxyRequest(m_verifier.Get())), S_OK);
    Tick(CEngineRequest::kDefaultTimeout + 200);
    RunToCompletion();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kEngineRequestTimedOut});
    // The log is not cleared here: one call from the cancelled check and one from the timed-out
    // check.
    EXPECT_EQ(m_control.te_ctl_call_count("cancel_verify_proxy"), 2u);

    m_verifier->buildResult = kUrlUserTooLong;
    // The verifier's own error comes out of Submit unchanged, unlike an engine refusal, which
    // becomes E_FAIL.
    EXPECT_EQ(Submit(new CVerifyProxyRequest(m_verifier.Get())), kUrlUserTooLong);
}

}  // namespace
}  // namespace ZkTorvane
