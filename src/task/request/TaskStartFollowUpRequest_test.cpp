/*
 * Checks the start follow-up in two ways: by asking ResultOfStatus directly, and by submitting the
 * request to the executor with a recording callback. Ticks drive the polls, and the fake task's
 * onRefresh hook plays the engine that settles the status. Without that hook the status stays as
 * the test set it.
 */
#include "task/request/TaskStartFollowUpRequest.h"

#include <gtest/gtest.h>

#include <vector>

#include "task/request/TaskRequestTestSupport.h"

namespace ZkTorvane {
namespace {

using CStartCallback = CRecordingCallback<ITaskStartCallback>;

class TaskStartFollowUpRequestTest : public TaskRequestFixture {
protected:
    HRESULT Submit(HRESULT stored) {
        auto request = std::make_unique<CTaskStartFollowUpRequest>(m_task.basic.Get(), stored);
        EXPECT_EQ(request->SetCallback(static_cast<ITaskStartCallback*>(m_callback.Get()),
                                       static_cast<ITaskBasic*>(m_task.basic.Get()), 9),
                  S_OK);
        return m_host.executor().Submit(std::move(request));
    }
    os::ComPtr<CStartCallback> m_callback = os::ComObject<CStartCallback>::Create();
};

TEST_F(TaskStartFollowUpRequestTest, EachStatusGivesItsAnswer) {
    // The first row stores E_FAIL and still expects E_PENDING, because a pending status outranks
    // the stored result. The third shows a stored result outranking Started.
    struct Case {
        uint32_t status;
        HRESULT stored;
        HRESULT expected;
    } cases[] = {
        {TS_StartPending, E_FAIL, E_PENDING},
        {TS_Started, S_OK, S_OK},
        {TS_Started, kEngineTaskCreatedAnew, kEngineTaskCreatedAnew},
        {TS_StartWaiting, S_OK, kAlreadyStartWaiting},
        {TS_Succeeded, S_OK, kTaskAlreadyComplete},
        {TS_Seeding, S_OK, kTaskAlreadyComplete},
        {TS_Failed, S_OK, E_FAIL},
        {TS_Stopped, S_OK, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        m_task.basic->SetStatusBits(c.status);
        CTaskStartFollowUpRequest request(m_task.basic.Get(), c.stored);
        EXPECT_EQ(request.ResultOfStatus(), c.expected);
    }
}

TEST_F(TaskStartFollowUpRequestTest, RefreshesUntilTheTaskLeavesStartPending) {
    Given(TS_StartPending, true);
    ASSERT_EQ(Submit(S_OK), S_OK);
    Tick();
    EXPECT_TRUE(m_callback->results.empty());
    // Set after the first tick, so the refreshes at submission and at that tick leave the task
    // pending. The second tick's refresh settles it, which makes three refreshes in all.
    m_task.task->onRefresh = [&] { m_task.basic->SetStatus(TS_Started); };
    Tick();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
    EXPECT_EQ(m_callback->cookies, std::vector<uint32_t>{9});
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "RefreshTaskDetailStatus 0"), 3)
        << "at submission and at each tick";
}

TEST_F(TaskStartFollowUpRequestTest, ABitTorrentTaskOf500FilesIsNotRefreshedOnEachPoll) {
    m_task.basic->SetType(kTaskTypeBt);
    Given(TS_StartPending, true);
    // The two counts sit on either side of kLargeBtTaskFileEntries: 499 is refreshed once at
    // submission, 500 not at all. The log is cleared each round and no tick runs, so only the
    // current submission is counted.
    for (const uint32_t files : {499u, 500u}) {
        SCOPED_TRACE(files);
        m_log.clear();
        m_task.task->fileEntries = files;
        ASSERT_EQ(Submit(S_OK), S_OK);
        EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "RefreshTaskDetailStatus 0"),
                  files < 500 ? 1 : 0);
    }
}

TEST_F(TaskStartFollowUpRequestTest, AStatusAlreadySettledCompletesAtSubmission) {
    Given(TS_Started, true);
    // The first query already finds Started, so the callback hears S_OK inside Submit, which
    // reports the finished request as S_FALSE.
    EXPECT_EQ(Submit(S_OK), S_FALSE);
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{S_OK});
}

TEST_F(TaskStartFollowUpRequestTest, AStartThatNeverSettlesTimesOut) {
    // No onRefresh hook is set, so each poll finds StartPending until the timeout ends the
    // request.
    Given(TS_StartPending, true);
    ASSERT_EQ(Submit(S_OK), S_OK);
    TickPastTheTimeout();
    EXPECT_EQ(m_callback->results, std::vector<HRESULT>{kEngineRequestTimedOut});
}

}  // namespace
}  // namespace ZkTorvane
