/*
 * Drives StopAsync on a fixture task and checks four things: its answer, the task status, the
 * engine calls and what the callback hears. Given sets the status and whether an engine task
 * exists, Stop makes the request, and Tick moves the polling on. A test plays the engine's
 * progress through onRefresh, which changes the status while the task is being refreshed. Where it
 * is set, before Stop or between ticks, decides which query sees the end.
 */
#include "task/request/TaskStopRequest.h"

#include <gtest/gtest.h>

#include <vector>

#include "task/request/TaskRequestTestSupport.h"

namespace ZkTorvane {
namespace {

using CStopCallback = CRecordingCallback<ITaskStopCallback>;

// A callback of another kind: the stop must run without it.
class COtherCallback : public ITaskStartCallback {
public:
    using Interfaces = os::InterfaceMap<ITaskStartCallback>;
    HRESULT Complete(os::IUnknown*, HRESULT, uint32_t) override {
        ++calls;
        return S_OK;
    }
    int calls = 0;

protected:
    ~COtherCallback() = default;
};

class TaskStopRequestTest : public TaskRequestFixture {
protected:
    void SetUp() override {
        TaskRequestFixture::SetUp();
        m_callback = os::ComObject<CStopCallback>::Create();
    }
    // Uses the recording callback unless a test hands in another one; 5 is the cookie that the
    // callback should get back.
    HRESULT Stop(os::IUnknown* callback = nullptr) {
        return m_task.basic->StopAsync(
            callback ? callback : static_cast<ITaskStopCallback*>(m_callback.Get()), 5);
    }

    os::ComPtr<CStopCallback> m_callback;
};

TEST_F(TaskStopRequestTest, FinishedOrStartingTasksAnswerAtOnce) {
    struct Case {
        uint32_t status;
        HRESULT answer;
        std::vector<HRESULT> heard;
    } cases[] = {
        {TS_Stopped, S_FALSE, {S_OK}},
        {TS_Succeeded, S_FALSE, {S_OK}},
        {TS_Failed, S_FALSE, {S_OK}},
        {TS_StartPending, kTaskStoppingOrWaiting, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Results pile up over the cases and are cleared for each one, whereas the cookies are
        // kept for the check after the loop.
        m_callback->results.clear();
        m_task.basic->SetStatusBits(c.status);
        EXPECT_EQ(Stop(), c.answer);
        EXPECT_EQ(m_callback->results, c.heard);
        EXPECT_EQ(Status(), c.status) << "unchanged";
    }
    // Three of the four cases complete and pass on cookie 5; the StartPending case is refused
    // before any completion, so it adds none.
    EXPECT_EQ(m_callback->cookies, std::vector<uint32_t>(3, 5u));
    EXPECT_EQ(m_callback->sources[0], static_cast<ITaskBasic*>(m_task.basic.Get()));
}

TEST_F(TaskStopRequestTest, ARunningTaskStopsItsEngineTaskAndCompletesOnceStopped) {
    Given(TS_Started, true);
    const int32_t engineTask = m_task.task->GetEngineTask();
    ASSERT_EQ(Stop(), S_OK);
    EXPECT_EQ(Status(), TS_StopPending);
    EXPECT_EQ(m_control.te_ctl_call_count("stop_task"), 1u);
    // onRefresh is not set yet, so the status stays StopPending, Query answers E_PENDING and the
    // request lives on.
    Tick();
    EXPECT_TRUE(m_callback->results.empty()) << "still stopping";
    m_task.task->onRefresh = [&] { m_task.basic->SetStatus(TS_Stopped); };
    Tick();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_task.task->GetEngineTask(), engineTask) << "a stopped engine task is kept";
    Tick();
    EXPECT_EQ(m_callback->results.size(), 1u) << "completed once";
}

// The first query runs inside the submission: when the engine has stopped the
// task by then, the stop is over before StopAsync returns, which answers
// S_FALSE (completed at once, not a refusal) after the callback heard S_OK.
TEST_F(TaskStopRequestTest, AStopOverInItsFirstQueryAnswersSFalseAfterItsCompletion) {
    Given(TS_Started, true);
    // Set before Stop, so the refresh in the very first query already finds the task stopped.
    m_task.task->onRefresh = [&] { m_task.basic->SetStatus(TS_Stopped); };
    EXPECT_EQ(Stop(), S_FALSE);
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_control.te_ctl_call_count("stop_task"), 1u);
    Tick();
    EXPECT_EQ(m_callback->results.size(), 1u) << "completed once";
}

TEST_F(TaskStopRequestTest, AWaitingTaskIsNotStoppedInTheEngineAndATimeOutIsReported) {
    Given(TS_StartWaiting, true);
    ASSERT_EQ(Stop(), S_OK);
    EXPECT_EQ(Status(), TS_StopPending);
    EXPECT_EQ(m_control.te_ctl_call_count("stop_task"), 0u);
    // Nothing moves the status out of StopPending here, so the polling can end only by its
    // time-out.
    TickPastTheTimeout();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kEngineRequestTimedOut});
}

TEST_F(TaskStopRequestTest, ASeedingTaskEndsSucceededWithoutItsEngineTask) {
    Given(TS_Seeding, true);
    // Prepare does all the work: it destroys the engine task, sets Succeeded and completes, so no
    // tick is needed.
    EXPECT_EQ(Stop(), S_FALSE);
    EXPECT_EQ(Status(), TS_Succeeded);
    EXPECT_EQ(m_task.task->GetEngineTask(), NoEngineTask);
    EXPECT_EQ(m_control.te_ctl_call_count("delete_task"), 1u);
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
}

TEST_F(TaskStopRequestTest, ATaskWithoutEngineTaskIsStoppedAtOnce) {
    // The false leaves the task without an engine task, which sends Prepare to Stopped although
    // the status was Started.
    Given(TS_Started, false);
    EXPECT_EQ(Stop(), S_FALSE);
    EXPECT_EQ(Status(), TS_Stopped);
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
}

TEST_F(TaskStopRequestTest, ACallbackOfAnotherKindIsDroppedAndTheStopStillRuns) {
    Given(TS_Started, true);
    auto other = os::ComObject<COtherCallback>::Create();
    // The request looks for ITaskStopCallback, which this object does not offer, so the stop is
    // accepted but has nobody to tell.
    ASSERT_EQ(Stop(static_cast<ITaskStartCallback*>(other.Get())), S_OK);
    m_task.task->onRefresh = [&] { m_task.basic->SetStatus(TS_Stopped); };
    Tick();
    EXPECT_EQ(Status(), TS_Stopped);
    EXPECT_EQ(other->calls, 0);
}

TEST_F(TaskStopRequestTest, ADestroyedTaskEndsTheRequestAsGone) {
    Given(TS_Started, true);
    ASSERT_EQ(Stop(), S_OK);
    m_task.basic->SetDestroyed();
    // The first tick finds the target gone and ends the request; the second shows that the
    // callback is not called again.
    Tick();
    Tick();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kEngineRequestTaskGone});
}

TEST_F(TaskStopRequestTest, CancelCallsNobodyAndTheStopRunsToItsEnd) {
    Given(TS_Started, true);
    ASSERT_EQ(Stop(), S_OK);
    // The answer 1 is the one request that held this callback. Cancelling drops the callback only,
    // so polling continues and the task still reaches Stopped.
    EXPECT_EQ(m_host.executor().CancelCommands(static_cast<ITaskStopCallback*>(m_callback.Get())),
              1);
    m_task.task->onRefresh = [&] { m_task.basic->SetStatus(TS_Stopped); };
    Tick();
    EXPECT_EQ(Status(), TS_Stopped);
    EXPECT_TRUE(m_callback->results.empty());
}

}  // namespace
}  // namespace ZkTorvane
