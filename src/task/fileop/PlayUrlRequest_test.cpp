/*
 * Runs CPlayUrlRequest against a target double and a controllable engine, from Prepare through the
 * executor to the callback. Each test sets the double's id, port and engine task, scripts the
 * engine's answers through m_control, and then uses Tick to let the executor poll. The results are
 * read from the recorded completions, the double's fields and the engine's call counts.
 */
#include "task/fileop/PlayUrlRequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "task/fileop/FileOperatorRequestTestSupport.h"

namespace ZkTorvane::testing {
namespace {

using CPlayCallback = CompletionRecorder<IPlayUrlCallback>;

// The target and the callback live as long as the test, while Request makes a new request each
// time. Completions of several requests therefore gather in one list, in order.
class PlayUrlRequestTest : public FamilyRequestTest {
protected:
    // Prepares and, unless that completed it, submits a request of the double.
    HRESULT Request() {
        auto request = std::make_unique<CPlayUrlRequest>(m_target.Get());
        EXPECT_EQ(request->SetCallback(m_callback->AsCallback(), nullptr, 1), S_OK);
        const HRESULT hr = request->Prepare();
        // S_FALSE means that Prepare has already told the callback; the request is then destroyed
        // here without reaching the executor.
        if (hr != S_OK) return hr;
        return m_host.executor().Submit(std::move(request));
    }

    os::ComPtr<CPlayUrlTargetDouble> m_target = os::ComObject<CPlayUrlTargetDouble>::Create();
    os::ComPtr<CPlayCallback> m_callback = os::ComObject<CPlayCallback>::Create();
};

TEST_F(PlayUrlRequestTest, AKnownIdAndPortCompleteAtOnceWithoutTheEngine) {
    m_target->playId = 7;
    m_target->port = 5000;
    EXPECT_EQ(Request(), S_FALSE);
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});
    // Counting engine calls shows that the values came from the target and not from a fast engine
    // answer.
    EXPECT_EQ(Calls("submit_get_play_id_opt"), 0u);
}

TEST_F(PlayUrlRequestTest, AsksForThePortOnlyWhileItIsUnknown) {
    m_target->engineTask = NewEngineTask();
    const uint64_t port = 5000, id = 77;
    m_control.te_ctl_set_answer_values("query_get_play_port_result", &port, 1);
    m_control.te_ctl_set_answer_values("query_get_play_id_result", &id, 1);
    ASSERT_EQ(Request(), S_OK);
    Tick(3);  // the id, then the port, each pending once
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_target->port, 5000);
    EXPECT_EQ(m_target->playId, 77u);

    // The port is process-wide: a second file asks only for its id.
    m_target->playId = 0;
    // With the id back at 0 Prepare no longer completes at once. The port is still 5000, so Submit
    // leaves the port question out and two ticks are enough: one pending, one answered.
    ASSERT_EQ(Request(), S_OK);
    Tick(2);
    EXPECT_EQ(Calls("submit_get_play_port_opt"), 1u);
    EXPECT_EQ(Calls("submit_get_play_id_opt"), 2u);
    EXPECT_EQ(m_callback->completions, (std::vector<HRESULT>{S_OK, S_OK}));
}

TEST_F(PlayUrlRequestTest, APortStillPendingKeepsTheRequestWaiting) {
    m_target->engineTask = NewEngineTask();
    // The port is first polled in the tick that brings the id. So tick 1 finds the id pending,
    // ticks 2 to 4 use up the port's three pending polls, and tick 5 completes.
    m_control.te_ctl_set_pending_polls("submit_get_play_port_opt", 3);
    ASSERT_EQ(Request(), S_OK);
    Tick(4);  // the id answered at the second
    EXPECT_TRUE(m_callback->completions.empty());
    // The id has been answered by now, yet the target must not show it before the port is there.
    EXPECT_EQ(m_target->playId, 0u);
    Tick();
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});
    // No answer values were set in this test, so only "not zero" can be expected of the engine's
    // own choice.
    EXPECT_NE(m_target->port, 0);
    EXPECT_NE(m_target->playId, 0u);
}

TEST_F(PlayUrlRequestTest, FailuresGiveEveryHandleBack) {
    // The double starts with NoEngineTask, which Submit refuses before it calls the engine.
    EXPECT_EQ(Request(), E_FAIL) << "no engine task";
    m_target->engineTask = NewEngineTask();
    // The port is asked for first and accepted, so this refusal leaves a request that holds just
    // the port's handle.
    m_control.te_ctl_push_result("submit_get_play_id_opt", TE_ERROR_REFUSED);
    EXPECT_EQ(Request(), E_FAIL) << "the port's handle goes back with the request";
    // The engine lost the id's handle: the port's is still given back.
    ASSERT_EQ(Request(), S_OK);
    const te_handle lost = m_control.te_ctl_last_handle("submit_get_play_id_opt");
    m_control.te_ctl_set_handle_answer(lost, TE_NO_HANDLE);
    Tick(2);
    // One completion for three requests: the first two failed on submission, and those failures
    // came back as return values without a call to the callback.
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{E_FAIL});
    EXPECT_EQ(m_target->playId, 0u);
    // Stands for the engine's own loss of it; the fixture checks the port's went back.
    CDownloadInterface::Functions().release_opt_result(lost);
}

TEST_F(PlayUrlRequestTest, ACancelledRequestIsSilentAndAnotherTimesOutOnce) {
    // Far more polls than the test makes, so neither request gets an id and only a cancel or the
    // timeout can end them.
    m_control.te_ctl_set_pending_polls("submit_get_play_id_opt", 1000000);
    m_target->engineTask = NewEngineTask();
    ASSERT_EQ(Request(), S_OK);
    // The request is found by its callback; the answer 1 is the number cancelled.
    EXPECT_EQ(m_host.executor().CancelCommands(m_callback->AsCallback()), 1);
    ASSERT_EQ(Request(), S_OK);
    TickPastTheTimeout();
    // A single entry proves two things: the cancelled request reported nothing, and the second
    // reported its timeout just once.
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{kEngineRequestTimedOut});
}

}  // namespace
}  // namespace ZkTorvane::testing
