/*
 * Checks how the status request turns engine answers into the target's status, count and GCID, and
 * when it asks again, waits or gives up. Request drives one request through Prepare and the
 * executor, Answer sets the engine's reply, and Tick polls once. Submits counts the questions that
 * reached the engine, which tells the waiting path from the asking path.
 */
#include "task/fileop/VipResourceInfoStatusRequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "task/fileop/FileOperatorRequestTestSupport.h"

namespace ZkTorvane::testing {
namespace {

using CStatusCallback = CompletionRecorder<IVipResourceInfoStatusCallback>;

class VipResourceInfoStatusRequestTest : public FamilyRequestTest {
protected:
    void SetUp() override {
        FamilyRequestTest::SetUp();
        m_target->engineTask = NewEngineTask();
        // Answers are ready at the first poll, so one Tick is enough to finish a request.
        m_control.te_ctl_set_default_pending_polls(0);
    }
    HRESULT Request(bool resubmit) {
        auto request = std::make_unique<CVipResourceInfoStatusRequest>(m_target.Get());
        EXPECT_EQ(request->SetCallback(m_callback->AsCallback(), nullptr, 1), S_OK);
        const HRESULT hr = request->Prepare(resubmit);
        if (hr != S_OK) return hr;
        return m_host.executor().Submit(std::move(request));
    }
    // The engine's answer: this count and state.
    void Answer(uint64_t count, uint64_t state) {
        // The order matters: count first, then state, as the query hands them out.
        const uint64_t values[] = {count, state};
        m_control.te_ctl_set_answer_values("query_get_acc_cdn_res_count_and_gcid_result", values,
                                           2);
    }
    uint32_t Submits() {
        return m_control.te_ctl_call_count("submit_get_acc_cdn_res_count_and_gcid_opt");
    }

    os::ComPtr<CVipTargetDouble> m_target = os::ComObject<CVipTargetDouble>::Create();
    os::ComPtr<CStatusCallback> m_callback = os::ComObject<CStatusCallback>::Create();
};

// Stored count and GCIDs carry over from row to row. Only the first row stores a count, so 5 stays
// in the others, and only the two rows with state 2 add a GCID, so the total stops at 2.
TEST_F(VipResourceInfoStatusRequestTest, EngineStatesMapToTheStatus) {
    struct Case {
        uint64_t count;
        uint64_t state;
        uint32_t status;
        uint32_t storedCount;
        size_t gcids;
    } cases[] = {
        {5, 2, kVipStatusWithResources, 5, 1},
        {0, 2, kVipStatusWithoutResources, 5, 2},
        {4, 1, 1, 5, 2},
        {4, 7, kNoVipStatus, 5, 2},
    };
    uint8_t gcid[20] = {9};
    m_control.te_ctl_set_task_ids(m_target->engineTask, nullptr, gcid);
    for (const Case& c : cases) {
        // Labels a row by state and count: state 2 with count 5 traces as 205.
        SCOPED_TRACE(c.state * 100 + c.count);
        m_callback->completions.clear();
        // Without this reset the status left by the first row would make the next Prepare complete
        // at once.
        m_target->status = kNoVipStatus;
        Answer(c.count, c.state);
        ASSERT_EQ(Request(false), S_OK);
        Tick();
        EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});
        EXPECT_EQ(m_target->status, c.status);
        EXPECT_EQ(m_target->count, c.storedCount);
        EXPECT_EQ(m_target->gcids.size(), c.gcids);
    }
    EXPECT_EQ(m_target->gcids[0][0], 9);
}

// The resubmit flag is set to show that it makes no difference once the status is known.
TEST_F(VipResourceInfoStatusRequestTest, AKnownStatusCompletesAtOnce) {
    m_target->status = kVipStatusWithoutResources;
    EXPECT_EQ(Request(true), S_FALSE);
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(Submits(), 0u);
}

TEST_F(VipResourceInfoStatusRequestTest, TheResubmitFlagAsksAgainUntilTheEngineDecides) {
    Answer(0, 1);
    ASSERT_EQ(Request(true), S_OK);
    Tick();
    // One question came from Submit, the other from Query after it read state 1. The status 1 is
    // stored although the request goes on.
    EXPECT_EQ(Submits(), 2u);
    EXPECT_TRUE(m_callback->completions.empty());
    EXPECT_EQ(m_target->status, 1u);
    // Answers the second question, which is still open, so no new Request is needed.
    Answer(3, 2);
    Tick();
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_target->status, kVipStatusWithResources);
}

TEST_F(VipResourceInfoStatusRequestTest, ATaskThatSkipsBlockRefreshWaitsForItsRefresh) {
    m_target->skips = true;
    // The target has no status yet and the flag is off, so the query made within Submit fails at
    // once.
    EXPECT_EQ(Request(false), E_FAIL) << "nothing to wait for";
    ASSERT_EQ(Request(true), S_OK);
    Tick();
    EXPECT_TRUE(m_callback->completions.empty());
    // Stands in for the task's own refresh, which the pending request notices at its next poll.
    m_target->status = kVipStatusWithResources;
    Tick();
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(Submits(), 0u);
}

// The flag is on, yet nothing is asked again: a failed query leaves Query before the resubmit
// step.
TEST_F(VipResourceInfoStatusRequestTest, AGoneEngineTaskFailsAndGivesTheHandleBack) {
    ASSERT_EQ(Request(true), S_OK);
    ASSERT_EQ(CDownloadInterface::Functions().delete_task(m_target->engineTask), 0);
    Tick();
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{E_FAIL});
}

TEST_F(VipResourceInfoStatusRequestTest, ACancelledRequestIsSilentAndAnotherTimesOutOnce) {
    m_control.te_ctl_set_pending_polls("submit_get_acc_cdn_res_count_and_gcid_opt", 1000000);

    ASSERT_EQ(Request(false), S_OK);
    EXPECT_EQ(m_host.executor().CancelCommands(m_callback->AsCallback()), 1);
    ASSERT_EQ(Request(false), S_OK);
    TickPastTheTimeout();
    // One entry from two requests: the timeout of the second, none from the cancelled first.
    EXPECT_EQ(m_callback->completions, std::vector<HRESULT>{kEngineRequestTimedOut});
}

}  // namespace
}  // namespace ZkTorvane::testing
