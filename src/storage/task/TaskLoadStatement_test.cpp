#include "storage/task/TaskLoadStatement.h"

#include <gtest/gtest.h>

#include <vector>

#include "storage/StorageTestSupport.h"

namespace ZkTorvane {
namespace {

class CLoadingTask : public ILoadingTask {
public:
    using Interfaces = os::InterfaceMap<ILoadingTask>;
    uint64_t GetLoadTaskId() override { return id; }
    int32_t GetLoadTaskType() override { return 1; }
    int32_t GetLoadLevel() override { return 0; }
    uint16_t GetLoadingMarks() override { return marks; }
    void SetLoadingMarks(uint16_t m) override { marks |= m; }
    void ClearLoadingMarks(uint16_t m) override { marks &= static_cast<uint16_t>(~m); }
    uint64_t id = 0;
    uint16_t marks = 0;

protected:
    ~CLoadingTask() = default;
};

TEST(TaskLoadStatementTest, GroupAndLevelOfEveryStatementId) {
    for (int32_t id = 10; id < 45; ++id) {
        SCOPED_TRACE(id);
        const bool load = id >= 16 && id <= 39;
        EXPECT_EQ(StatementTableGroup(id), load ? (id - 16) / 6 + 1 : 0);
        EXPECT_EQ(StatementColumnLevel(id), load ? (id - 16) % 6 / 2 + 1 : 0);
        if (load && id % 2 == 0) {
            EXPECT_EQ(TaskLoadStatementId(StatementTableGroup(id), StatementColumnLevel(id)), id);
        }
    }
    EXPECT_EQ(StatementColumnLevel(21), kAllColumns);
    EXPECT_EQ(StatementTableGroup(29), kBtFileTableGroup);
    EXPECT_EQ(TaskLoadStatementId(5, 1), -1);
    EXPECT_EQ(TaskLoadStatementId(1, 0), -1);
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
        CTaskLoadStatement one(kP2spTableGroup, kDetailColumns);
        ILoadingTask* tasks[] = {a.Get()};
        one.SetTasks(tasks);
        EXPECT_EQ(one.GetId(), 18);
        EXPECT_EQ(a->marks, kLoadingDetailMark);
        ASSERT_TRUE(db.set.Execute(&one));
        EXPECT_EQ(one.GetRowCount(), 1u);

        CTaskLoadStatement both(kP2spTableGroup, kAllColumns);
        ILoadingTask* two[] = {a.Get(), nullptr, b.Get()};
        both.SetTasks(two);
        EXPECT_EQ(both.GetId(), 21) << "several tasks take the list form";
        EXPECT_EQ(a->marks, kLoadingBaseMark | kLoadingDetailMark);
        ASSERT_TRUE(db.set.Execute(&both));
        EXPECT_EQ(both.GetRowCount(), 2u);

        CTaskLoadStatement files(kBtFileTableGroup, kAllColumns);
        ILoadingTask* third[] = {b.Get()};
        files.SetTasks(third);
        EXPECT_EQ(b->marks, kLoadingBaseMark | kLoadingDetailMark) << "file rows mark nothing";
    }
    EXPECT_EQ(a->marks, 0);
    EXPECT_EQ(b->marks, 0);
}

}  // namespace
}  // namespace ZkTorvane
