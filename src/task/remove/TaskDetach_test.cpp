/*
 * Runs DetachTask against a double of the task manager and checks the order of its steps and the
 * lifetime of the objects involved. The double and the linked task write to one shared log, so
 * calls on both sides can be compared as a single sequence. One test keeps an outside reference to
 * the task across the detach; the other makes the keeper's reference the one that is dropped
 * halfway. The fixture loads and resets the engine control before each test.
 */
#include "task/remove/TaskDetach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "task/TaskCoreTestSupport.h"
#include "testing/EngineControl.h"

namespace ZkTorvane {
namespace {

// The task manager's side, logging into the task's log; PurgeTask drops the
// keeper's reference when one is given to it.
class CDetachTargetDouble final : public ITaskDetachTarget {
public:
    explicit CDetachTargetDouble(std::vector<std::string>* log) : m_log(log) {}
    void RemoveTaskFromViews(CTaskBasic* basic) override { Log("views", basic); }
    // Logs before letting go, since Log reads the task id from the basic. The events that follow
    // read it again, so the basic has to survive this call.
    void PurgeTask(CTaskBasic* basic) override {
        Log("purge", basic);
        keeperReference = nullptr;
    }
    void FireTaskBasicUninitialized(CTaskBasic* basic) override { Log("Uninitialized", basic); }
    void FireTaskDestroyed(CTaskBasic* basic) override { Log("TaskDestroyed", basic); }

    os::ComPtr<CTaskBasic> keeperReference;

private:
    void Log(const char* what, CTaskBasic* basic) {
        m_log->push_back(std::string(what) + " " + std::to_string(basic->GetTaskId()));
    }
    std::vector<std::string>* m_log;
};

class TaskDetachTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
    }

    zk::testing::EngineControl m_control;
    CFakeTaskManager m_manager;
    std::vector<std::string> m_log;
    CDetachTargetDouble m_target{&m_log};
};

TEST_F(TaskDetachTest, TakesTheTaskOutOfTheKernelBeforeTheEvents) {
    LinkedTask linked = MakeLinkedTask(&m_manager, &m_log);
    linked.basic->SetTaskId(4);
    linked.task->GetTaskRecord()->savePath = u"/tmp/zk-task-detach/";
    ASSERT_EQ(linked.task->EnsureEngineTask(nullptr), S_OK);
    // Copied now because the detach resets the task's own id to NoEngineTask, and the engine is
    // asked about the old one afterwards.
    const int32_t engineTask = linked.task->GetEngineTask();
    // A script holds the task across the detach.
    os::ComPtr<ITask> script(static_cast<ITask*>(linked.task));
    // Drops what the setup logged, so the comparison starts with the detach.
    m_log.clear();

    DetachTask(linked.basic.Get(), &m_target);
    const std::vector<std::string> expected = {"views 4",
                                               "extra OnEngineTaskDeleting",
                                               "extra DetachFromTaskMgr",
                                               "purge 4",
                                               "Uninitialized 4",
                                               "TaskDestroyed 4"};
    // Keeps the listed entries in their logged order and skips others, so additional log lines do
    // not fail the test, while a listed step that is missing, repeated or out of order does.
    std::vector<std::string> seen;
    std::copy_if(m_log.begin(), m_log.end(), std::back_inserter(seen), [&](const std::string& e) {
        return std::find(expected.begin(), expected.end(), e) != expected.end();
    });
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(m_control.te_ctl_task_exists(engineTask));
    EXPECT_EQ(linked.task->GetEngineTask(), NoEngineTask);
    EXPECT_EQ(linked.task->GetTaskMgr(), nullptr);
    EXPECT_EQ(*linked.task->GetKeeperEntry(), 0u);

    // The script lets go later: the task tells no task manager any more.
    const int released = m_manager.released;
    // Letting go of the last outside reference must leave the manager's count unchanged, as the
    // task was cut from the manager during the detach.
    script = nullptr;
    EXPECT_EQ(m_manager.released, released);
}

TEST_F(TaskDetachTest, TheKeepersLastReferenceOutlivesTheEvents) {
    os::ComPtr<CTaskBasic> basic;
    ASSERT_EQ(CTaskBasic::Create(&m_manager, &basic), S_OK);
    basic->SetTaskId(9);
    CTaskBasic* raw = basic.Get();
    // The move leaves the test without a reference of its own; from here raw stays valid through
    // the double's reference and then through the one DetachTask holds.
    m_target.keeperReference = std::move(basic);
    DetachTask(raw, &m_target);
    // The log is compared whole here. The two events after "purge 9" still show the id 9, which
    // they read from the basic after the keeper's reference was dropped.
    EXPECT_EQ(m_log, (std::vector<std::string>{"views 9", "purge 9", "Uninitialized 9",
                                               "TaskDestroyed 9"}));
}

}  // namespace
}  // namespace ZkTorvane
