/*
 * Runs the task-id statement against a test database in both its forms, checking the chosen
 * statement id, the spliced key text and the rows really deleted.
 */
#include "storage/sql/KeyListStatement.h"

#include <gtest/gtest.h>

#include "storage/StorageTestSupport.h"

namespace ZkTorvane {
namespace {

TEST(KeyListStatementTest, OneKeyBindsTheParameterAndSeveralSwitchToTheListForGood) {
    testing::TestDatabase db;
    ASSERT_TRUE(db.OpenVerified());
    for (int64_t id : {1, 2, 3, -5}) ASSERT_TRUE(testing::InsertTask(db.set, id));

    CTaskIdListStatement one(StatementId::kDeleteTaskBase, StatementId::kDeleteTaskBaseList);
    const uint64_t first[] = {1};
    ASSERT_TRUE(one.BindKeys(1, 1, first));
    EXPECT_EQ(one.GetId(), StatementId::kDeleteTaskBase);
    ASSERT_TRUE(db.set.Execute(&one));
    EXPECT_EQ(one.GetChangedRows(), 1);

    CTaskIdListStatement list(StatementId::kDeleteTaskBase, StatementId::kDeleteTaskBaseList);
    // As an unsigned key the second id is 2^64 - 5; the list has to show it as -5, the value the
    // row was inserted with.
    const uint64_t two[] = {2, static_cast<uint64_t>(-5)};
    ASSERT_TRUE(list.BindKeys(1, 1, two));
    EXPECT_EQ(list.GetId(), StatementId::kDeleteTaskBaseList);
    EXPECT_EQ(*list.GetText(1), u"2,-5");
    // Once switched, a single key stays in list form.
    const uint64_t third[] = {3};
    ASSERT_TRUE(list.BindKeys(1, 1, third));
    EXPECT_TRUE(list.IsListForm());
    EXPECT_EQ(*list.GetText(1), u"3");
    // Binding again replaces the fragment "3" with "2,-5". With task 1 deleted earlier, two rows
    // go and task 3 remains.
    ASSERT_TRUE(list.BindKeys(1, 1, two));
    ASSERT_TRUE(db.set.Execute(&list));
    EXPECT_EQ(list.GetChangedRows(), 2);
    EXPECT_EQ(testing::QueryRows(db.db(), "SELECT TaskId FROM TaskBase"), "3");
}

}  // namespace
}  // namespace ZkTorvane
