/*
 * Checks ScheduleStartedTasks against a view double and a task manager that logs start operations.
 * Make builds linked tasks from short specs and puts them in the view, Pass runs the scheduler at
 * the fake clock's time, and Statuses, Order and Started report the outcome by creation index. The
 * engine is loaded for each test because one of them needs a real engine task.
 */
#include "kernel/tasks/StartedTaskScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "task/TaskCoreTestSupport.h"
#include "testing/EngineControl.h"
#include "testing/FakeClock.h"

namespace ZkTorvane {
namespace {

// Logs which basics the scheduler queued for start.
class CStartLog final : public CFakeTaskManager {
public:
    std::unique_ptr<ITaskOperation> CreateOperation(TaskOperationKind kind, CTaskBasic* basic,
                                                    const TaskOperationArgs& args) override {
        // Logged before the base makes the operation, so the list holds the tasks in the order the
        // scheduler queued them.
        if (kind == TaskOperationKind::Start) started.push_back(basic);
        return CFakeTaskManager::CreateOperation(kind, basic, args);
    }
    std::vector<CTaskBasic*> started;
};

// A view over a vector of basics; a move of mode 1 to the last position puts
// the moved tasks at the end in their order.
class CViewDouble final : public IStartQueueView {
public:
    uint32_t GetTaskCount() override { return static_cast<uint32_t>(tasks.size()); }
    CTaskBasic* GetTaskAt(uint32_t position) override { return tasks[position]; }
    HRESULT MoveTaskPositions(const uint32_t* positions, uint32_t count, uint32_t target,
                              uint32_t mode) override {
        EXPECT_EQ(mode, 1u);
        EXPECT_EQ(target, GetTaskCount() - 1);
        // The tasks are picked out by position before any is erased, since erasing shifts the
        // positions that follow.
        std::vector<CTaskBasic*> moved;
        for (uint32_t i = 0; i < count; ++i) moved.push_back(tasks[positions[i]]);
        std::erase_if(tasks, [&](CTaskBasic* b) {
            return std::find(moved.begin(), moved.end(), b) != moved.end();
        });
        tasks.insert(tasks.end(), moved.begin(), moved.end());
        ++moves;
        return S_OK;
    }
    uint32_t GetActiveTaskCount() override { return 0; }

    std::vector<CTaskBasic*> tasks;
    int moves = 0;
};

constexpr uint32_t kNone = 0xFFFFFFFF;

// progressAgoMs is how long before the clock's time the task last made progress; complete gives it
// a known size that is fully received.
struct TaskSpec {
    uint32_t status;
    uint32_t progressAgoMs = 0;
    bool complete = false;
};

class StartedTaskSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_engine.Load());
        ASSERT_TRUE(m_engine.ResetInitialised());
    }
    void Make(const std::vector<TaskSpec>& specs) {
        for (const TaskSpec& spec : specs) {
            m_tasks.push_back(MakeLinkedTask(&m_manager, &m_log));
            LinkedTask& linked = m_tasks.back();
            (void)linked.basic->SetStatusBits(spec.status);
            linked.task->SetLastProgressTick(m_clock.Now() - spec.progressAgoMs);
            if (spec.complete) {
                // Equal and not 0, as the scheduler asks for both before it takes a task as
                // complete.
                linked.task->GetTaskRecord()->resourceSize = 100;
                linked.task->GetTaskRecord()->totalReceiveValidSize = 100;
            }
            m_view.tasks.push_back(linked.basic.Get());
        }
    }
    // Each task's index at creation, in the view's order.
    std::vector<int> Order() {
        std::vector<int> order;
        for (CTaskBasic* basic : m_view.tasks) order.push_back(Index(basic));
        return order;
    }
    std::vector<int> Started() {
        std::vector<int> started;
        for (CTaskBasic* basic : m_manager.started) started.push_back(Index(basic));
        return started;
    }
    std::vector<uint32_t> Statuses() {
        std::vector<uint32_t> statuses;
        for (LinkedTask& linked : m_tasks) statuses.push_back(linked.basic->GetStatusValue());
        return statuses;
    }
    // The creation index stays the same when the view is reordered, so order {1, 0} reads as the
    // second task made now standing first.
    int Index(CTaskBasic* basic) {
        for (size_t i = 0; i < m_tasks.size(); ++i)
            if (m_tasks[i].basic.Get() == basic) return static_cast<int>(i);
        return -1;
    }
    void Pass(uint32_t limit, uint32_t timeout) {
        ScheduleStartedTasks(&m_view, limit, timeout, m_clock.Now());
    }

    zk::testing::FakeClock m_clock{1000000};
    zk::testing::EngineControl m_engine;
    std::vector<std::string> m_log;
    CStartLog m_manager;
    CViewDouble m_view;
    // The view and the start log keep raw pointers, and these entries hold the references behind
    // them. Declared last, the tasks go first, while the manager and the log they were made with
    // still exist.
    std::vector<LinkedTask> m_tasks;
};

// Statuses are in creation order, not view order. In the 60 s swap, 61000 ms is over 60000, so
// task 0 returns and moves last, and task 1 takes the only place. Task 1 still reads W there: the
// test sees its start queued, not carried out.
TEST_F(StartedTaskSchedulerTest, Cases) {
    const uint32_t W = TS_StartWaiting, S = TS_Started, P = TS_StartPending, X = TS_Stopped;
    struct Case {
        const char* what;
        std::vector<TaskSpec> tasks;
        uint32_t limit;
        uint32_t timeout;
        std::vector<uint32_t> statuses;
        std::vector<int> order;
        std::vector<int> started;
    } cases[] = {
        {"no limit: every startable task starts, none returns or moves",
         {{W}, {S, 100}, {W}},
         kNone,
         kNone,
         {W, S, W},
         {0, 1, 2},
         {0, 2}},
        {"limit 2, three Started with progress: the third returns",
         {{S, 100}, {S, 100}, {S, 100}},
         2,
         kNone,
         {S, S, W},
         {0, 1, 2},
         {}},
        {"a complete Started task neither returns nor counts",
         {{S, 100, true}, {S, 100}, {W}},
         1,
         kNone,
         {S, S, W},
         {0, 1, 2},
         {}},
        {"limit 1, 60 s stall: moved last, replacement started",
         {{S, 61000}, {W}},
         1,
         60,
         {W, W},
         {1, 0},
         {1}},
        {"limit 1, 60 s stall, no replacement: keeps running",
         {{S, 61000}, {X}},
         1,
         60,
         {S, X},
         {0, 1},
         {}},
        {"limit 0: every Started task returns, nothing starts",
         {{S, 100}, {P}, {S, 100}, {W}},
         0,
         kNone,
         {W, P, W, W},
         {0, 1, 2, 3},
         {}},
        // 4294968 s is 4294968000 ms, beyond 32 bits: the task made progress a
        // second ago and is not stalled.
        {"a time-out beyond 32 bits of milliseconds never elapses",
         {{S, 1000}, {W}},
         1,
         4294968,
         {S, W},
         {0, 1},
         {}},
    };
    // The last case would fail with 32-bit arithmetic: 4294968000 wraps to 704 ms, and progress
    // 1000 ms ago would then count as stalled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Tasks, view and start log are emptied together, so no raw pointer outlives its task and
        // the indexes begin at 0 again in each case.
        m_tasks.clear();
        m_view.tasks.clear();
        m_manager.started.clear();
        Make(c.tasks);
        Pass(c.limit, c.timeout);
        EXPECT_EQ(Statuses(), c.statuses);
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(Started(), c.started);
    }
}

TEST_F(StartedTaskSchedulerTest, ReturnedTaskStartsOnALaterPassOnceItsEngineTaskIsGone) {
    Make({{TS_Started, 100}, {TS_Started, 100}, {TS_Started, 100}});
    int32_t engineTask = NoEngineTask;
    // Only the third task gets an engine task, as it is the one that the limit of 2 returns.
    ASSERT_EQ(m_tasks[2].task->CreateEngineTask(&engineTask), S_OK);
    Pass(2, kNone);
    EXPECT_EQ(m_tasks[2].basic->GetStatusValue(), uint32_t{TS_StartWaiting});

    // A place is free, but the returned task still has its stopped engine task.
    (void)m_tasks[0].basic->SetStatusBits(TS_Stopped);
    // One started task is left against a limit of 2, so only the engine task can be what keeps the
    // third from starting.
    Pass(2, kNone);
    EXPECT_TRUE(Started().empty());

    // Its family refresh destroyed it: startable again.
    m_tasks[2].task->DestroyEngineTask();
    Pass(2, kNone);
    EXPECT_EQ(Started(), (std::vector<int>{2}));
}

// A refresh may stamp progress after the pass read its now.
TEST_F(StartedTaskSchedulerTest, ProgressStampedAfterThePassReadNowIsNotStalled) {
    // now - 0xFFFFFFFF wraps to now + 1, so the age is -1 and is taken as 0. Unsigned, it would be
    // 4294967295 ms, far over 60000, and the waiting task would take the place.
    Make({{TS_Started, 0xFFFFFFFFu}, {TS_StartWaiting}});  // progress at now + 1 ms
    Pass(1, 60);
    EXPECT_EQ(m_tasks[0].basic->GetStatusValue(), uint32_t{TS_Started});
    EXPECT_TRUE(Started().empty());
}

}  // namespace
}  // namespace ZkTorvane
