/*
 * Tests the failure-detail request against the fixture's engine, using a target double whose
 * fields the tests set directly. Request builds, prepares and submits one request, and Tick then
 * lets the executor poll it. The outcome is read from three places: the recorded callback results,
 * the double's code and mark, and the number of engine submits.
 */
#include "task/extra/FailureDetailRequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "task/request/TaskRequestTestSupport.h"

namespace ZkTorvane {
namespace {

using CDetailCallback = CRecordingCallback<IFailureErrorCodeCallback>;

// Stores the engine's code plus 1000, so a test sees that it went through the map.
class CExtraDouble : public IFailureDetailTarget {
public:
    using Interfaces = os::InterfaceMap<IFailureDetailTarget>;
    uint32_t GetStoredFailureCode() override { return code; }
    bool IsFailureDetailPending() override { return pending; }
    void SetFailureDetailPending(bool on) override { pending = on; }
    bool HasTask() override { return hasTask; }
    int32_t GetEngineTaskId() override { return engineTask; }
    bool IsTaskFailedOrWithoutBasic() override { return failed; }
    void StoreEngineFailureCode(uint32_t engineCode) override { code = engineCode + 1000; }

    uint32_t code = 0;
    bool pending = false;
    bool hasTask = true;
    int32_t engineTask = NoEngineTask;
    bool failed = true;

protected:
    ~CExtraDouble() = default;
};

class FailureDetailRequestTest : public TaskRequestFixture {
protected:
    void SetUp() override {
        TaskRequestFixture::SetUp();
        int32_t id = NoEngineTask;
        ASSERT_EQ(m_task.task->CreateEngineTask(&id), S_OK);
        m_extra->engineTask = m_task.task->GetEngineTask();
        m_control.te_ctl_set_task_failure(m_extra->engineTask, 42);
        // With no pending polls the answer is there at the first Tick; the test of two requests
        // raises this to keep the first one open.
        m_control.te_ctl_set_pending_polls("submit_get_failure_detail_opt", 0);
    }
    HRESULT Request() {
        auto request = std::make_unique<CFailureDetailRequest>(m_extra.Get());
        EXPECT_EQ(request->SetCallback(static_cast<IFailureErrorCodeCallback*>(m_callback.Get()),
                                       nullptr, 2),
                  S_OK);
        const HRESULT hr = request->Prepare();
        // On S_FALSE the callback has been told already and the request is destroyed here, never
        // submitted. S_OK from this helper means submitted, not answered.
        if (hr != S_OK) return hr;
        return m_host.executor().Submit(std::move(request));
    }
    uint32_t Submits() { return m_control.te_ctl_call_count("submit_get_failure_detail_opt"); }

    os::ComPtr<CExtraDouble> m_extra = os::ComObject<CExtraDouble>::Create();
    os::ComPtr<CDetailCallback> m_callback = os::ComObject<CDetailCallback>::Create();
};

// Each row breaks a single condition of Prepare, which must then complete the request itself
// without an engine call.
TEST_F(FailureDetailRequestTest, NothingToAskCompletesAtOnce) {
    struct Case {
        const char* what;
        uint32_t code;
        bool hasTask;
        bool engineTask;
    } cases[] = {
        {"code known", 7, true, true},
        {"no task", 0, false, true},
        {"no engine task", 0, true, false},
    };
    // Kept aside because the loop overwrites the double's id in each row, and the first two rows
    // need the real one.
    const int32_t engineTask = m_extra->engineTask;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_callback->results.clear();
        m_extra->code = c.code;
        m_extra->hasTask = c.hasTask;
        m_extra->engineTask = c.engineTask ? engineTask : NoEngineTask;
        EXPECT_EQ(Request(), S_FALSE);
        EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    }
    EXPECT_EQ(Submits(), 0u);
}

TEST_F(FailureDetailRequestTest, TheEngineCodeIsMappedAndSaved) {
    ASSERT_EQ(Request(), S_OK);
    EXPECT_TRUE(m_extra->pending);
    Tick();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    // The engine's 42 plus the double's 1000.
    EXPECT_EQ(m_extra->code, 1042u);
    EXPECT_FALSE(m_extra->pending) << "the mark goes with the request";
}

TEST_F(FailureDetailRequestTest, AnAnswerForATaskRunningAgainIsDropped) {
    ASSERT_EQ(Request(), S_OK);
    // Changed after the submit, so the engine still answers. Query then skips the store but
    // reports S_OK, and the code stays 0.
    m_extra->failed = false;
    Tick();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_extra->code, 0u);
    EXPECT_FALSE(m_extra->pending);
}

TEST_F(FailureDetailRequestTest, ASecondRequestWaitsForTheFirstsCode) {
    // One pending poll keeps the first request open over the first Tick, so the mark is still set
    // while the second one waits.
    m_control.te_ctl_set_pending_polls("submit_get_failure_detail_opt", 1);
    ASSERT_EQ(Request(), S_OK);
    ASSERT_EQ(Request(), S_OK);
    EXPECT_EQ(Submits(), 1u) << "the second one submits nothing";
    Tick();
    EXPECT_TRUE(m_callback->results.empty());
    Tick();
    // The extra Tick allows for a waiter polled before the mark's holder: it would see the mark
    // still set and finish one round later.
    Tick();
    EXPECT_EQ(m_callback->results, (std::vector<HRESULT>{S_OK, S_OK}));
    EXPECT_EQ(Submits(), 1u);
}

TEST_F(FailureDetailRequestTest, ALostHandleFailsAndLeavesNoMarkBehind) {
    ASSERT_EQ(Request(), S_OK);
    // Releasing the handle behind the request's back makes its next query fail. The request's
    // destructor must then clear the mark, or the second Request below would wait instead of
    // submitting.
    ASSERT_EQ(CDownloadInterface::Functions().release_opt_result(
                  m_control.te_ctl_last_handle("submit_get_failure_detail_opt")),
              0);
    Tick();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_FAIL});
    EXPECT_FALSE(m_extra->pending) << "a later request may ask again";
    ASSERT_EQ(Request(), S_OK);
    EXPECT_EQ(Submits(), 2u);
    Tick();
    EXPECT_EQ(m_extra->code, 1042u);
}

TEST_F(FailureDetailRequestTest, AWaiterOfATaskThatFailedWithoutCodeFails) {
    m_extra->pending = true;  // another request holds the mark
    m_extra->failed = true;
    ASSERT_EQ(Request(), S_OK);
    // Dropping the mark without storing a code plays a first request that failed. The waiter finds
    // code 0 on a failed task and answers E_FAIL, without asking the engine itself.
    m_extra->pending = false;
    Tick();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_FAIL});
    EXPECT_EQ(Submits(), 0u);
}

}  // namespace
}  // namespace ZkTorvane
