/*
 * Checks the way from a stored task row to a task basic through a real test database. Rows are
 * inserted and updated with SQL, read back by the task list statement, decoded into
 * CLoadedTaskBasicRow and turned into basics, which are then compared with the table of cases. An
 * error in the statement's columns, the decoding or the creation therefore shows up in the same
 * test.
 */
#include "task/load/LoadedTaskBasic.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/StorageTestSupport.h"
#include "storage/task/LoadedTaskBasics.h"
#include "storage/task/TaskRowSupport.h"

namespace ZkTorvane {
namespace {

TEST(LoadedTaskBasicTest, StartUpRowsBecomeBasicsWithTheirStatusAndFlags) {
    testing::TestDatabase db;
    ASSERT_TRUE(db.OpenVerified());
    struct Case {
        int64_t id;
        int32_t type;
        int32_t storedStatus;
        // One stored number yields two expected flags: 0 gives neither, -1 background only, 12345
        // recycle bin only, and -12345 both.
        int64_t removing;
        int userRead;
        int playable;
        // The status the basic must report, as opposed to storedStatus, which goes into the table:
        // 4 must come out as 7 and 10 as 8, while 9 and 8 stay as they are.
        uint32_t status;
        bool inRecycle;
        bool background;
    } cases[] = {
        {1, 1, 4, 0, 1, 0, 7, false, false},     // StartPending loads as Stopped
        {2, 2, 10, -1, 0, 1, 8, false, true},    // Seeding loads as Succeeded
        {3, 3, 9, 12345, 0, 0, 9, true, false},  // in the recycle bin
        {4, 1, 8, -12345, 0, 0, 8, true, true},  // a background task in the recycle bin
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testing::InsertTask(db.set, c.id));
        ASSERT_TRUE(testing::Exec(
            db.db(), "UPDATE TaskBase SET Type=" + std::to_string(c.type) +
                         ",Status=" + std::to_string(c.storedStatus) + ",RemovingToRecycleTime=" +
                         std::to_string(c.removing) + ",UserRead=" + std::to_string(c.userRead) +
                         ",Playable=" + std::to_string(c.playable) +
                         " WHERE TaskId=" + std::to_string(c.id)));
    }
    CStorageStatement list(StatementId::kSelectTaskList);
    ASSERT_TRUE(db.set.Execute(&list));
    // Without this count a row missing from the list would go unnoticed, since the loop below
    // checks just the rows that came back.
    ASSERT_EQ(list.GetRowCount(), std::size(cases));
    for (size_t i = 0; i < list.GetRowCount(); ++i) {
        CLoadedTaskBasicRow row;
        ASSERT_TRUE(ReadLoadedTaskBasicRow(list.GetRow(i), &row));
        const Case* c = nullptr;
        // Matched by id, not by position, so the check does not depend on the order in which the
        // statement returns the rows.
        for (const Case& each : cases)
            if (each.id == row.taskId) c = &each;
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(c->id);
        os::ComPtr<CTaskBasic> basic;
        ASSERT_EQ(CreateLoadedTaskBasic(nullptr, row, &basic), S_OK);
        EXPECT_EQ(basic->GetTaskId(), c->id);
        EXPECT_EQ(basic->GetTypeValue(), uint32_t(c->type));
        EXPECT_EQ(basic->GetStatusValue(), c->status);
        EXPECT_EQ(basic->IsInRecycleFlag(), c->inRecycle);
        EXPECT_EQ(basic->IsBackgroundFlag(), c->background);
        // The basic's flag word is tested with the row's masks, so this holds only while both use
        // the same bits for these two flags.
        EXPECT_EQ((basic->GetFlags() & CLoadedTaskBasicRow::kUserRead) != 0, c->userRead != 0);
        EXPECT_EQ((basic->GetFlags() & CLoadedTaskBasicRow::kPlayable) != 0, c->playable != 0);
        // Creating a basic from a list row must not raise its load level.
        EXPECT_EQ(basic->GetLoadLevel(), 0u);
    }
}

}  // namespace
}  // namespace ZkTorvane
