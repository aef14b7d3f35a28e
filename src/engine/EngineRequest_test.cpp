/*
 * Drives engine requests through submission, polling and completion on a fake clock, with a
 * controllable engine giving the answers. A test fills a Probe, submits a request through the
 * fixture and calls Tick, which advances the clock and pumps the timers; the outcome is then read
 * from the Probe and from the recording callback. The executor deletes a request when it ends, so
 * nothing may be read from the request itself afterwards. The cases cover normal answers, engine
 * failures, time-outs, cancellation, shut-down, and callbacks that re-enter or destroy the request
 * in the middle of a tick.
 */
#include "engine/EngineRequest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/EngineHandle.h"
#include "testing/CommandHost.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

constexpr os::GUID kTestRequestId = os::MakeGuid("6B1F0C2A-3D4E-4F50-8A61-B7C8D9E0F102");

struct ITestRequestCallback : IEngineRequestCallback {
    static constexpr os::IID kIid = os::MakeGuid("0E1D2C3B-4A59-4867-9786-A5B4C3D2E1F0");
};
// A second interface on the same object: its address differs from that of the callback interface,
// so a test can tell which of the two the source was kept as.
struct ITestSource : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("1F2E3D4C-5B6A-4978-8A9B-ACBDCEDFE0F1");
};

// Records every completion it hears.
class CTestCallback : public ITestRequestCallback, public ITestSource {
public:
    using Interfaces = os::InterfaceMap<ITestRequestCallback, ITestSource>;
    // The completion is recorded before onComplete runs, so a hook that shuts the executor down
    // still leaves the result to be checked.
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override {
        results.push_back(result);
        sources.push_back(source);
        cookies.push_back(cookie);
        if (onComplete) onComplete();
        return S_OK;
    }
    std::vector<HRESULT> results;
    // Borrowed pointers, kept for comparing addresses; no reference is taken.
    std::vector<os::IUnknown*> sources;
    std::vector<uint32_t> cookies;
    std::function<void()> onComplete;

protected:
    ~CTestCallback() = default;
};

// An engine request on the upload-data-bytes pair of the engine: submit, poll,
// release, as every request does.
class CTestRequest final : public CEngineRequest {
public:
    // State shared between a test and its request. It lives outside the request because the
    // request is deleted when it finishes, while the test still has to read what happened.
    struct Probe {
        bool deleted = false;
        bool* gone = nullptr;  // the bound target's destroyed flag
        uint64_t value = 0;
        int queries = 0;
        // Runs before the engine is asked, so a nested tick started here finishes before the outer
        // query gets its answer.
        std::function<void(CTestRequest*)> duringQuery;
        // A progress report made from Query, after which Query answers pending at
        // once (as requests that report progress do).
        std::function<void()> progress;
    };

    CTestRequest(Probe* probe, uint32_t interval, uint32_t timeout)
        : CEngineRequest(interval, timeout), m_probe(probe) {}
    // Writes to the Probe, which must therefore outlive the request. The probes are locals of the
    // tests, so a request has to end inside its test: the shut-down in TearDown comes too late for
    // it.
    ~CTestRequest() override { m_probe->deleted = true; }

    const os::GUID* GetTypeId() override { return &kTestRequestId; }
    int IsKindOf(const os::GUID& kind) override {
        return kind == kTestRequestId || CEngineRequest::IsKindOf(kind);
    }
    te_handle handle() const { return m_handle.Get(); }
    using CTimedCommand::OnTimer;

protected:
    const os::IID& GetCallbackIid() const override { return ITestRequestCallback::kIid; }
    const os::IID* GetSourceIid() const override { return &ITestSource::kIid; }
    HRESULT Submit() override {
        return MapEngineSubmitResult(
            CallEngine<&EngineFunctionTable::submit_get_upload_data_bytes_opt>(uint8_t(1),
                                                                               m_handle.Put()));
    }
    HRESULT Query() override {
        // Counted on entry, so calls that return before reaching the engine count too; Queries()
        // in the fixture counts engine calls only.
        ++m_probe->queries;
        if (m_probe->progress) {
            // The report may delete this request. Return a constant straight after it and touch no
            // member, not even m_probe.
            m_probe->progress();
            return E_PENDING;
        }
        if (m_probe->duringQuery) m_probe->duringQuery(this);
        uint64_t value = 0;
        // The mapping gets the handle as well as the answer, so that it can forget a handle the
        // engine does not know; the destructor then has nothing to release.
        const HRESULT hr = MapEngineQueryResult(
            CallEngine<&EngineFunctionTable::query_get_upload_data_bytes_result>(m_handle.Get(),
                                                                                 &value),
            &m_handle);
        if (hr == S_OK) m_probe->value = value;
        return hr;
    }
    bool IsTargetGone() override { return m_probe->gone && *m_probe->gone; }

private:
    Probe* m_probe;
    CEngineHandle m_handle;  // released by its destructor, whatever ended the request
};

class EngineRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
        ASSERT_TRUE(m_host.Init());
        m_callback = os::ComObject<CTestCallback>::Create();
    }
    void TearDown() override {
        // Shut down first: this deletes outstanding requests, whose destructors release their
        // handles. Only then do the counts below show real leaks.
        m_host.executor().Shutdown();
        EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u)
            << "a handle was not released";
        EXPECT_EQ(m_control.te_ctl_bad_release_count(), 0u) << "a handle was released twice";
    }

    // Creates a request with the test's callback and submits it.
    HRESULT Submit(CTestRequest::Probe* probe, uint32_t interval = CEngineRequest::kDefaultInterval,
                   uint32_t timeout = CEngineRequest::kDefaultTimeout) {
        auto* request = new CTestRequest(probe, interval, timeout);
        // The same object serves as callback and source. The source goes in as the callback
        // interface, so getting it back as ITestSource proves that the request looked that
        // interface up.
        EXPECT_EQ(request->SetCallback(static_cast<ITestRequestCallback*>(m_callback.Get()),
                                       static_cast<ITestRequestCallback*>(m_callback.Get()), 7),
                  S_OK);
        // Borrowed: it dangles once the request is deleted, which a refused submission does before
        // Submit returns.
        m_last = request;
        return m_host.executor().Submit(request);
    }
    // Time moves only here. One default tick is one polling interval, so a test can count polls
    // exactly.
    void Tick(uint32_t ms = CEngineRequest::kDefaultInterval) {
        m_clock.Advance(ms);
        zk::testing::PumpReady();
    }
    uint32_t Queries() { return m_control.te_ctl_call_count("query_get_upload_data_bytes_result"); }

    zk::testing::FakeClock m_clock{1000};
    zk::testing::EngineControl m_control;
    zk::testing::CommandHost m_host;
    os::ComPtr<CTestCallback> m_callback;
    CTestRequest* m_last = nullptr;
};

TEST_F(EngineRequestTest, CompletesOnceWithTheAnswerAndReleasesItsHandle) {
    // Two pending answers, then the value: ticks 1 and 2 leave the request waiting and tick 3
    // completes it, hence three queries.
    m_control.te_ctl_set_pending_polls("submit_get_upload_data_bytes_opt", 2);
    const uint64_t bytes = 4242;
    m_control.te_ctl_set_answer_values("query_get_upload_data_bytes_result", &bytes, 1);
    CTestRequest::Probe probe;
    ASSERT_EQ(Submit(&probe), S_OK);
    EXPECT_TRUE(m_last->IsKindOf(EngineAsyncOperationKind));
    EXPECT_TRUE(m_last->IsKindOf(TimedCommandKind));
    EXPECT_TRUE(m_last->IsKindOf(FreeCommandKind));
    EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 1u);
    Tick();
    Tick();
    EXPECT_TRUE(m_callback->results.empty()) << "still pending";
    Tick();
    ASSERT_TRUE(probe.deleted);
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_callback->cookies, std::vector<uint32_t>{7});
    EXPECT_EQ(m_callback->sources[0], static_cast<ITestSource*>(m_callback.Get()));
    EXPECT_EQ(probe.value, bytes);
    EXPECT_EQ(probe.queries, 3);
    Tick();
    EXPECT_EQ(Queries(), 3u) << "a finished request polls no more";
}

TEST_F(EngineRequestTest, ACallbackThatShutsTheExecutorDownEndsTheTickSafely) {
    CTestRequest::Probe probe;
    m_callback->onComplete = [&] { m_host.executor().Shutdown(); };
    ASSERT_EQ(Submit(&probe), S_OK);
    // The answer comes at a tick; the call-back deletes the request inside it (ASan).
    for (int i = 0; i < 5 && !probe.deleted; ++i) Tick();
    EXPECT_TRUE(probe.deleted);
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
}

TEST_F(EngineRequestTest, AProgressCallbackThatShutsTheExecutorDownInsideQueryEndsTheTickSafely) {
    CTestRequest::Probe probe;
    probe.progress = [&] { m_host.executor().Shutdown(); };
    ASSERT_EQ(Submit(&probe), S_OK);
    // The request is deleted inside its own Query (ASan catches a touch after it).
    Tick();
    EXPECT_TRUE(probe.deleted);
    EXPECT_EQ(probe.queries, 1);
    EXPECT_TRUE(m_callback->results.empty()) << "a request deleted at shut-down calls nobody";
}

TEST_F(EngineRequestTest, EngineFailuresCompleteOnceWithTheirMapping) {
    // Both answers reach the callback as E_FAIL; they differ in what becomes of the handle. After
    // a plain failure the request releases it, after an unknown handle the request forgets it.
    struct Case {
        const char* what;
        int32_t engineAnswer;
        HRESULT expected;
    } cases[] = {
        {"failure", -5, E_FAIL},
        {"unknown handle", NoEngineOperation, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_control.te_ctl_set_pending_polls("submit_get_upload_data_bytes_opt", 0);
        m_control.te_ctl_push_result("query_get_upload_data_bytes_result", c.engineAnswer);
        m_callback->results.clear();
        CTestRequest::Probe probe;
        ASSERT_EQ(Submit(&probe), S_OK);
        // Copied before the tick, because the request is gone afterwards.
        const te_handle handle = m_last->handle();
        Tick();
        ASSERT_TRUE(probe.deleted);
        EXPECT_EQ(m_callback->results, std::vector<HRESULT>{c.expected});
        // The engine still holds a handle it called unknown; give it back here.
        if (c.engineAnswer == NoEngineOperation) {
            EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 1u)
                << "a forgotten handle is not released";
            // Without this the handle would still be live in TearDown and fail its leak check.
            CDownloadInterface::Functions().release_opt_result(handle);
        }
    }
}

TEST_F(EngineRequestTest, AHandleTheEngineDroppedIsNotReleasedAgain) {
    CTestRequest::Probe probe;
    ASSERT_EQ(Submit(&probe), S_OK);
    // Releases the handle behind the request's back, so the poll that follows uses one the engine
    // has dropped. A second release would show in the bad-release count.
    ASSERT_EQ(CDownloadInterface::Functions().release_opt_result(m_last->handle()), 0);
    Tick();
    ASSERT_TRUE(probe.deleted);
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_FAIL});
    EXPECT_EQ(m_control.te_ctl_bad_release_count(), 0u);
}

TEST_F(EngineRequestTest, TimesOutAtTheFirstTickAfterThirtySecondsWithoutAnotherQuery) {
    m_control.te_ctl_set_pending_polls("submit_get_upload_data_bytes_opt", 1000000);
    CTestRequest::Probe probe;
    ASSERT_EQ(Submit(&probe), S_OK);
    // Runs from 200 to 29800 ms, which is 149 ticks with one query each. The next tick reaches
    // 30000 ms and must end the request before it asks the engine again.
    for (uint32_t elapsed = 200; elapsed < 30000; elapsed += 200) Tick();
    EXPECT_FALSE(probe.deleted);
    const uint32_t queries = Queries();
    EXPECT_EQ(queries, 149u);
    Tick();
    ASSERT_TRUE(probe.deleted);
    EXPECT_EQ(Queries(), queries) << "a time-out never queries again";
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kEngineRequestTimedOut});
}

TEST_F(EngineRequestTest, ATimeOutOfZeroPollsUntilTheEngineAnswers) {
    // 200 pending polls at 200 ms make 40 s, well past the default limit of 30 s; the 201st tick
    // gets the answer.
    m_control.te_ctl_set_pending_polls("submit_get_upload_data_bytes_opt", 200);
    CTestRequest::Probe probe;
    ASSERT_EQ(Submit(&probe, 200, 0), S_OK);
    for (int i = 0; i < 200; ++i) Tick();
    EXPECT_FALSE(probe.deleted) << "40 s and still polling";
    Tick();
    ASSERT_TRUE(probe.deleted);
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
}

TEST_F(EngineRequestTest, ARefusedSubmitIsDeletedWithoutCallback) {
    m_control.te_ctl_push_result("submit_get_upload_data_bytes_opt", -1);
    CTestRequest::Probe probe;
    // The caller learns of the refusal from the returned code alone: the request is already
    // deleted and the callback is not called.
    EXPECT_EQ(Submit(&probe), E_FAIL);
    EXPECT_TRUE(probe.deleted);
    EXPECT_TRUE(m_callback->results.empty());
}

// A request whose answer is there at submission: completes inside Submit.
class CAtOnceRequest final : public CEngineRequest {
public:
    explicit CAtOnceRequest(bool* deleted) : m_deleted(deleted) {}
    ~CAtOnceRequest() override { *m_deleted = true; }
    const os::GUID* GetTypeId() override { return &kTestRequestId; }

protected:
    const os::IID& GetCallbackIid() const override { return ITestRequestCallback::kIid; }
    // S_OK here means the work is already done, so the request completes without a timer.
    HRESULT Submit() override { return S_OK; }
    // Must not be reached: a poll would bring E_UNEXPECTED to the callback in place of S_OK.
    HRESULT Query() override { return E_UNEXPECTED; }

private:
    bool* m_deleted;
};

TEST_F(EngineRequestTest, AnAnswerAtSubmissionCompletesBeforeSubmitReturns) {
    bool deleted = false;
    auto* request = new CAtOnceRequest(&deleted);
    ASSERT_EQ(
        request->SetCallback(static_cast<ITestRequestCallback*>(m_callback.Get()), nullptr, 3),
        S_OK);
    // S_FALSE tells the caller that the request has finished and been deleted, so its pointer must
    // not be used after this call.
    EXPECT_EQ(m_host.executor().Submit(request), S_FALSE);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_callback->sources[0], nullptr);
    EXPECT_EQ(m_host.executor().GetFreeProcessor().GetTimerManager().TimerCount(), 0u)
        << "no timer was set";
}

TEST_F(EngineRequestTest, AGoneTargetCompletesOnceAndIsDeletedAfterThePriorityWalk) {
    bool gone = false;
    CTestRequest::Probe first, second;
    // Both requests watch the same flag, so a single tick has to finish two of them; deleting the
    // first must not disturb the visit to the second.
    first.gone = &gone;
    second.gone = &gone;
    ASSERT_EQ(Submit(&first), S_OK);
    ASSERT_EQ(Submit(&second), S_OK);
    gone = true;
    Tick();
    EXPECT_TRUE(first.deleted);
    EXPECT_TRUE(second.deleted);
    EXPECT_EQ(first.queries + second.queries, 0) << "a gone target is not queried";
    EXPECT_EQ(m_callback->results,
              (std::vector<HRESULT>{kEngineRequestTaskGone, kEngineRequestTaskGone}));
}

TEST_F(EngineRequestTest, CancelledCallbackAndShutdownCallNobody) {
    CTestRequest::Probe cancelled;
    ASSERT_EQ(Submit(&cancelled), S_OK);
    // Cancelling takes the callback away from the one matching request but does not stop its
    // polling.
    EXPECT_EQ(
        m_host.executor().CancelCommands(static_cast<ITestRequestCallback*>(m_callback.Get())), 1);
    Tick();
    Tick();
    EXPECT_TRUE(cancelled.deleted) << "a request without callback still runs to its end";

    CTestRequest::Probe stopped;
    // Keeps the second request pending, so that it is the shut-down that ends it and not an
    // answer.
    m_control.te_ctl_set_pending_polls("submit_get_upload_data_bytes_opt", 1000);
    ASSERT_EQ(Submit(&stopped), S_OK);
    Tick();
    m_host.executor().Shutdown();
    EXPECT_TRUE(stopped.deleted);
    EXPECT_TRUE(m_callback->results.empty());
    EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u)
        << "deleted at shut-down, handle released";
}

TEST_F(EngineRequestTest, ACallbackThatReentersDuringQueryLeavesTheFinishToTheOuterTick) {
    m_control.te_ctl_set_pending_polls("submit_get_upload_data_bytes_opt", 0);
    CTestRequest::Probe probe;
    bool reentered = false;
    probe.duringQuery = [&](CTestRequest* request) {
        // The nested tick calls Query and so this hook again; without the guard it would recurse
        // without end.
        if (reentered) return;
        reentered = true;
        // A nested dispatch ticks the same request while its first Query runs.
        request->OnTimer();
        EXPECT_FALSE(probe.deleted) << "the nested tick must not delete its caller";
        // The nested tick has already delivered the answer. The outer one must not deliver it
        // again, but it is the one that deletes the request.
        EXPECT_EQ(m_callback->results.size(), 1u);
    };
    ASSERT_EQ(Submit(&probe), S_OK);
    Tick();
    ASSERT_TRUE(probe.deleted);
    EXPECT_EQ(m_callback->results.size(), 1u) << "completed once";
}

TEST_F(EngineRequestTest, ANestedTickThatCompletesIsFinishedByTheOuterTickEvenWhileStillPending) {
    m_control.te_ctl_set_pending_polls("submit_get_upload_data_bytes_opt", 1000000);
    CTestRequest::Probe probe;
    bool reentered = false;
    probe.duringQuery = [&](CTestRequest* request) {
        // Lets the first tick poll normally and re-enters in the second.
        if (probe.queries < 2 || reentered) return;
        reentered = true;
        // The nested tick sees the time-out, completes and stops the timer; the
        // outer Query then hears "pending" from the engine.
        m_clock.Advance(1000);
        request->OnTimer();
    };
    ASSERT_EQ(Submit(&probe, 200, 1000), S_OK);
    Tick();
    Tick();
    // The nested tick stopped the timer, so no later tick would come. The outer tick has to notice
    // the completion although its own query says pending.
    ASSERT_TRUE(probe.deleted) << "left outstanding without a timer";
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kEngineRequestTimedOut});
    ASSERT_FALSE(m_host.finished().empty());
    EXPECT_EQ(m_host.finished().back().result, kEngineRequestTimedOut)
        << "the processor hears the same result";
    EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
}

}  // namespace
}  // namespace ZkTorvane
