// The kernel's asynchronous engine requests through the kernel object over our
// engine, on the fake clock: each request's one completion, its refusals, the
// results the getters read, the byte counters across an engine restart, and
// the DCDN quota and tasks a restarted engine gets again.
#include "kernel/requests/KernelRequests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/KernelAsyncRequests.h"
#include "engine/RequestCallbackTestSupport.h"
#include "kernel/torvane/WholeKernelTestSupport.h"
#include "platform/text/Bstr.h"
#include "testing/FakeClock.h"

namespace ZkTorvane::testing {
namespace {

// One kind of request: its engine submit and query, and the kernel's method.
struct RequestKind {
    // Label for SCOPED_TRACE, so that a failure inside a loop over the kinds names the request it
    // belongs to.
    const char* what;
    // Key for scripting the submit: a pushed result makes it refuse, a pending poll count keeps
    // its request waiting, and te_ctl_last_handle finds its handle.
    const char* submit;
    // Key for scripting the answer; the submit and the query are separate engine calls, so a
    // request can be accepted and still end in E_FAIL.
    const char* query;
    // Takes just the callback and the cookie; arguments that differ between the methods are fixed
    // inside each lambda, which lets the loops treat the kinds alike.
    std::function<HRESULT(CTorvane*, os::IUnknown*, uint32_t)> call;
};

// The loops over this table check completion, refusal and handle release for each kind in it. A
// new request method needs an entry here to get those checks; what it stores needs a getter test
// of its own.
const std::vector<RequestKind>& RequestKinds() {
    static const std::vector<RequestKind> kinds = {
        {"default listen ports", "submit_get_default_listen_port_opt",
         "query_default_listen_port_result",
         [](CTorvane* k, os::IUnknown* cb, uint32_t c) {
             return k->RequestDefaultListenPortAsync(cb, c);
         }},
        {"common p2p credit", "submit_get_score_and_level_opt", "query_score_and_level_result",
         [](CTorvane* k, os::IUnknown* cb, uint32_t c) {
             // The engine's functions for this request speak of score and level; the result comes
             // back through GetCommonP2pChannelCredit.
             return k->RequestCommonP2pChannelCreditAsync(cb, c);
         }},
        {"upload bytes", "submit_get_upload_data_bytes_opt", "query_get_upload_data_bytes_result",
         [](CTorvane* k, os::IUnknown* cb, uint32_t c) {
             return k->RequestUploadDataBytesAsync(1, cb, c);
         }},
        {"download bytes", "submit_get_download_data_bytes_opt",
         "query_get_download_data_bytes_result",
         [](CTorvane* k, os::IUnknown* cb, uint32_t c) {
             return k->RequestDownloadDataBytesAsync(1, cb, c);
         }},
        {"dcdn quota", "submit_set_dcdn_quota_opt", "query_set_dcdn_quota_result",
         [](CTorvane* k, os::IUnknown* cb, uint32_t c) {
             // The text must not be null, or the method would answer E_INVALIDARG before any
             // request exists. 1ull << 33 does not fit in 32 bits, so a narrowed quota would turn
             // into 0.
             return k->SetDcdnQuotaAsync(u"zone", 1ull << 33, 2, cb, c);
         }},
        {"protect status", "submit_get_protect_process_flow_info_opt",
         "query_get_protect_process_flow_info_result",
         [](CTorvane* k, os::IUnknown* cb, uint32_t c) {
             return k->RequestProcessProtectStatusAsync(cb, c);
         }},
        {"protect records", "submit_get_protect_record_list_opt",
         "query_get_protect_record_list_result",
         [](CTorvane* k, os::IUnknown* cb, uint32_t c) {
             return k->RequestProcessProtectRecordAsync(cb, c);
         }},
        {"firewall status", "submit_get_limit_speed_firewall_info_opt",
         "query_get_limit_speed_firewall_info_result",
         [](CTorvane* k, os::IUnknown* cb, uint32_t c) {
             return k->Request3rdSpeedLimitStatusAsync(cb, c);
         }},
        {"local peer", "submit_get_local_peer_property_opt", "query_get_local_peer_property_result",
         [](CTorvane* k, os::IUnknown* cb, uint32_t c) {
             return k->RequestLocalPeerInfoAsync(cb, c);
         }},
    };
    return kinds;
}

// Runs the real kernel object against the scripted engine. A test scripts an answer, calls the
// kernel, then moves the fake clock with RunToIdle or Run, and reads the outcome from the recorder
// or the getters. TearDown checks for every test that no handle stays open.
class KernelRequestsTest : public WholeKernelTest {
protected:
    void SetUp() override {
        WholeKernelTest::SetUp();
        // A fatal failure in the base's SetUp returns from that function alone, so without this
        // check the lines below would go on with a kernel that may not exist.
        if (HasFatalFailure()) return;
        // The engine's side of the clock stands still with the kernel's.
        m_engine.te_ctl_set_engine_tick(m_clock.Now());
        m_callback = os::ComObject<CRecordingRequestCallback>::Create();
        m_events = os::ComObject<CEventLog>::Create();
        // CrashAndRecover waits for this log's "Restarted" entry, so the log has to be attached
        // before a test crashes the engine.
        ASSERT_EQ(m_kernel->AttachEvent(static_cast<ICrashEvents*>(m_events.Get())), S_OK);
    }
    void TearDown() override {
        // Before the engine's reset, which forgets its handles.
        EXPECT_EQ(m_engine.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u) << "a handle leaked";
        WholeKernelTest::TearDown();
    }
    // Reads m_callback at the time of the call. A test that puts in a new recorder has to do so
    // before it calls this, or the request reports to the old one.
    os::IUnknown* Callback() { return m_callback->Unknown(); }
    // Polls on the fake clock until pred holds (at most a few dozen polls).
    bool RunUntil(const std::function<bool()>& pred) {
        // The condition is tested before the clock moves, so one that already holds costs no time.
        // The limit of 40 turns a request that never ends into a failed expectation instead of a
        // hang.
        for (int i = 0; i < 40 && !pred(); ++i) {
            // Each step is one polling interval, and the pump then runs what has become ready
            // before the condition is looked at again.
            m_clock.Advance(CEngineRequest::kDefaultInterval);
            zk::testing::PumpReady();
        }
        // Asked once more because the loop can stop after its 40th step, and that very step may
        // have made the condition true.
        return pred();
    }
    bool RunToIdle() {
        // IsBusy answers S_FALSE, a success code, for an idle kernel; SUCCEEDED could not tell the
        // two states apart.
        return RunUntil([&] { return m_kernel->IsBusy() == S_FALSE; });
    }
    // A request without a callback, run to its end.
    void Run(const std::function<HRESULT()>& request) {
        // An ASSERT here leaves Run only. The calling test continues with its next line, so later
        // failures in the same test may just follow from this one.
        ASSERT_EQ(request(), S_OK);
        ASSERT_TRUE(RunToIdle());
    }
    void SetAnswer(const char* query, std::vector<uint64_t> values) {
        // The length is a number of 64-bit values here, while te_ctl_set_answer_bytes below takes
        // a number of bytes.
        m_engine.te_ctl_set_answer_values(query, values.data(), uint32_t(values.size()));
    }
    template <class Record>
    void SetAnswerRecords(const char* query, const std::vector<Record>& records) {
        // An empty vector gives a length of 0, which scripts a report without records.
        m_engine.te_ctl_set_answer_bytes(query, records.data(),
                                         uint32_t(records.size() * sizeof(Record)));
    }
    // An engine crash on the interface thread and its recovery, 300 s after the
    // last one, so that every crash is restarted.
    void CrashAndRecover() {
        m_clock.Advance(300000);
        // Must come before the crash: a "Restarted" left from an earlier recovery would satisfy
        // the wait below at once, before the new engine is up.
        m_events->log.clear();
        // Crash and recovery are two separate steps: the flag holds recovery back until
        // te_ctl_recover asks for it.
        ASSERT_EQ(m_engine.te_ctl_crash_ex(0, TE_CTL_CRASH_SYNC | TE_CTL_CRASH_NO_RECOVERY), 1);
        ASSERT_EQ(m_engine.te_ctl_recover(TE_CTL_CRASH_SYNC), 1);
        ASSERT_TRUE(zk::testing::PumpUntil([&] {
            // Both conditions are needed: the event has to be the latest one logged, and the
            // kernel itself has to report its engine as up.
            return !m_events->log.empty() && m_events->log.back() == "Restarted" &&
                   m_kernel->IsEngineUp();
        }));
    }
    std::string LastCall(const char* function) {
        char buffer[1024] = {};
        return m_engine.te_ctl_last_call(function, buffer, sizeof buffer) ? buffer : "<none>";
    }
    // te_ctl_clear_log starts these counts again; without it they include the calls made before a
    // restart.
    uint32_t Calls(const char* function) { return m_engine.te_ctl_call_count(function); }

    // A member, so the clock exists before SetUp runs and outlives TearDown.
    zk::testing::FakeClock m_clock{1000};
    os::ComPtr<CRecordingRequestCallback> m_callback;
    os::ComPtr<CEventLog> m_events;
};

// Each request ends once: with S_OK on an answer, E_FAIL on the engine's refusal
// of its query and kEngineRequestTimedOut after 30 s, calling back the kernel's
// ITorvane2 and the cookie; its handle goes back every time (TearDown).
TEST_F(KernelRequestsTest, EachRequestCallsBackOnceOnAnAnswerARefusalAndATimeOut) {
    // Kept as this exact interface pointer, because the test compares addresses as well as object
    // identity.
    os::ComPtr<ITorvane2> source;
    ASSERT_EQ(m_kernel.As(&source), S_OK);
    struct Ending {
        const char* what;
        // Runs after the kernel accepted the request and before the clock moves. The empty script
        // of the answered case leaves the engine's own answer, which for the quota must be 0 to
        // give S_OK.
        std::function<void(const RequestKind&)> script;
        HRESULT result;
    } endings[] = {
        {"answered", [](const RequestKind&) {}, S_OK},
        {"refused", [&](const RequestKind& kind) { m_engine.te_ctl_push_result(kind.query, -1); },
         E_FAIL},
        {"timed out",
         [&](const RequestKind& kind) {
             // The query stays pending far longer than RunUntil's 40 polls, and the clock jumps by
             // the whole timeout in one step, so the request ends by time and not by an answer.
             m_engine.te_ctl_set_pending_polls(kind.submit, 1000);
             m_clock.Advance(CEngineRequest::kDefaultTimeout);
         },
         kEngineRequestTimedOut},
    };
    for (const RequestKind& kind : RequestKinds()) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(std::string(kind.what) + ", " + ending.what);
            // A new recorder for each of the 27 runs (nine kinds, three endings), so the results
            // compared below belong to this run alone.
            m_callback = os::ComObject<CRecordingRequestCallback>::Create();
            ASSERT_EQ(kind.call(m_kernel.Get(), Callback(), 7), S_OK);
            ending.script(kind);
            EXPECT_TRUE(RunToIdle());
            // Comparing the whole vector checks the count too: no call and a second call both
            // fail, not just a wrong result.
            EXPECT_EQ(m_callback->results, std::vector<HRESULT>{ending.result});
            // ASSERT, since the next lines index sources[0] and an empty vector would make that
            // undefined.
            ASSERT_EQ(m_callback->sources.size(), 1u);
            EXPECT_TRUE(os::IsSameObject(m_callback->sources[0], source.Get()));
            // Object identity alone would hold for any interface of the kernel. A callback that
            // casts the source straight to ITorvane2 needs this very pointer.
            EXPECT_EQ(m_callback->sources[0], static_cast<os::IUnknown*>(source.Get()))
                << "the source is the kernel's ITorvane2";
            EXPECT_EQ(m_callback->cookies, std::vector<uint32_t>{7});
            // Undoes the 1000 of the timed-out case, so that no later request of this kind is left
            // pending by it.
            m_engine.te_ctl_set_pending_polls(kind.submit, 1);
        }
    }
}

// A request the executor or the engine does not take never calls back, so its
// caller hears of it at once: the engine's refused submit, and every request
// after Uninitialize, which also ends a request under way without a call.
TEST_F(KernelRequestsTest, ARefusedRequestAnswersItsRefusalAndCallsNobody) {
    for (const RequestKind& kind : RequestKinds()) {
        SCOPED_TRACE(kind.what);
        // Scripted before the call, whose own return value shows the refusal: the engine's submit
        // therefore happens inside the method. The engine's -5 is not passed on; the caller sees
        // E_FAIL.
        m_engine.te_ctl_push_result(kind.submit, -5);
        EXPECT_EQ(kind.call(m_kernel.Get(), Callback(), 1), E_FAIL);
    }
    // The event log is a valid object that lacks the request callback's interface, which gives an
    // error different from an engine refusal.
    EXPECT_EQ(m_kernel->RequestLocalPeerInfoAsync(static_cast<ICrashEvents*>(m_events.Get()), 1),
              E_NOINTERFACE)
        << "a callback without the request's interface";

    m_engine.te_ctl_set_pending_polls("submit_get_default_listen_port_opt", 1000);
    ASSERT_EQ(m_kernel->RequestDefaultListenPortAsync(Callback(), 2), S_OK);
    // Waits for a first query, so that Uninitialize meets a request already being polled and not
    // one that is merely queued.
    EXPECT_TRUE(RunUntil([&] { return Calls("query_default_listen_port_result") > 0; }));
    ASSERT_EQ(m_kernel->Uninitialize(), S_OK) << "returns with a request waiting";
    for (const RequestKind& kind : RequestKinds()) {
        SCOPED_TRACE(std::string(kind.what) + " after Uninitialize");
        EXPECT_EQ(kind.call(m_kernel.Get(), Callback(), 3), E_FAIL);
    }
    // Expected to fail, and so runs all 40 polls. The same recorder served the refused submits,
    // the request cut off by Uninitialize and the calls after it, so one empty result list covers
    // them all.
    EXPECT_FALSE(RunUntil([&] { return !m_callback->results.empty(); }));
    // Releases the test's reference to the uninitialized kernel before TearDown counts the open
    // handles.
    m_kernel = nullptr;
}

// What each request stored, as its getter reads it, also without a callback;
// the last result wins.
TEST_F(KernelRequestsTest, TheGettersReadTheStoredResults) {
    // The 7s are markers: they must survive an S_FALSE answer, which writes nothing.
    uint16_t ports[2] = {7, 7};
    EXPECT_EQ(m_kernel->GetDefaultListenPort(&ports[0], &ports[1]), S_FALSE) << "none yet";
    SetAnswer("query_default_listen_port_result", {0, 1234});
    Run([&] { return m_kernel->RequestDefaultListenPortAsync(nullptr, 0); });
    EXPECT_EQ(m_kernel->GetDefaultListenPort(&ports[0], &ports[1]), S_FALSE) << "one port is 0";
    EXPECT_EQ(ports[0], 7);
    // 0x10050 keeps its low 16 bits: 0x0050, which is port 80. The second port fits and stays
    // 1234.
    SetAnswer("query_default_listen_port_result", {0x10050, 1234});
    Run([&] { return m_kernel->RequestDefaultListenPortAsync(nullptr, 0); });
    EXPECT_EQ(m_kernel->GetDefaultListenPort(&ports[0], &ports[1]), S_OK);
    EXPECT_EQ(ports[0], 0x50) << "truncated to 16 bits";
    EXPECT_EQ(ports[1], 1234);

    uint32_t words[3] = {};
    // Three different numbers reveal swapped fields, and the 4, 5, 6 used below reveal two
    // requests sharing one store.
    SetAnswer("query_score_and_level_result", {7, 8, 9});
    Run([&] { return m_kernel->RequestCommonP2pChannelCreditAsync(nullptr, 0); });
    EXPECT_EQ(m_kernel->GetCommonP2pChannelCredit(&words[0], &words[1], &words[2]), S_OK);
    EXPECT_EQ(std::vector<uint32_t>(words, words + 3), (std::vector<uint32_t>{7, 8, 9}));
    SetAnswer("query_get_limit_speed_firewall_info_result", {4, 5, 6});
    Run([&] { return m_kernel->Request3rdSpeedLimitStatusAsync(nullptr, 0); });
    EXPECT_EQ(m_kernel->Get3rdSpeedLimitStatus(&words[0], &words[1], &words[2]), S_OK);
    EXPECT_EQ(std::vector<uint32_t>(words, words + 3), (std::vector<uint32_t>{4, 5, 6}));

    std::vector<te_protect_flow_record> flows(3);
    for (uint32_t i = 0; i < 3; ++i) {
        const std::u16string name = std::u16string(1, u'a' + char16_t(i)) + u".exe";
        // Copies the five characters without a terminator; the zeros that vector's
        // value-initialization left in the record end the name.
        std::copy(name.begin(), name.end(), flows[i].name);
        // One more than the index, so reading entry 1 must give 2, and an index returned as the
        // value would be noticed.
        flows[i].value = i + 1;
    }
    SetAnswerRecords("query_get_protect_process_flow_info_result", flows);
    Run([&] { return m_kernel->RequestProcessProtectStatusAsync(nullptr, 0); });
    uint32_t count = 0;
    // The result is the count, so a caller must not compare it with S_OK: 3 is a success code, and
    // a count of 1 looks like S_FALSE.
    EXPECT_EQ(m_kernel->GetProtectedProcessCount(&count), 3) << "the count is the result";
    EXPECT_EQ(count, 3u);
    // Has to start as null, since the getter refuses a string out that already points to
    // something.
    os::BSTR name = nullptr;
    uint32_t value = 0;
    ASSERT_EQ(m_kernel->GetProtectedProcessStatus(1, &name, &value), S_OK);
    EXPECT_EQ(os::BstrToString(name), u"b.exe");
    EXPECT_EQ(value, 2u);
    os::SysFreeString(name);
    // Without this the next call would be refused for its out pointer with E_INVALIDARG, and the
    // index check would not be reached.
    name = nullptr;
    // Index 3 equals the count and is the first one out of range.
    EXPECT_EQ(m_kernel->GetProtectedProcessStatus(3, &name, &value), kIndexOutOfRange);
    SetAnswerRecords("query_get_protect_process_flow_info_result",
                     std::vector<te_protect_flow_record>{});
    Run([&] { return m_kernel->RequestProcessProtectStatusAsync(nullptr, 0); });
    EXPECT_EQ(m_kernel->GetProtectedProcessCount(&count), S_OK) << "a report of none empties it";
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(m_kernel->GetProtectedProcessStatus(0, &name, &value), kIndexOutOfRange);
    // The failed call left the out untouched, so there is nothing to free.
    EXPECT_EQ(name, nullptr);

    // u64 at 0, u64 at 8, u32 at 16, u64 at 20, each low word first.
    std::vector<te_protect_record> records(2);
    const uint32_t second[7] = {1, 2, 3, 4, 5, 6, 7};
    // Only the second record is filled, so a getter that ignored its index would return the first
    // record's zeros.
    std::copy(second, second + 7, records[1].words);
    SetAnswerRecords("query_get_protect_record_list_result", records);
    Run([&] { return m_kernel->RequestProcessProtectRecordAsync(nullptr, 0); });
    EXPECT_EQ(m_kernel->GetProtectProcessRecordCount(&count), 2);
    uint64_t first64 = 0;
    uint64_t second64 = 0;
    uint32_t third = 0;
    uint64_t fourth64 = 0;
    ASSERT_EQ(m_kernel->GetProtectProcessRecord(1, &first64, &second64, &third, &fourth64), S_OK);
    // Words 0 and 1 hold 1 and 2. With the low word first they make 2 in the upper half and 1 in
    // the lower.
    EXPECT_EQ(first64, 0x0000000200000001u);
    EXPECT_EQ(second64, 0x0000000400000003u);
    EXPECT_EQ(third, 5u);
    // Words 5 and 6, at byte 20. A struct with naturally aligned fields would place this u64 at
    // 24, so the record cannot simply be read through one.
    EXPECT_EQ(fourth64, 0x0000000700000006u);
    EXPECT_EQ(m_kernel->GetProtectProcessRecord(2, &first64, &second64, &third, &fourth64),
              kIndexOutOfRange);

    uint8_t peerId[16] = {};
    os::BSTR address = nullptr;
    uint16_t peerPorts[2] = {};
    uint32_t peerValue = 0;
    uint32_t flags[2] = {};
    const auto getPeer = [&] {
        return m_kernel->GetLocalPeerInfo(peerId, &address, &peerPorts[0], &peerPorts[1],
                                          &peerValue, &flags[0], &flags[1]);
    };
    // The stored address starts as all ones, which is how the getter knows that nothing was
    // received.
    EXPECT_EQ(getPeer(), E_FAIL) << "no result yet";
    te_local_peer_property peer{};
    std::memset(peer.peer_id, 0x5A, sizeof peer.peer_id);
    const uint8_t bytes[4] = {10, 1, 2, 3};
    std::memcpy(&peer.ipv4, bytes, sizeof bytes);
    peer.port1 = 6881;
    peer.port2 = 6882;
    // A flag is handed out as the number it was, 0xFF, neither reduced to 1 nor sign-extended.
    peer.flag1 = 0xFF;
    peer.flag2 = 1;
    peer.value = 42;
    m_engine.te_ctl_set_answer_bytes("query_get_local_peer_property_result", &peer, sizeof peer);
    Run([&] { return m_kernel->RequestLocalPeerInfoAsync(nullptr, 0); });
    ASSERT_EQ(getPeer(), S_OK);
    EXPECT_EQ(os::BstrToString(address), u"10.1.2.3");
    os::SysFreeString(address);
    // The last of the 16 bytes shows that the whole id was copied.
    EXPECT_EQ(peerId[15], 0x5A);
    EXPECT_EQ(peerPorts[0], 6881);
    EXPECT_EQ(peerPorts[1], 6882);
    EXPECT_EQ(peerValue, 42u);
    EXPECT_EQ(flags[0], 0xFFu);
    EXPECT_EQ(flags[1], 1u);
}

// Each case spoils one argument and leaves the others valid, so the error can only come from that
// one. The credit getter differs from the others in answering E_POINTER.
TEST_F(KernelRequestsTest, TheGettersRefuseMissingOuts) {
    uint16_t port = 0;
    uint32_t word = 0;
    uint64_t wide = 0;
    uint8_t peerId[16] = {};
    // A string the caller still owns; a getter that wrote over it would leak it.
    os::BSTR taken = os::SysAllocString(u"caller's");
    struct Case {
        const char* what;
        std::function<HRESULT()> get;
        HRESULT expected;
    } cases[] = {
        {"listen port", [&] { return m_kernel->GetDefaultListenPort(&port, nullptr); },
         E_INVALIDARG},
        {"credit", [&] { return m_kernel->GetCommonP2pChannelCredit(&word, nullptr, &word); },
         E_POINTER},
        {"upload", [&] { return m_kernel->GetUploadDataBytes(nullptr); }, E_INVALIDARG},
        {"download", [&] { return m_kernel->GetDownloadDataBytes(nullptr); }, E_INVALIDARG},
        {"flow count", [&] { return m_kernel->GetProtectedProcessCount(nullptr); }, E_INVALIDARG},
        {"flow name in use", [&] { return m_kernel->GetProtectedProcessStatus(0, &taken, &word); },
         E_INVALIDARG},
        {"record count", [&] { return m_kernel->GetProtectProcessRecordCount(nullptr); },
         E_INVALIDARG},
        {"record",
         [&] { return m_kernel->GetProtectProcessRecord(0, &wide, &wide, nullptr, &wide); },
         E_INVALIDARG},
        {"firewall", [&] { return m_kernel->Get3rdSpeedLimitStatus(nullptr, &word, &word); },
         E_INVALIDARG},
        {"peer address in use",
         [&] {
             return m_kernel->GetLocalPeerInfo(peerId, &taken, &port, &port, &word, &word, &word);
         },
         E_INVALIDARG},
        {"peer id",
         [&] {
             // A null address of its own, so that the missing peer id is the only thing wrong in
             // this case.
             os::BSTR address = nullptr;
             return m_kernel->GetLocalPeerInfo(nullptr, &address, &port, &port, &word, &word,
                                               &word);
         },
         E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing has been requested yet, so this also fixes the order of the checks: arguments
        // come before an index out of range (index 0 of an empty list) and before the E_FAIL of a
        // peer not yet received.
        EXPECT_EQ(c.get(), c.expected);
    }
    // The refusals neither freed nor replaced the string, so the test still has to free it.
    EXPECT_EQ(os::BstrToString(taken), u"caller's");
    os::SysFreeString(taken);
}

// The first reading of a counter is its baseline, a lower one changes nothing,
// and a restarted engine's counter, from zero, continues the totals.
TEST_F(KernelRequestsTest, ByteCountersStartAtTheirFirstReadingAndContinueAcrossARestart) {
    struct Counter {
        const char* what;
        const char* query;
        std::function<HRESULT()> request;
        std::function<uint64_t()> total;
    } counters[] = {
        {"upload", "query_get_upload_data_bytes_result",
         [&] { return m_kernel->RequestUploadDataBytesAsync(0, nullptr, 0); },
         [&] {
             uint64_t bytes = 0;
             // EXPECT, because ASSERT returns without a value and cannot be used in a lambda that
             // returns a number.
             EXPECT_EQ(m_kernel->GetUploadDataBytes(&bytes), S_OK);
             return bytes;
         }},
        {"download", "query_get_download_data_bytes_result",
         [&] { return m_kernel->RequestDownloadDataBytesAsync(0, nullptr, 0); },
         [&] {
             uint64_t bytes = 0;
             EXPECT_EQ(m_kernel->GetDownloadDataBytes(&bytes), S_OK);
             return bytes;
         }},
    };
    const auto read = [&](const Counter& counter, uint64_t bytes) {
        // The answer must be set before the request runs; the total is read once the kernel is
        // idle and the reading is stored.
        SetAnswer(counter.query, {bytes});
        Run(counter.request);
        return counter.total();
    };
    for (const Counter& counter : counters) {
        SCOPED_TRACE(counter.what);
        EXPECT_EQ(counter.total(), 0u);
        // 5000 becomes the baseline and adds nothing; 6000 then gives 6000 - 5000 = 1000, and 5500
        // leaves that total alone.
        EXPECT_EQ(read(counter, 5000), 0u) << "the baseline";
        EXPECT_EQ(read(counter, 6000), 1000u);
        EXPECT_EQ(read(counter, 5500), 1000u) << "a lower reading";
    }

    EXPECT_EQ(m_kernel->ClearUploadDataBytes(), S_OK);
    EXPECT_EQ(Calls("clear_upload_data_bytes"), 1u);
    m_engine.te_ctl_push_result("clear_upload_data_bytes", -1);
    EXPECT_EQ(m_kernel->ClearUploadDataBytes(), E_FAIL);
    // Clearing the engine's counter, whether it succeeded or was refused, does not touch the total
    // the kernel reports.
    EXPECT_EQ(counters[0].total(), 1000u) << "the kernel's counter stays";

    CrashAndRecover();
    for (const Counter& counter : counters) {
        SCOPED_TRACE(std::string(counter.what) + " after the restart");
        // Read before any new request, so it shows the folded total alone. The reading of 300 then
        // counts in full, 1000 + 300 = 1300, and is not taken as a new baseline.
        EXPECT_EQ(counter.total(), 1000u);
        EXPECT_EQ(read(counter, 300), 1300u);
    }
}

// The DCDN quota is kept before its request runs, so a refused one still
// reaches a restarted engine, with the DCDN tasks still listed in the order of
// adding; a deletion drops every task of its second id.
TEST_F(KernelRequestsTest, TheDcdnQuotaAndTasksReachARestartedEngine) {
    // The vectors made from this are temporaries that live until the end of the AddDcdnTask or
    // DeleteDcdnTask call they are passed to.
    const auto id = [](uint8_t byte) { return std::vector<uint8_t>(20, byte); };
    const char16_t* names[] = {u"http://127.0.0.1/a", u"\u4e2d\u6587"};
    const auto add = [&](uint8_t first, uint8_t second, uint64_t size) {
        return m_kernel->AddDcdnTask(id(first).data(), id(second).data(), size, 3, names, 2,
                                     nullptr, 0);
    };
    EXPECT_EQ(add(1, 0xB, 100), S_OK);
    EXPECT_EQ(LastCall("add_dcdn_task"), "add_dcdn_task(ptr,20,ptr,20,100,3,ptr,2,null,0)");
    EXPECT_EQ(add(2, 0xC, 200), S_OK);
    // Refuses just the third add; that task stays listed all the same, which the deletion below
    // depends on.
    m_engine.te_ctl_push_result("add_dcdn_task", -1);
    EXPECT_EQ(add(3, 0xB, 300), E_FAIL) << "refused, and still kept";

    CrashAndRecover();
    // The three calls are the three adds from before the crash, so the restart made none.
    EXPECT_EQ(Calls("add_dcdn_task"), 3u) << "without a quota text nothing DCDN is replayed";
    EXPECT_EQ(Calls("switch_dcdn_func"), 0u);

    // Any answer but 0 is a failure for this request; the 5 yields E_FAIL although the submit and
    // the query both worked.
    SetAnswer("query_set_dcdn_quota_result", {5});
    ASSERT_EQ(m_kernel->SetDcdnQuotaAsync(u"zone", 1ull << 33, 2, Callback(), 4), S_OK);
    EXPECT_TRUE(RunToIdle());
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_FAIL});

    EXPECT_EQ(m_kernel->DeleteDcdnTask(id(0xB).data()), S_OK);
    EXPECT_EQ(LastCall("delete_dcdn_task"), "delete_dcdn_task(ptr,20)");
    // Tasks 1 and 3 share the second id 0xB, the third in spite of its refusal; task 2 with 0xC
    // remains.
    EXPECT_EQ(m_kernel->Settings().DcdnTasks().GetCount(), 1u) << "both of the id went";
    m_engine.te_ctl_push_result("delete_dcdn_task", -1);
    EXPECT_EQ(m_kernel->DeleteDcdnTask(id(0xE).data()), E_FAIL)
        << "an id never added still reaches the engine";

    // From here the counts and last calls describe the restart alone.
    m_engine.te_ctl_clear_log();
    CrashAndRecover();
    // The kept quota arrives in full: 8589934592 is 1ull << 33. The request that failed above is
    // thus repeated with the same arguments.
    EXPECT_EQ(LastCall("submit_set_dcdn_quota_opt"),
              "submit_set_dcdn_quota_opt(\"zone\",8589934592,2,ptr)");
    EXPECT_EQ(Calls("release_opt_result"), 1u) << "the replayed quota is not awaited";
    EXPECT_EQ(Calls("add_dcdn_task"), 1u);
    // The size 200 identifies the one task that survived the deletion.
    EXPECT_EQ(LastCall("add_dcdn_task"), "add_dcdn_task(ptr,20,ptr,20,200,3,ptr,2,null,0)");

    // Bad arguments keep nothing and reach no engine.
    const char16_t* holes[] = {u"a", nullptr};
    // Cleared so that the empty log checked below proves that none of the bad calls got through.
    m_engine.te_ctl_clear_log();
    EXPECT_EQ(m_kernel->AddDcdnTask(nullptr, id(1).data(), 1, 0, nullptr, 0, nullptr, 0),
              E_INVALIDARG);
    // A null list with a count of 1 is refused; the null list with a count of 0 in the same call
    // is allowed.
    EXPECT_EQ(m_kernel->AddDcdnTask(id(1).data(), id(2).data(), 1, 0, nullptr, 1, nullptr, 0),
              E_INVALIDARG);
    // The first list is valid and the second has a null as its second entry, so the check has to
    // look at the entries and not just at the list pointer.
    EXPECT_EQ(m_kernel->AddDcdnTask(id(1).data(), id(2).data(), 1, 0, names, 1, holes, 2),
              E_INVALIDARG);
    EXPECT_EQ(m_kernel->DeleteDcdnTask(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_kernel->SetDcdnQuotaAsync(nullptr, 1, 1, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(m_engine.te_ctl_log_size(), 0u);
    // Still the one task: no refused add was listed, and the deletion with a null id removed
    // nothing.
    EXPECT_EQ(m_kernel->Settings().DcdnTasks().GetCount(), 1u);
}

// A handle the engine no longer knows (it answers NoEngineOperation) is not
// given back again: the engine may have handed its number to another request.
TEST_F(KernelRequestsTest, AHandleTheEngineDroppedIsNotReleasedAgain) {
    for (const RequestKind& kind : RequestKinds()) {
        SCOPED_TRACE(kind.what);
        // Set before the call, so that the request is still waiting when its handle is taken away.
        m_engine.te_ctl_set_pending_polls(kind.submit, 1000);
        m_callback = os::ComObject<CRecordingRequestCallback>::Create();
        ASSERT_EQ(kind.call(m_kernel.Get(), Callback(), 4), S_OK);
        const te_handle handle = m_engine.te_ctl_last_handle(kind.submit);
        // Stops here if no handle was given out, since the release below would then test nothing.
        ASSERT_NE(handle, TE_NO_HANDLE);
        // Released directly through the engine's function table, without the request knowing,
        // which then polls a handle the engine has dropped.
        ASSERT_EQ(CDownloadInterface::Functions().release_opt_result(handle), 0);
        EXPECT_TRUE(RunToIdle());
        // E_FAIL and not a time-out: the request ends on the engine's answer instead of polling on
        // for its full time.
        EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_FAIL});
        // A second release by the request would be counted here, as the engine no longer has the
        // handle.
        EXPECT_EQ(m_engine.te_ctl_bad_release_count(), 0u);
        m_engine.te_ctl_set_pending_polls(kind.submit, 1);
    }
}

}  // namespace
}  // namespace ZkTorvane::testing
