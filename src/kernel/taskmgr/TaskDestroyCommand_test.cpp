/*
 * Checks how a deletion command prepares its tasks and hands rows to their removers, with the
 * command inspected and never submitted. Each test registers tasks with a real manager, builds a
 * command through the fixture, calls Prepare and then looks at the return value, the queued
 * statements, the task map or the shared log. The event sink and the deletion callback write to
 * one log, so their relative order can be compared. Commands are locals of the test bodies and so
 * go before the manager they point to.
 */
#include "kernel/taskmgr/TaskDestroyCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/bt/BtTaskFileRemover.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "foundation/KernelResults.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "kernel/taskmgr/TaskMgrTestSupport.h"
#include "task/basic/TaskBasic.h"
#include "testing/EngineControl.h"

namespace ZkTorvane {
namespace {

using testing::CDestroyCallbackLog;
using testing::CFakeTaskMgrOwner;
using testing::CTaskEventLog;

// Serves only as the outer object that the contained task manager needs at construction.
class COuter : public os::IUnknown {
public:
    using Interfaces = os::InterfaceMap<os::IUnknown>;

protected:
    ~COuter() = default;
};

// A deletion's preparation and its worker steps on a task manager without an
// executor: nothing is submitted, the command is looked at.
class TaskDestroyCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_engine.Load());
        ASSERT_TRUE(m_engine.ResetInitialised());
        ASSERT_EQ(m_manager.AttachEvent(static_cast<ITaskMgrEvents*>(m_events.Get())), S_OK);
        // Has to be set before a test acts: with one vector behind both sinks, a report made after
        // an event would show up in the wrong place.
        m_events->sharedLog = &m_log;
        m_callback->sharedLog = &m_log;
    }
    // Runs after the test body's commands are destroyed, while the logs they and the manager write
    // to still exist.
    void TearDown() override { m_manager.Uninitialize(); }

    // A basic of the start-up list: registered, no task object.
    CTaskBasic* Stored(int64_t id, int32_t type, int32_t status = TS_Stopped) {
        CLoadedTaskBasicRow row;
        row.taskId = id;
        row.type = type;
        row.status = status;
        os::ComPtr<os::IUnknown> made;
        EXPECT_EQ(m_manager.AddLoadedTaskBasic(row, made.Put()), S_OK);
        // The local reference ends here, so the raw pointer stays valid only because the manager
        // keeps the registered basic.
        return os::ImplementationOf<CTaskBasic>(made.Get());
    }
    // A new P2SP task, its task object loaded.
    CTaskBasic* Loaded() {
        os::ComPtr<IP2spTask> task;
        EXPECT_EQ(m_manager.CreateP2spTask(u"http://a.example/f.zip", nullptr, u"/d/", u"f.zip",
                                           u"", task.Put()),
                  S_OK);
        // Holding the task object for the whole test keeps the task in its loaded state, which
        // decides whether a row read is queued.
        m_held.emplace_back(task.Get());
        // Takes the last entry of the keeper's copy as the task just created, so it depends on the
        // newest task being listed last.
        return m_manager.GetKeeper().CopyAll().back().Get();
    }
    std::unique_ptr<CTaskDestroyCommand> Command(int mode) {
        DestroyRemoverSettings settings;
        settings.mode = mode;
        auto command = std::make_unique<CTaskDestroyCommand>(&m_manager, settings);
        EXPECT_EQ(command->SetCallback(static_cast<IDestroyTaskCallback*>(m_callback.Get()),
                                       static_cast<ITaskMgr*>(&m_manager), 0),
                  S_OK);
        return command;
    }
    // Both spans come from one vector, which gives them the equal length Prepare requires and
    // makes element i of each name the same task.
    static int Prepare(CTaskDestroyCommand* command, std::vector<CTaskBasic*> basics) {
        std::vector<ITaskBasic*> faces;
        for (CTaskBasic* basic : basics) faces.push_back(basic);
        return command->Prepare(faces, basics);
    }
    // An empty statement slot becomes -1 instead of being skipped, so an index in the result is
    // also the position that AfterStatement takes.
    static std::vector<int> StatementIds(const CTaskDestroyCommand& command) {
        std::vector<int> ids;
        for (const auto& statement : command.GetStatements())
            ids.push_back(statement ? static_cast<int>(statement->GetId()) : -1);
        return ids;
    }
    static std::string Id(CTaskBasic* basic) { return std::to_string(basic->GetTaskId()); }

    zk::testing::EngineControl m_engine;
    os::ComPtr<COuter> m_outer = os::ComObject<COuter>::Create();
    CFakeTaskMgrOwner m_owner;
    // Declared after the outer object and the owner because it is built from both, and is
    // therefore destroyed before them.
    os::ContainedObject<CTaskMgr> m_manager{m_outer.Get(), &m_owner};
    os::ComPtr<CTaskEventLog> m_events = os::ComObject<CTaskEventLog>::Create();
    os::ComPtr<CDestroyCallbackLog> m_callback = os::ComObject<CDestroyCallbackLog>::Create();
    std::vector<std::string> m_log;
    std::vector<os::ComPtr<IP2spTask>> m_held;
};

// The rows a remover still needs are read first, then the deletes run, one
// statement per list, the list form for several tasks.
TEST_F(TaskDestroyCommandTest, QueuesTheRowReadsTheRemoversNeedThenTheDeletes) {
    struct Case {
        const char* what;
        std::vector<int32_t> storedTypes;  // 0: a new P2SP task with its object loaded
        // Expected ids in queue order. In the last case three tasks share the list behind 6, while
        // each family's own lists hold one id and so use 7, 9, 11 and 13; two BitTorrent tasks
        // give 10 and 12 instead.
        std::vector<int> statements;
    } cases[] = {
        {"a loaded P2SP task", {0}, {5, 7}},
        {"a stored P2SP task", {1}, {141, 5, 7}},
        {"two stored BitTorrent tasks", {2, 2}, {146, 148, 6, 10, 12}},
        {"a stored eD2k task", {3}, {143, 5, 13}},
        {"one of each", {0, 2, 3}, {145, 147, 143, 6, 7, 9, 11, 13}},
    };
    // The cases share one manager, so ids must not repeat: the stored tasks get 100, then 101 and
    // 102, then 103, then 104 and 105.
    int64_t nextId = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CTaskBasic*> basics;
        for (int32_t type : c.storedTypes)
            basics.push_back(type ? Stored(nextId++, type) : Loaded());
        // Destroyed unsubmitted at the end of each round, which puts that round's tasks back
        // before the next one starts.
        auto command = Command(1);
        EXPECT_EQ(Prepare(command.get(), basics), 0);
        EXPECT_EQ(StatementIds(*command), c.statements);
        EXPECT_EQ(command->GetTasks().size(), basics.size());
    }
}

// Each refusal is reported at once, before any event; the accepted task is
// announced, pinned once more for the deletion and marked as being destroyed.
TEST_F(TaskDestroyCommandTest, RefusesBeforeAnyEventAndMarksWhatItAccepts) {
    CTaskBasic* started = Stored(1, 1);
    (void)started->SetStatusBits(TS_Started);
    // Type 7 lies outside 1 to 3, so no remover exists for it.
    CTaskBasic* badType = Stored(2, 7);
    CTaskBasic* pinned = Stored(3, 1);
    (void)m_manager.PinTask(pinned);
    // Succeeded is idle as well, and differs from the default Stopped, so the last check can tell
    // a kept status from a default one.
    CTaskBasic* idle = Stored(4, 3, TS_Succeeded);
    m_log.clear();

    // Mode 3 is what makes the pin a reason to refuse; the same pinned task is accepted below in
    // mode 1.
    auto refusing = Command(3);
    EXPECT_EQ(Prepare(refusing.get(), {started, badType, pinned}), 1) << "none accepted";
    // Reports follow array order, and Complete carries success although each item was refused. No
    // event line may appear among them.
    EXPECT_EQ(m_log, (std::vector<std::string>{
                         "ItemDestroyed 1 " + CDestroyCallbackLog::Hex(kRefusedInStatus),
                         "ItemDestroyed 2 " + CDestroyCallbackLog::Hex(E_UNEXPECTED),
                         "ItemDestroyed 3 " + CDestroyCallbackLog::Hex(kTaskDataFileInUse),
                         "Complete 0x0"}));
    EXPECT_EQ(started->GetStatusValue(), uint32_t{TS_Started}) << "untouched";
    EXPECT_EQ(badType->GetStatusValue(), uint32_t{TS_Stopped});

    m_log.clear();
    auto accepting = Command(1);
    EXPECT_EQ(Prepare(accepting.get(), {pinned, idle}), 0);
    // Both events of one task come before the first of the next. No ItemDestroyed or Complete is
    // logged yet, since accepted tasks are reported later.
    EXPECT_EQ(m_log, (std::vector<std::string>{"TaskDestroying", "BasicUninitializing",
                                               "TaskDestroying", "BasicUninitializing"}));
    // One pin from the test plus one from the deletion; a task without pins, such as the idle one,
    // gets none.
    EXPECT_EQ(m_manager.GetPinCount(pinned), 2) << "the deletion's own pin";
    EXPECT_EQ(m_manager.GetPinCount(idle), 0);
    EXPECT_EQ(pinned->GetStatusValue(), 11u);
    EXPECT_EQ(idle->GetStatusValue(), 11u);
    EXPECT_EQ(accepting->GetTasks().at(4).status, uint32_t{TS_Succeeded}) << "kept for a restore";
}

// The worker hands each file row to the remover of its task; a row of a task
// outside the batch fills nothing.
TEST_F(TaskDestroyCommandTest, RowsOfTasksOutsideTheBatchFillNothing) {
    auto command = Command(1);
    ASSERT_EQ(Prepare(command.get(), {Stored(10, 2), Stored(11, 2)}), 0);
    // Guards the hand-filled rows below: at another position they would land in a different
    // statement.
    ASSERT_EQ(StatementIds(*command)[1], 148);
    CSqlResultSet& rows = command->GetStatements()[1]->GetResultRows();
    // Five values make one row, so the loop's twenty values form four rows.
    rows.SetColumnCount(5);
    // Task 10 comes first and last, so its rows are not adjacent and must be matched by id; its
    // two rows are identical and still count as two files.
    for (int64_t task : {10, 99, 11, 10}) {
        rows.AddInt64(task);
        rows.AddInt64(task == 99 ? 7 : 0);
        rows.AddInt64(0);
        rows.AddText(u"/d", 2);
        rows.AddText(u"f", 1);
    }
    EXPECT_EQ(command->AfterStatement(1), 0);
    // The cast is unchecked and holds because both tasks were stored with type 2, the BitTorrent
    // type; at() throws for an id outside the batch.
    auto files = [&](int64_t id) {
        return static_cast<CBtTaskFileRemover*>(command->GetTasks().at(id).remover.get())
            ->GetFiles()
            .size();
    };
    EXPECT_EQ(files(10), 2u);
    EXPECT_EQ(files(11), 1u);
}

}  // namespace
}  // namespace ZkTorvane
