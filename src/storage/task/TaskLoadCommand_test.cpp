/*
 * Checks how a load is planned and what its owner hears. The planning test never submits its
 * commands: it looks at the queued statement ids, the marks and the log right after LoadTasks. The
 * run tests submit two loads of one stored task to a real executor and compare the whole log, so
 * the order of the events is part of what they check. COwner stands in for the task side and
 * raises a task's level as rows arrive, which is what a later pending load looks at.
 */
#include "storage/task/TaskLoadCommand.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "storage/StorageTestSupport.h"
#include "testing/CommandHost.h"
#include "testing/Pump.h"

namespace ZkTorvane {
namespace {

class CLoadingTask : public ILoadingTask {
public:
    using Interfaces = os::InterfaceMap<ILoadingTask>;
    uint64_t GetLoadTaskId() override { return id; }
    int32_t GetLoadTaskType() override { return type; }
    int32_t GetLoadLevel() override { return level; }
    uint16_t GetLoadingMarks() override { return marks; }
    // Adds bits to those already set, so marks from separate calls add up until ClearLoadingMarks
    // removes exactly the bits it is given.
    void SetLoadingMarks(uint16_t m) override { marks |= m; }
    void ClearLoadingMarks(uint16_t m) override { marks &= static_cast<uint16_t>(~m); }
    uint64_t id = 0;
    int32_t type = 1;
    // LoadTasks reads 0 as having neither object nor extra, 1 as having the object, and 2 or more
    // as having both.
    int32_t level = 0;
    uint16_t marks = 0;

protected:
    ~CLoadingTask() = default;
};

// Reads rows the way the task side does: a row's task reaches the statement's
// level and is reported. Logs every event in order.
class COwner : public ITaskLoadOwner {
public:
    using Interfaces = os::InterfaceMap<ITaskLoadOwner>;
    bool ReadTaskRows(CTaskLoadStatement* statement) override {
        // Refusing before any row is read leaves the task at level 0 and makes OnStatementDone
        // fail the command.
        if (failRead) return false;
        for (size_t i = 0; i < statement->GetRowCount(); ++i)
            ReadStreamedRow(statement, statement->GetRow(i));
        return true;
    }
    void ReadStreamedRow(CTaskLoadStatement* statement, const CSqlRow& row) override {
        int64_t id = 0;
        // Column 0 holds the task id. The count check comes first because indexing the map with an
        // unknown id would insert a null task.
        if (!row.GetInt64(0, &id) || !tasks.count(id)) return;
        CLoadingTask* task = tasks[id];
        // Detail columns alone also lead to 2, since they are planned only for a task that has its
        // object already.
        task->level = statement->GetLevel() == kBaseColumns ? 1 : 2;
        OnTaskLoaded(task);
    }
    // Not logged by the loads here: one task is far below kStreamedTasks (256), so its rows go
    // through ReadTaskRows.
    void EndStreamedRows(CTaskLoadStatement*) override { log.push_back("end of rows"); }
    void EndUnreadStatement(CTaskLoadStatement*, HRESULT) override {}
    void OnNothingToLoad(HRESULT result) override { log.push_back("nothing " + Hex(result)); }
    void OnTaskLoaded(ILoadingTask* task) override {
        log.push_back("loaded " + std::to_string(task->GetLoadTaskId()));
    }
    void OnTaskLoadFailed(ILoadingTask* task, HRESULT result) override {
        log.push_back("failed " + std::to_string(task->GetLoadTaskId()) + " " + Hex(result));
    }
    void OnLoadCompleted(HRESULT result) override { log.push_back("completed " + Hex(result)); }
    static std::string Hex(HRESULT hr) {
        char text[16];
        // No leading zeros are printed, so S_OK reads "0" and E_FAIL "80004005"; the expected logs
        // rely on this form.
        std::snprintf(text, sizeof(text), "%X", static_cast<uint32_t>(hr));
        return text;
    }
    // Plain pointers without a reference: whoever fills the map keeps the tasks alive, as the
    // fixture does with m_task.
    std::map<int64_t, CLoadingTask*> tasks;
    bool failRead = false;
    std::vector<std::string> log;

protected:
    ~COwner() = default;
};

os::ComPtr<CLoadingTask> Task(uint64_t id, int32_t type, int32_t level, uint16_t marks = 0) {
    auto task = os::ComObject<CLoadingTask>::Create();
    task->id = id;
    task->type = type;
    task->level = level;
    task->marks = marks;
    return task;
}

TEST(TaskLoadCommandTest, PlansOneStatementPerFamilyAndLevelInOrder) {
    auto owner = os::ComObject<COwner>::Create();
    // The eD2k task comes first in the input and its statement last in the plan, which shows that
    // the order follows the table groups and not the tasks.
    auto eD2kBase = Task(1, 3, 0);
    auto btDetail = Task(2, 2, 1);
    auto p2spBoth = Task(3, 1, 0);
    auto p2spBoth2 = Task(4, 1, 0);
    auto complete = Task(5, 1, 2);
    // Stands for a task that another command is loading. At level 1 LoadTasks tests only the
    // detail mark, so this task becomes pending and adds no statement; a base mark alone would not
    // hold it back.
    auto busy = Task(6, 1, 0, kLoadingDetailMark);
    auto unknownFamily = Task(7, 9, 0);
    CTaskLoadCommand command(owner.Get());
    ILoadingTask* tasks[] = {eD2kBase.Get(), btDetail.Get(), p2spBoth.Get(),      nullptr,
                             complete.Get(), busy.Get(),     unknownFamily.Get(), p2spBoth2.Get()};
    // Asked for level 1, tasks at level 0 need all columns and the BitTorrent task at level 1 only
    // its detail columns. The null and the task of type 9 are skipped without a report.
    EXPECT_EQ(command.LoadTasks(tasks, 1), 0);
    std::vector<StatementId> ids;
    for (const auto& s : command.GetStatements()) ids.push_back(s->GetId());
    // P2SP both (list of two), BitTorrent detail and its file details, eD2k both.
    EXPECT_EQ(ids, (std::vector<StatementId>{
                       StatementId::kLoadP2spAllList, StatementId::kLoadBtDetail,
                       StatementId::kLoadBtFileDetail, StatementId::kLoadEmuleAll}));
    EXPECT_EQ(owner->log, std::vector<std::string>{"loaded 5"}) << "a complete task at once";
    EXPECT_EQ(p2spBoth->marks, kLoadingBaseMark | kLoadingDetailMark);

    CTaskLoadCommand baseOnly(owner.Get());
    // The first command still exists, so the BitTorrent task carries its detail mark. It counts as
    // loaded all the same, because LoadTasks compares the level before it looks at the marks.
    ILoadingTask* loaded[] = {btDetail.Get(), complete.Get()};
    owner->log.clear();
    EXPECT_EQ(baseOnly.LoadTasks(loaded, 0), 1) << "both have their task object";
    EXPECT_EQ(owner->log, (std::vector<std::string>{"loaded 2", "loaded 5", "nothing 0"}));
}

class TaskLoadCommandRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_db.OpenVerified());
        // The stored id, the id of m_task and the key in the owner's map must all be 100, or
        // COwner drops the row and nothing is reported as loaded.
        ASSERT_TRUE(testing::InsertTask(m_db.set, 100));
        ASSERT_TRUE(testing::Exec(m_db.db(), "INSERT INTO P2spTask(TaskId) VALUES (100)"));
        m_host.SetStatementSet(&m_db.set);
        ASSERT_TRUE(m_host.Init());
        m_owner = os::ComObject<COwner>::Create();
        m_task = Task(100, 1, 0);
        m_owner->tasks[100] = m_task.Get();
    }
    void SubmitLoad() {
        auto command = std::make_unique<CTaskLoadCommand>(m_owner.Get());
        // 0 also comes back when the task is merely pending, so this holds for the second load
        // too, which has no statement.
        ASSERT_EQ(command->LoadTask(m_task.Get(), 1), 0);
        ASSERT_EQ(m_host.executor().Submit(command.release()), S_OK);
    }
    void WaitFor(size_t completions) {
        ASSERT_TRUE(zk::testing::PumpUntil([&] {
            size_t done = 0;
            // Counts the lines that start with "completed", whatever the result, so a failed
            // command ends the wait as well.
            for (const auto& line : m_owner->log) done += line.rfind("completed", 0) == 0;
            return done >= completions;
        }));
    }

    // Declared before the host, so it is destroyed after it: the host keeps a pointer to the
    // statement set in here.
    testing::TestDatabase m_db;
    zk::testing::CommandHost m_host;
    os::ComPtr<COwner> m_owner;
    os::ComPtr<CLoadingTask> m_task;
};

// The second command finds the task at level 2 when it completes, reports it from its pending list
// and ends with 1, having run no statement.
TEST_F(TaskLoadCommandRunTest, ASecondLoadReportsTheTaskAfterTheFirst) {
    SubmitLoad();
    SubmitLoad();  // the first one's marks make the task pending here
    WaitFor(2);
    EXPECT_EQ(m_owner->log,
              (std::vector<std::string>{"loaded 100", "completed 0", "loaded 100", "completed 1"}));
    EXPECT_EQ(m_task->marks, 0) << "the marks went with the first command";
}

TEST_F(TaskLoadCommandRunTest, AFailedFirstLoadLeavesTheSecondReportingAFailure) {
    // The second command never reads rows, so its failure comes only from NotifyLoadedTasks
    // finding level 0 where 2 is needed.
    m_owner->failRead = true;
    SubmitLoad();
    SubmitLoad();
    WaitFor(2);
    // The task never got its objects: the pending task must not count as loaded.
    EXPECT_EQ(m_owner->log, (std::vector<std::string>{"completed 80004005", "failed 100 84000017",
                                                      "completed 1"}));
}

}  // namespace
}  // namespace ZkTorvane
