#include "task/resource/ResourceSubmission.h"

#include "task/resource/ResourceTestSupport.h"

namespace ZkTorvane {
namespace {

using ResourceSubmissionTest = EngineTaskTest;

TEST_F(ResourceSubmissionTest, ResendsUntilAcceptedAndGivesEveryHandleBack) {
    CResourceSubmission submission;
    auto submit = [this](te_handle* handle) { return SubmitServer(u"http://s/1", handle); };
    submission.Resubmit(submit);  // submits
    EXPECT_TRUE(submission.IsOutstanding());
    submission.Resubmit(submit);  // pending
    EXPECT_EQ(Calls("submit_add_server_resource_ex_u_opt"), 1u);
    submission.Resubmit(submit);  // accepted: no new submit
    EXPECT_TRUE(submission.IsAccepted());
    EXPECT_FALSE(submission.IsOutstanding());
    EXPECT_EQ(Calls("submit_add_server_resource_ex_u_opt"), 1u);
    // Accepted but no longer listed: the caller resends it.
    submission.Resubmit(submit);
    EXPECT_FALSE(submission.IsAccepted());
    EXPECT_EQ(Calls("submit_add_server_resource_ex_u_opt"), 2u);
    // A repeated addition resets it while outstanding: its handle goes back.
    submission.Reset();
    EXPECT_FALSE(submission.IsOutstanding());
    EXPECT_EQ(m_control.te_ctl_live_count(TE_CTL_LIVE_HANDLES), 0u);
}

TEST_F(ResourceSubmissionTest, RefusalsAndLostHandlesSendAgain) {
    CResourceSubmission submission;
    auto submit = [this](te_handle* handle) { return SubmitServer(u"http://s/1", handle); };
    m_control.te_ctl_push_result("submit_add_server_resource_ex_u_opt", -2);
    submission.Resubmit(submit);
    EXPECT_FALSE(submission.IsOutstanding());
    submission.Resubmit(submit);
    m_control.te_ctl_finish_handle(
        m_control.te_ctl_last_handle("submit_add_server_resource_ex_u_opt"));
    m_control.te_ctl_push_result("query_opt_result_long", -2);
    submission.Resubmit(submit);  // refused answer: nothing submitted, sent again at once
    EXPECT_TRUE(submission.IsOutstanding());
    EXPECT_EQ(Calls("submit_add_server_resource_ex_u_opt"), 3u);
    // The engine forgot the handle (its task went): not released a second time.
    ASSERT_EQ(Engine().delete_task(m_task), 0);
    m_control.te_ctl_reset();
    ASSERT_TRUE(m_control.ResetInitialised());
    submission.Resubmit([](te_handle*) { return -12; });
    EXPECT_FALSE(submission.IsOutstanding());
}

}  // namespace
}  // namespace ZkTorvane
