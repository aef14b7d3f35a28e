/*
 * Exercises the count request against a controllable engine and a double of the file operator.
 * Request() prepares and submits as a caller would, Answer() sets what the engine will report, and
 * Tick() lets the processor poll. The callback's recorded results show when the request ended and
 * how, while the double's map shows what was stored.
 */
#include "task/fileop/CdnResourceCountRequest.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "task/request/TaskRequestTestSupport.h"

namespace ZkTorvane {
namespace {

using CCountCallback = CRecordingCallback<ICdnResourceCountCallback>;

class COperatorDouble : public ICdnResourceCountTarget {
public:
    using Interfaces = os::InterfaceMap<ICdnResourceCountTarget>;
    int32_t GetEngineTaskId() override { return engineTask; }
    uint32_t GetFileIndex() override { return 0; }
    bool PassesStatusGuard() override { return guard; }
    bool AreCdnResourceCountsValid() override { return valid; }
    // Stored without any check, so an empty map proves that the request passed nothing on.
    void SetCdnResourceCount(uint32_t kind, uint32_t count) override { counts[kind] = count; }
    void SetCdnResourceCountsValid() override { valid = true; }

    int32_t engineTask = NoEngineTask;
    bool guard = true;
    bool valid = false;
    std::map<uint32_t, uint32_t> counts;

protected:
    ~COperatorDouble() = default;
};

class CdnResourceCountRequestTest : public TaskRequestFixture {
protected:
    void SetUp() override {
        TaskRequestFixture::SetUp();
        int32_t id = NoEngineTask;
        ASSERT_EQ(m_task.task->CreateEngineTask(&id), S_OK);
        m_operator->engineTask = m_task.task->GetEngineTask();
        // With no pending polls a submission is answered at the first tick.
        m_control.te_ctl_set_pending_polls("submit_get_count_of_resource", 0);
    }
    HRESULT Request(uint32_t room) {
        auto request = std::make_unique<CCdnResourceCountRequest>(m_operator.Get());
        EXPECT_EQ(request->SetCallback(static_cast<ICdnResourceCountCallback*>(m_callback.Get()),
                                       nullptr, 1),
                  S_OK);
        const HRESULT hr = request->Prepare(room);
        // On S_FALSE the request has already told its callback, so it is destroyed here without
        // being submitted.
        if (hr != S_OK) return hr;
        return m_host.executor().Submit(std::move(request));
    }
    // The engine's answer: these {kind, count} entries, state `state`.
    void Answer(std::vector<te_resource_count_entry> entries, uint64_t state = 2) {
        // An empty list gives zero bytes; sizeof does not evaluate entries[0], so nothing is read
        // from the empty vector.
        m_control.te_ctl_set_answer_bytes("query_get_count_of_resource", entries.data(),
                                          uint32_t(entries.size() * sizeof(entries[0])));
        m_control.te_ctl_set_answer_values("query_get_count_of_resource", &state, 1);
    }
    uint32_t Submits() { return m_control.te_ctl_call_count("submit_get_count_of_resource"); }

    os::ComPtr<COperatorDouble> m_operator = os::ComObject<COperatorDouble>::Create();
    os::ComPtr<CCountCallback> m_callback = os::ComObject<CCountCallback>::Create();
};

TEST_F(CdnResourceCountRequestTest, ValidCountsCompleteAtOnceWithoutTheEngine) {
    m_operator->valid = true;
    EXPECT_EQ(Request(4), S_FALSE);
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(Submits(), 0u);
}

TEST_F(CdnResourceCountRequestTest, TheEngineCountsReachTheOperator) {
    Answer({{1, 10}, {3, 30}});
    ASSERT_EQ(Request(4), S_OK);
    Tick();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_operator->counts, (std::map<uint32_t, uint32_t>{{1, 10}, {3, 30}}));
    EXPECT_TRUE(m_operator->valid);
}

// The room is 2 and the engine claims more, so even the two entries that would fit are not stored.
TEST_F(CdnResourceCountRequestTest, ACountAboveTheRoomFailsAndStoresNothing) {
    Answer({{1, 10}, {2, 20}, {3, 30}});
    m_control.te_ctl_set_overstated_count("query_get_count_of_resource", 1);
    ASSERT_EQ(Request(2), S_OK);
    Tick();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_FAIL});
    EXPECT_TRUE(m_operator->counts.empty());
    EXPECT_FALSE(m_operator->valid);
}

TEST_F(CdnResourceCountRequestTest, AnUnfinishedStateIsSubmittedAgainOnTheSameTick) {
    Answer({}, 1);
    ASSERT_EQ(Request(4), S_OK);
    Tick();
    // One submission from Request and one from the query that found state 1. The callback hears
    // nothing until a later answer is complete.
    EXPECT_EQ(Submits(), 2u);
    EXPECT_TRUE(m_callback->results.empty());
    Answer({{5, 1}});
    Tick();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_operator->counts, (std::map<uint32_t, uint32_t>{{5, 1}}));
}

TEST_F(CdnResourceCountRequestTest, TheStatusGuardRefusesWithoutAnEngineCall) {
    m_operator->guard = false;
    EXPECT_EQ(Request(4), E_FAIL);
    EXPECT_EQ(Submits(), 0u);
    // A refusal at submission is reported by the return value alone. Once the request has been
    // accepted, as in the second half, the same refusal reaches the callback instead.
    EXPECT_TRUE(m_callback->results.empty());

    m_operator->guard = true;
    Answer({}, 1);
    ASSERT_EQ(Request(4), S_OK);
    // Lowered after the submission, so the guard is met again only when the query wants to
    // resubmit.
    m_operator->guard = false;
    Tick();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{E_FAIL}) << "no resubmission";
}

TEST_F(CdnResourceCountRequestTest, AnEngineThatNeverAnswersTimesOut) {
    // Far more polls than the test makes, so only the timeout can end the request.
    m_control.te_ctl_set_pending_polls("submit_get_count_of_resource", 1000000);
    ASSERT_EQ(Request(4), S_OK);
    TickPastTheTimeout();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kEngineRequestTimedOut});
}

}  // namespace
}  // namespace ZkTorvane
