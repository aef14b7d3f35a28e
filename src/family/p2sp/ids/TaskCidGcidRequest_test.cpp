/*
 * Runs CTaskCidGcidRequest against a scripted engine and a task double that records what the
 * request does to it. A submitting test first gives the engine the ids to answer with, then
 * submits through the host's executor and moves time on with Tick, since the answer is not there
 * when Start returns. What it checks afterwards is the double's fields and the engine's call
 * count. The last test needs neither engine nor task, because it calls the static ReadEngineId
 * directly.
 */
#include "family/p2sp/ids/TaskCidGcidRequest.h"

#include <gtest/gtest.h>

#include "task/RequestTestSupport.h"

namespace ZkTorvane {
namespace {

// All bytes get the same value, so two ids with different fills are never equal and equal fills
// always compare equal.
CHashId20 Id(uint8_t fill) {
    uint8_t bytes[CHashId20::kSize];
    std::fill(std::begin(bytes), std::end(bytes), fill);
    return CHashId20(bytes, sizeof bytes);
}

// Plain fields stand in for a task's state, so a test sets them directly before Start. The setters
// store the id and also log the changed flag, which lets a test tell a setter that was not called
// (empty vector) from one called with false.
class Task : public ITaskIdsOwner {
public:
    using Interfaces = os::InterfaceMap<ITaskIdsOwner>;
    int32_t engineTask = NoEngineTask;
    bool pending = false;
    std::optional<CHashId20> cid;
    std::optional<CHashId20> gcid;
    std::vector<bool> cidChanges;
    std::vector<bool> gcidChanges;
    // Only a count: the double hashes nothing, so cid stays empty after StartLocalHash.
    int hashes = 0;
    int resets = 0;

    int32_t GetEngineTaskId() override { return engineTask; }
    bool IsIdRequestPending() override { return pending; }
    void SetIdRequestPending(bool value) override { pending = value; }
    bool BelongsToTaskManager() override { return true; }
    std::optional<CHashId20> GetCid() override { return cid; }
    std::optional<CHashId20> GetGcid() override { return gcid; }
    void SetCid(const std::optional<CHashId20>& id, bool changed) override {
        cid = id;
        cidChanges.push_back(changed);
    }
    void SetGcid(const std::optional<CHashId20>& id, bool changed) override {
        gcid = id;
        gcidChanges.push_back(changed);
    }
    void StartLocalHash() override { ++hashes; }
    void ResetResources() override { ++resets; }
    std::u16string GetFilePath() override { return u"/d/f"; }
    void SetLocalHashPending(bool) override {}
    void OnFinishedFileMissing() override {}

protected:
    // Protected, so no test can put a Task on the stack or delete it; os::ComObject creates it and
    // the ComPtr releases it.
    ~Task() = default;
};

class TaskCidGcidRequestTest : public testing::FamilyRequestTest {
protected:
    void SetUp() override {
        FamilyRequestTest::SetUp();
        m_task->engineTask = NewEngineTask();
    }
    // The request is not deleted here, because the executor owns it once submitted. A non-zero
    // answer from SetTask fails the test but does not stop the submission.
    HRESULT Start(bool finished = false) {
        auto* request = new CTaskCidGcidRequest;
        EXPECT_EQ(request->SetTask(m_task.Get(), finished), 0);
        return m_host.executor().Submit(request);
    }
    // A null id is passed on as null, which makes the engine report that id as unknown.
    void EngineIds(const CHashId20* cid, const CHashId20* gcid) {
        m_control.te_ctl_set_task_ids(m_task->engineTask, cid ? cid->Data() : nullptr,
                                      gcid ? gcid->Data() : nullptr);
    }
    os::ComPtr<Task> m_task = os::ComObject<Task>::Create();
};

// A task's first ids are a change like any other: stored and shown.
TEST_F(TaskCidGcidRequestTest, FirstIdsAreStoredWithoutResettingResources) {
    // The pending flag has to be up before the first tick and down at the end, so it covers the
    // whole time the engine is working.
    const CHashId20 cid = Id(1), gcid = Id(2);
    EngineIds(&cid, &gcid);
    ASSERT_EQ(Start(), S_OK);
    EXPECT_TRUE(m_task->pending);
    Tick(3);
    EXPECT_EQ(m_task->cid, cid);
    EXPECT_EQ(m_task->gcid, gcid);
    // Comparing the whole vector checks two things: the setter ran once, and it ran with true.
    EXPECT_EQ(m_task->cidChanges, std::vector<bool>{true});
    EXPECT_EQ(m_task->gcidChanges, std::vector<bool>{true});
    EXPECT_EQ(m_task->resets, 0);
    EXPECT_FALSE(m_task->pending) << "cleared when the request is deleted";
    EXPECT_FALSE(m_host.executor().IsBusy());
}

TEST_F(TaskCidGcidRequestTest, AReplacedIdResetsResourcesAndTheSameIdChangesNothing) {
    // The engine repeats the CID and replaces the GCID 2 with 3. The repeated one is still stored,
    // with changed = false; the replaced one is stored with true, and one reset follows for the
    // pair.
    const CHashId20 cid = Id(1), gcid = Id(2), other = Id(3);
    m_task->cid = cid;
    m_task->gcid = gcid;
    EngineIds(&cid, &other);
    ASSERT_EQ(Start(), S_OK);
    Tick(3);
    EXPECT_EQ(m_task->cidChanges, std::vector<bool>{false});
    EXPECT_EQ(m_task->gcidChanges, std::vector<bool>{true});
    EXPECT_EQ(m_task->gcid, other);
    EXPECT_EQ(m_task->resets, 1);
}

TEST_F(TaskCidGcidRequestTest, AnUnknownCidOfAFinishedTaskIsHashedLocally) {
    const CHashId20 gcid = Id(2);
    EngineIds(nullptr, &gcid);  // the engine answers twenty "0" characters
    ASSERT_EQ(Start(true), S_OK);
    EXPECT_TRUE(m_task->pending);
    Tick(3);
    EXPECT_FALSE(m_task->cid.has_value());
    // The local hash has only been started by now, yet pending is cleared below: the flag covers
    // the engine request, not the hash.
    EXPECT_EQ(m_task->hashes, 1);
    EXPECT_FALSE(m_task->pending);
}

// An unknown answer is no news: a video-on-demand link's CID (or a hashed one)
// stays, and nothing starts anew.
TEST_F(TaskCidGcidRequestTest, AnUnknownIdKeepsTheIdTheTaskHas) {
    const CHashId20 linkCid = Id(7), gcid = Id(2);
    m_task->cid = linkCid;
    EngineIds(nullptr, &gcid);
    ASSERT_EQ(Start(), S_OK);
    Tick(3);
    EXPECT_EQ(m_task->cid, linkCid);
    // Empty rather than {false}: for an unknown id SetCid is not called at all, unlike for an id
    // that is the same.
    EXPECT_TRUE(m_task->cidChanges.empty());
    EXPECT_EQ(m_task->gcid, gcid);
    EXPECT_EQ(m_task->resets, 0);
}

// A finished task asks on every refresh: a second request of the finished kind
// waits for the one with the engine instead of submitting again.
TEST_F(TaskCidGcidRequestTest, AFinishedKindRequestWaitsForTheOneOutstanding) {
    const CHashId20 cid = Id(1), gcid = Id(2);
    EngineIds(&cid, &gcid);
    ASSERT_EQ(Start(true), S_OK);
    ASSERT_EQ(Start(true), S_OK);
    // Checked before any tick, so the second request is known to have held back at its own start,
    // and again at the end, so it did not submit later either.
    EXPECT_EQ(Calls("submit_get_part_cid_opt"), 1u);
    // One tick more than the single-request tests use, which leaves the waiting request time to
    // end as well.
    Tick(4);
    EXPECT_FALSE(m_host.executor().IsBusy());
    EXPECT_EQ(Calls("submit_get_part_cid_opt"), 1u);
    EXPECT_EQ(m_task->hashes, 0);
}

// The same waiting rule for requests that are not of the finished kind: two starts, one engine
// submission, and both requests leave the executor.
TEST_F(TaskCidGcidRequestTest, ASecondRequestWaitsForTheFirstWithoutSubmitting) {
    const CHashId20 cid = Id(1), gcid = Id(2);
    EngineIds(&cid, &gcid);
    ASSERT_EQ(Start(), S_OK);
    ASSERT_EQ(Start(), S_OK);
    EXPECT_EQ(Calls("submit_get_part_cid_opt"), 1u);
    Tick(4);
    EXPECT_EQ(m_task->gcid, gcid);
    EXPECT_FALSE(m_host.executor().IsBusy()) << "both completed";
    EXPECT_EQ(Calls("submit_get_part_cid_opt"), 1u);
}

TEST_F(TaskCidGcidRequestTest, ReadsTheEnginesUnknownIdAsNone) {
    // Unknown comes in two forms, twenty "0" characters and twenty zero bytes. A length of 19 is
    // refused even though the bytes would make an id.
    const uint8_t zeros[20] = {};
    EXPECT_FALSE(CTaskCidGcidRequest::ReadEngineId(
        reinterpret_cast<const uint8_t*>("00000000000000000000"), 20));
    EXPECT_FALSE(CTaskCidGcidRequest::ReadEngineId(zeros, 20));
    EXPECT_FALSE(CTaskCidGcidRequest::ReadEngineId(Id(1).Data(), 19));
    EXPECT_EQ(CTaskCidGcidRequest::ReadEngineId(Id(1).Data(), 20), Id(1));
}

}  // namespace
}  // namespace ZkTorvane
