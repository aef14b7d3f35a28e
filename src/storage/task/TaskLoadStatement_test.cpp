/*
 * Checks the mapping between task-load statement ids and their group and column level in both
 * directions, then runs real statements against a test database. The mapping tests are
 * table-driven and touch no database. The last test follows a statement from SetTasks, which binds
 * ids and sets loading marks on the tasks, through Execute to its destructor, which takes the
 * marks off again. CLoadingTask stands in for the task side, so the marks can be read directly.
 */
#include "storage/task/TaskLoadStatement.h"

#include <gtest/gtest.h>

#include <vector>

#include "storage/StorageTestSupport.h"

namespace ZkTorvane {
namespace {

// Type and load level are fixed at P2SP and basic only; the tests vary just the id and watch the
// marks.
class CLoadingTask : public ILoadingTask {
public:
    using Interfaces = os::InterfaceMap<ILoadingTask>;
    uint64_t GetLoadTaskId() override { return id; }
    int32_t GetLoadTaskType() override { return 1; }
    int32_t GetLoadLevel() override { return 0; }
    uint16_t GetLoadingMarks() override { return marks; }
    // Adds bits instead of replacing them, so statements at different levels can mark one task:
    // detail (2) and then base (1) gives 3.
    void SetLoadingMarks(uint16_t m) override { marks |= m; }
    void ClearLoadingMarks(uint16_t m) override { marks &= static_cast<uint16_t>(~m); }
    uint64_t id = 0;
    uint16_t marks = 0;

protected:
    ~CLoadingTask() = default;
};

TEST(TaskLoadStatementTest, GroupAndLevelOfEveryStatementId) {
    struct Case {
        StatementId oneTask;
        StatementId list;
        int32_t group;
        int32_t level;
    } cases[] = {
        {StatementId::kLoadP2spBase, StatementId::kLoadP2spBaseList, kP2spTableGroup, kBaseColumns},
        {StatementId::kLoadP2spAll, StatementId::kLoadP2spAllList, kP2spTableGroup, kAllColumns},
        {StatementId::kLoadBtDetail, StatementId::kLoadBtDetailList, kBtTaskTableGroup,
         kDetailColumns},
        {StatementId::kLoadBtFileBase, StatementId::kLoadBtFileBaseList, kBtFileTableGroup,
         kBaseColumns},
        {StatementId::kLoadEmuleAll, StatementId::kLoadEmuleAllList, kEmuleTableGroup, kAllColumns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(StatementIndex(c.oneTask));
        for (StatementId id : {c.oneTask, c.list}) {
            EXPECT_EQ(StatementTableGroup(id), c.group);
            EXPECT_EQ(StatementColumnLevel(id), c.level);
        }
        EXPECT_EQ(TaskLoadStatementId(c.group, c.level), c.oneTask);
        EXPECT_EQ(TaskLoadListStatementId(c.group, c.level), c.list);
    }
    for (StatementId other : {StatementId::kSelectTaskList, StatementId::kSelectBtSeedFile}) {
        EXPECT_EQ(StatementTableGroup(other), kNoTableGroup);
        EXPECT_EQ(StatementColumnLevel(other), kNoColumnLevel);
    }
    // Group 5 lies past the last table group (4), and level 0 is kNoColumnLevel.
    EXPECT_EQ(TaskLoadStatementId(5, 1), StatementId::kNone);
    EXPECT_EQ(TaskLoadListStatementId(1, 0), StatementId::kNone);
}

TEST(TaskLoadStatementTest, ScansOfEveryRowHaveTheGroupAndLevelTheyServe) {
    struct Case {
        int32_t group;
        int32_t level;
        StatementId scan;
    } cases[] = {
        {kP2spTableGroup, kBaseColumns, StatementId::kScanP2spBase},
        {kP2spTableGroup, kAllColumns, StatementId::kScanP2spAll},
        {kEmuleTableGroup, kBaseColumns, StatementId::kScanEmuleBase},
        {kEmuleTableGroup, kAllColumns, StatementId::kScanEmuleAll},
        {kP2spTableGroup, kDetailColumns, StatementId::kNone},
        {kBtTaskTableGroup, kBaseColumns, StatementId::kNone},
        {kBtFileTableGroup, kAllColumns, StatementId::kNone},
        {5, kBaseColumns, StatementId::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.group << "/" << c.level);
        EXPECT_EQ(TaskLoadScanStatementId(c.group, c.level), c.scan);
        // kNone is shared by the cases without a scan and belongs to no group, so it cannot be
        // mapped back.
        if (c.scan == StatementId::kNone) continue;
        EXPECT_EQ(StatementTableGroup(c.scan), c.group);
        EXPECT_EQ(StatementColumnLevel(c.scan), c.level);
    }
    EXPECT_EQ(StatementTableGroup(StatementId::kNone), kNoTableGroup);
}

TEST(TaskLoadStatementTest, MarksItsTasksForItsLifeAndLoadsTheirRows) {
    testing::TestDatabase db;
    ASSERT_TRUE(db.OpenVerified());
    ASSERT_TRUE(testing::InsertTask(db.set, 100));
    ASSERT_TRUE(testing::InsertTask(db.set, 101));
    ASSERT_TRUE(testing::Exec(db.db(), "INSERT INTO P2spTask(TaskId) VALUES (100), (101)"));
    auto a = os::ComObject<CLoadingTask>::Create();
    auto b = os::ComObject<CLoadingTask>::Create();
    a->id = 100;
    b->id = 101;
    {
        // The block bounds the lives of the three statements, so the checks after it see the marks
        // their destructors leave.
        CTaskLoadStatement one(kP2spTableGroup, kDetailColumns);
        ILoadingTask* tasks[] = {a.Get()};
        one.SetTasks(tasks);
        EXPECT_EQ(one.GetId(), StatementId::kLoadP2spDetail);
        // The mark is there before Execute: SetTasks sets it, not the run.
        EXPECT_EQ(a->marks, kLoadingDetailMark);
        ASSERT_TRUE(db.set.Execute(&one));
        EXPECT_EQ(one.GetRowCount(), 1u);

        CTaskLoadStatement both(kP2spTableGroup, kAllColumns);
        // The null entry adds no row: ids 100 and 101 account for the two rows expected below.
        ILoadingTask* two[] = {a.Get(), nullptr, b.Get()};
        both.SetTasks(two);
        EXPECT_EQ(both.GetId(), StatementId::kLoadP2spAllList)
            << "several tasks take the list form";
        // Task a keeps the detail mark from the first statement, which is still alive, and now has
        // base as well: 1 | 2 = 3.
        EXPECT_EQ(a->marks, kLoadingBaseMark | kLoadingDetailMark);
        ASSERT_TRUE(db.set.Execute(&both));
        EXPECT_EQ(both.GetRowCount(), 2u);

        CTaskLoadStatement files(kBtFileTableGroup, kAllColumns);
        ILoadingTask* third[] = {b.Get()};
        files.SetTasks(third);
        EXPECT_EQ(b->marks, kLoadingBaseMark | kLoadingDetailMark) << "file rows mark nothing";
    }
    // Task a was covered by two statements at overlapping levels and still ends with no mark.
    EXPECT_EQ(a->marks, 0);
    EXPECT_EQ(b->marks, 0);
}

}  // namespace
}  // namespace ZkTorvane
