/*
 * Tests the support request from preparation to callback, with a real engine task and a double in
 * place of the extra. Request() prepares and submits as a caller would, Tick() lets the submitted
 * request poll, and the tests then compare the callback's recorded results with the state left in
 * the double.
 */
#include "task/extra/DispatchStrategySupportRequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/KernelResults.h"
#include "task/request/TaskRequestTestSupport.h"

namespace ZkTorvane {
namespace {

using CSupportCallback = CRecordingCallback<IPlayDispatchSupportedCallback>;

// Stands in for the task extra with plain public fields, so a test can set what the request reads
// and inspect what it stores.
class CExtraDouble : public IDispatchSupportTarget {
public:
    using Interfaces = os::InterfaceMap<IDispatchSupportTarget>;
    bool HasTask() override { return hasTask; }
    int32_t GetEngineTaskId() override { return engineTask; }
    int32_t GetPlayDispatchSupportedState() override { return state; }
    void SetPlayDispatchSupportedState(int32_t s) override { state = s; }

    bool hasTask = true;
    int32_t engineTask = NoEngineTask;
    int32_t state = kPlayDispatchUnknown;

protected:
    ~CExtraDouble() = default;
};

class DispatchStrategySupportRequestTest : public TaskRequestFixture {
protected:
    static constexpr const char* kQuery = "query_get_is_support_dispatch_strategy_result";

    void SetUp() override {
        TaskRequestFixture::SetUp();
        int32_t id = NoEngineTask;
        ASSERT_EQ(m_task.task->CreateEngineTask(&id), S_OK);
        m_extra->engineTask = m_task.task->GetEngineTask();
        // With no pending polls the engine answers on the first query, so one Tick is enough to
        // finish a request.
        m_control.te_ctl_set_pending_polls("submit_get_is_support_dispatch_strategy_opt", 0);
    }
    // Answers Prepare's result when it is not S_OK, in which case the request is dropped without
    // being submitted. The callback is set before Prepare because Prepare may already call it.
    HRESULT Request() {
        auto request = std::make_unique<CDispatchStrategySupportRequest>(m_extra.Get());
        EXPECT_EQ(request->SetCallback(
                      static_cast<IPlayDispatchSupportedCallback*>(m_callback.Get()), nullptr, 4),
                  S_OK);
        const HRESULT hr = request->Prepare();
        if (hr != S_OK) return hr;
        return m_host.executor().Submit(std::move(request));
    }
    void EngineAnswers(uint64_t state) { m_control.te_ctl_set_answer_values(kQuery, &state, 1); }
    uint32_t Submits() {
        return m_control.te_ctl_call_count("submit_get_is_support_dispatch_strategy_opt");
    }

    os::ComPtr<CExtraDouble> m_extra = os::ComObject<CExtraDouble>::Create();
    os::ComPtr<CSupportCallback> m_callback = os::ComObject<CSupportCallback>::Create();
};

TEST_F(DispatchStrategySupportRequestTest, PreparationAnswersWithoutAskingTheEngine) {
    m_extra->state = kPlayDispatchNotSupported;
    EXPECT_EQ(Request(), S_FALSE);
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK}) << "known already";
    m_callback->results.clear();
    m_extra->state = kPlayDispatchUnknown;
    // With the state unknown again, the missing engine task alone decides the outcome; hasTask is
    // still true, so Prepare refuses.
    m_extra->engineTask = NoEngineTask;
    EXPECT_EQ(Request(), kNoEngineTaskForOperation);
    EXPECT_TRUE(m_callback->results.empty()) << "a refused preparation calls nobody";
    EXPECT_EQ(Submits(), 0u);
}

TEST_F(DispatchStrategySupportRequestTest, TheEngineStateBecomesTheExtrasAnswer) {
    struct Case {
        uint64_t engine;
        int32_t stored;
    } cases[] = {
        {1, kPlayDispatchSupported},
        {2, kPlayDispatchNotSupported},
        // The engine does not know yet: the extra must not read as "not supported".
        {0, kPlayDispatchUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        // Without this reset the answer stored by the previous case would make Prepare return
        // S_FALSE, and the engine would not be asked again.
        m_extra->state = kPlayDispatchUnknown;
        m_callback->results.clear();
        EngineAnswers(c.engine);
        ASSERT_EQ(Request(), S_OK);
        Tick();
        EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
        EXPECT_EQ(m_extra->state, c.stored);
    }
}

// Three requests share one callback, whose results are compared at the end. The refused submit
// shows up only in Request()'s return value, so two results are expected: E_FAIL for the failed
// query and kEngineRequestTimedOut for the one that stays pending.
TEST_F(DispatchStrategySupportRequestTest, EngineFailureAndTimeOutLeaveTheStateUnknown) {
    m_control.te_ctl_push_result("submit_get_is_support_dispatch_strategy_opt", 5);
    EXPECT_EQ(Request(), E_FAIL) << "a refused submit is the answer";
    m_control.te_ctl_push_result(kQuery, 7);
    ASSERT_EQ(Request(), S_OK);
    Tick();
    m_control.te_ctl_set_pending_polls("submit_get_is_support_dispatch_strategy_opt", 1000);
    ASSERT_EQ(Request(), S_OK);
    // The bound is inclusive, so the loop ticks once more than the number of whole intervals in
    // the timeout.
    for (uint32_t t = 0; t <= CEngineRequest::kDefaultTimeout;
         t += CEngineRequest::kDefaultInterval)
        Tick();
    EXPECT_EQ(m_callback->results, (std::vector<HRESULT>{E_FAIL, kEngineRequestTimedOut}));
    EXPECT_EQ(m_extra->state, kPlayDispatchUnknown);
}

// Cancelling detaches the callback but does not stop the request: the later Tick still polls the
// engine, and its 1 is stored in the extra.
TEST_F(DispatchStrategySupportRequestTest, ACancelledCallbackHearsNothingAndTheAnswerIsKept) {
    EngineAnswers(1);
    ASSERT_EQ(Request(), S_OK);
    EXPECT_EQ(m_host.executor().CancelCommands(
                  static_cast<IPlayDispatchSupportedCallback*>(m_callback.Get())),
              1);
    Tick();
    EXPECT_TRUE(m_callback->results.empty());
    EXPECT_EQ(m_extra->state, kPlayDispatchSupported);
}

}  // namespace
}  // namespace ZkTorvane
