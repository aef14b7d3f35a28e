/*
 * Drives the switch request through submit and completion on the test engine, and checks its state
 * mapping on its own.
 */
#include "family/bt/SwitchP2spSubTaskRequest.h"

#include <gtest/gtest.h>

#include "family/helper/FamilyRequestCallbacks.h"
#include "task/RequestTestSupport.h"

namespace ZkTorvane {
namespace {

using Extra = testing::CompletionRecorder<ISwitchP2spSubTaskCallback>;

class SwitchP2spSubTaskRequestTest : public testing::FamilyRequestTest {};

// 11 and 22 differ, so the logged engine call shows their order.
TEST_F(SwitchP2spSubTaskRequestTest, PassesTheValuesInTheEnginesOrderAndMapsItsState) {
    // A state other than 0, so a result that skipped the mapping could not pass for the expected
    // one.
    const uint64_t state = 3;
    m_control.te_ctl_set_answer_values("query_switch_p2sp_sub_task_result", &state, 1);
    auto extra = os::ComObject<Extra>::Create();
    auto* request = new CSwitchP2spSubTaskRequest;
    const int32_t task = NewEngineTask();
    EXPECT_EQ(request->SetParameters(task, 11, 22), 0);
    ASSERT_EQ(Submit(request, extra.Get()), S_OK);
    // The completion arrives through the ticks, not from Submit.
    Tick(2);
    EXPECT_EQ(extra->completions, std::vector<HRESULT>{kSecondFileWithoutCid});
    EXPECT_NE(
        LastCall("submit_switch_p2sp_sub_task_opt").find("(" + std::to_string(task) + ",22,11,"),
        std::string::npos)
        << LastCall("submit_switch_p2sp_sub_task_opt");
}

// The index in the list is the state. The ninth entry, state 8, stands for the unknown ones that
// fall to the default.
TEST_F(SwitchP2spSubTaskRequestTest, MapsEveryState) {
    const HRESULT expected[] = {S_OK,
                                S_FALSE,
                                kSecondFileNotSelected,
                                kSecondFileWithoutCid,
                                kFirstFileNotDispatched,
                                E_FAIL,
                                E_FAIL,
                                kSubTaskSwitchState7,
                                S_OK};
    for (uint32_t state = 0; state < std::size(expected); ++state)
        EXPECT_EQ(CSwitchP2spSubTaskRequest::MapSwitchState(state), expected[state]) << state;
}

// SetParameters accepts any id without checking it; the refusal comes from the submit itself. The
// caller learns of it from the return value alone, and the callback is not called as well.
TEST_F(SwitchP2spSubTaskRequestTest, AnUnknownEngineTaskIsRefused) {
    auto extra = os::ComObject<Extra>::Create();
    auto* request = new CSwitchP2spSubTaskRequest;
    EXPECT_EQ(request->SetParameters(NoEngineTask, 1, 2), 0);
    EXPECT_EQ(Submit(request, extra.Get()), E_FAIL);
    EXPECT_TRUE(extra->completions.empty());
}

}  // namespace
}  // namespace ZkTorvane
