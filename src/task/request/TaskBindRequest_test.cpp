/*
 * Drives StartBindTaskAsync through the request fixture and checks who reports to the callback and
 * who owns the engine task. Starts are observed as text entries in the manager's operations, and
 * the engine's answers and delays are arranged through its control functions. Ticks move a pending
 * request on, so results before a tick are those of the submission itself. The cases cover both
 * kinds of bind, failures during creation, and a start that is refused.
 */
#include "task/request/TaskBindRequest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/KernelResults.h"
#include "task/request/TaskRequestTestSupport.h"

namespace ZkTorvane {
namespace {

using CStartCallback = CRecordingCallback<ITaskStartCallback>;

class TaskBindRequestTest : public TaskRequestFixture {
protected:
    // The second value and the cookie are fixed at 2 and 4, as the tests vary just the first value
    // and the kind.
    HRESULT Bind(int32_t first, int32_t kind) {
        return m_task.basic->StartBindTaskAsync(
            first, 2, kind, static_cast<ITaskStartCallback*>(m_callback.Get()), 4);
    }
    std::vector<std::string> Starts() { return m_manager.operations; }
    te_task_id Created() { return m_control.te_ctl_last_task_id(); }

    os::ComPtr<CStartCallback> m_callback = os::ComObject<CStartCallback>::Create();
};

TEST_F(TaskBindRequestTest, ACreatedTransferTaskIsHandedToTheStartWithTheCallback) {
    // One pending poll is used up by the query that Submit makes itself, so the start appears only
    // after the tick.
    m_control.te_ctl_set_pending_polls("submit_create_transfer_task_opt", 1);
    ASSERT_EQ(Bind(11, 1), S_OK);
    EXPECT_TRUE(Starts().empty()) << "the engine is still creating the task";
    Tick();
    const te_task_id created = Created();
    EXPECT_EQ(Starts(),
              std::vector<std::string>{"Start 0 " + std::to_string(created) + " callback"});
    EXPECT_TRUE(m_callback->results.empty()) << "the start tells the callback, not the bind";
    EXPECT_EQ(m_control.te_ctl_task_exists(created), 1) << "the start owns it now";
    // The request gave up ownership when it queued the start and will not delete the engine task,
    // so the test does.
    CDownloadInterface::Functions().delete_task(created);
}

TEST_F(TaskBindRequestTest, ANamedEngineTaskIsStartedAtOnce) {
    // Nothing has to be created, so the start is queued during the call and no tick is needed. 77
    // is passed through as the engine task id.
    EXPECT_EQ(Bind(77, 2), S_FALSE);
    EXPECT_EQ(Starts(), std::vector<std::string>{"Start 0 77 callback"});
    EXPECT_EQ(m_control.te_ctl_call_count("submit_create_transfer_task_opt"), 0u);
    EXPECT_TRUE(m_callback->results.empty());
}

TEST_F(TaskBindRequestTest, FailuresReachTheCallbackOnceAndDeleteWhatTheBindCreated) {
    struct Case {
        const char* what;
        std::function<void(zk::testing::EngineControl&)> arrange;
        HRESULT expected;
    } cases[] = {
        {"created 0",
         [](zk::testing::EngineControl& engine) {
             const uint64_t notCreated = 0;
             engine.te_ctl_set_answer_values("query_create_transfer_task_result", &notCreated, 1);
         },
         kEngineTaskNotCreated},
        {"query failed",
         [](zk::testing::EngineControl& engine) {
             engine.te_ctl_push_result("query_create_transfer_task_result", -5);
         },
         kEngineTaskNotCreated},
        {"timed out",
         [](zk::testing::EngineControl& engine) {
             // Far more pending polls than the test makes, so the request can end only by its
             // timeout.
             engine.te_ctl_set_pending_polls("submit_create_transfer_task_opt", 1000000);
         },
         kEngineRequestTimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the answers arranged for the previous case, which would otherwise carry over into
        // this one.
        ASSERT_TRUE(m_control.ResetInitialised());
        m_callback->results.clear();
        c.arrange(m_control);
        ASSERT_EQ(Bind(11, 1), S_OK);
        // Taken before the ticks, so that the id can still be checked after the request has ended
        // and deleted the engine task.
        const te_task_id created = Created();
        TickPastTheTimeout();
        EXPECT_EQ(m_callback->results, std::vector<HRESULT>{c.expected});
        EXPECT_EQ(m_control.te_ctl_task_exists(created), 0) << "not left in the engine";
        EXPECT_TRUE(Starts().empty());
    }
}

TEST_F(TaskBindRequestTest, ARefusedCreationAnswersAtOnceWithoutCallback) {
    m_control.te_ctl_push_result("submit_create_transfer_task_opt", -1);
    // The creation fails inside Submit, so the caller has the error as the return value and a
    // callback would report it twice.
    EXPECT_EQ(Bind(11, 1), kEngineTaskNotCreated);
    EXPECT_TRUE(m_callback->results.empty());
    EXPECT_TRUE(Starts().empty());
}

TEST_F(TaskBindRequestTest, AStartThatIsRefusedIsReportedByTheBindOnce) {
    m_manager.prepareResult = kPreDownloadTask;
    EXPECT_EQ(Bind(77, 2), kPreDownloadTask) << "refused at submission: answered, nobody called";
    EXPECT_TRUE(m_callback->results.empty());

    // The refusal set above still applies, but here it comes up after the call has returned S_OK,
    // so the callback is the way the caller learns of it.
    ASSERT_EQ(Bind(11, 1), S_OK);
    Tick();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kPreDownloadTask});
    // Ownership passes before the start is queued, even when the start is refused, so the request
    // leaves this engine task alone and the test removes it.
    CDownloadInterface::Functions().delete_task(Created());
}

}  // namespace
}  // namespace ZkTorvane
