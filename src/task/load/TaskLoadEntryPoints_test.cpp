/*
 * Tests how the entry points check, clip and group their input, by looking at the statements a
 * command has planned and at the owner's log. No command is submitted, so no rows are read. The
 * fixture itself plays the view's task list, and its basics are created without a manager.
 */
#include "task/load/TaskLoadEntryPoints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/task/TaskStorageTestSupport.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {
namespace {

// The planned statements as "id:task,task" texts.
std::vector<std::string> Planned(CTaskLoadCommand& command) {
    // Shows both the grouping and the order of tasks in one comparable value: "17:1,3," is the
    // statement with index 17 listing tasks 1 and 3.
    std::vector<std::string> planned;
    for (const auto& statement : command.GetStatements()) {
        std::string text = std::to_string(StatementIndex(statement->GetId())) + ":";
        for (const auto& task : static_cast<CTaskLoadStatement*>(statement.get())->GetTasks())
            text += std::to_string(task->GetLoadTaskId()) + ",";
        planned.push_back(text);
    }
    return planned;
}

class TaskLoadEntryPointsTest : public ::testing::Test, public ILoadViewTaskList {
protected:
    // The fixture keeps the reference in basics, so the raw pointer returned stays valid until the
    // test ends, also inside view.
    CTaskBasic* Basic(int64_t id, uint32_t type) {
        os::ComPtr<CTaskBasic> basic;
        EXPECT_EQ(CTaskBasic::Create(nullptr, &basic), S_OK);
        basic->SetTaskId(id);
        basic->SetType(type);
        basics.push_back(basic);
        return basic.Get();
    }
    uint32_t GetTaskCount() override { return uint32_t(view.size()); }
    CTaskBasic* GetTaskAt(uint32_t position) override {
        return position < view.size() ? view[position] : nullptr;
    }

    os::ComPtr<testing::CLoadOwnerLog> owner = os::ComObject<testing::CLoadOwnerLog>::Create();
    std::vector<os::ComPtr<CTaskBasic>> basics;
    std::vector<CTaskBasic*> view;
};

TEST_F(TaskLoadEntryPointsTest, ByInterfaceRefusesBadArraysAndPlansPerFamily) {
    ITaskBasic* p2sp = Basic(1, 1);
    ITaskBasic* bt = Basic(2, 2);
    ITaskBasic* other = Basic(3, 1);
    {
        // The refused calls get a command of their own, so that its empty statement list and the
        // clear marks prove that none of them planned anything.
        CTaskLoadCommand command(owner.Get());
        EXPECT_EQ(LoadTasksByInterface(&command, nullptr, 1, 0), E_POINTER);
        EXPECT_EQ(LoadTasksByInterface(&command, &p2sp, 0, 0), E_INVALIDARG);
        // The valid task comes first on purpose: it must not be planned or marked when the element
        // after it is refused.
        ITaskBasic* withNull[] = {p2sp, nullptr};
        EXPECT_EQ(LoadTasksByInterface(&command, withNull, 2, 0), E_INVALIDARG);
        EXPECT_TRUE(command.GetStatements().empty()) << "nothing planned for a refused array";
        EXPECT_EQ(basics[0]->GetFlags() & CTaskBasic::kLoadingMarks, 0);
    }
    CTaskLoadCommand command(owner.Get());
    ITaskBasic* tasks[] = {p2sp, bt, other};
    EXPECT_EQ(LoadTasksByInterface(&command, tasks, 3, 0), S_OK);
    // The two P2SP tasks in one list; the BitTorrent task with its file rows.
    EXPECT_EQ(Planned(command), (std::vector<std::string>{"17:1,3,", "22:2,", "28:2,"}));
    // An empty log means the command did not answer at once, which agrees with S_OK: the load is
    // still to be submitted.
    EXPECT_TRUE(owner->log.empty());
}

TEST_F(TaskLoadEntryPointsTest, ViewRangesAreClippedToTheListAndSkipNullEntries) {
    // The null at position 2 lies between the two types, so one range can cover a skipped entry
    // and a change of family.
    view = {Basic(10, 1), Basic(11, 1), nullptr, Basic(13, 3), Basic(14, 3)};
    struct Case {
        // Range 1+3 covers positions 1 to 3 and plans tasks 11 and 13 in separate statements.
        // Range 2+1 covers only the null and is logged as "nothing" by way of LoadTasks, whereas
        // 5+2 starts at the end of the list and is logged as "completed" without planning.
        uint32_t first, count;
        int answer;
        std::vector<std::string> planned, log;
    } cases[] = {
        {1, 3, 0, {"20:11,", "38:13,"}, {}},
        // first + count past 2^32: still up to the end of the list.
        {3, 0xFFFFFFFF, 0, {"39:13,14,"}, {}},
        {2, 1, 1, {}, {"nothing"}},
        {5, 2, 1, {}, {"completed"}},
        {0, 0, 1, {}, {"completed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        // The owner is shared by the cases while the command is new for each, so its log has to be
        // emptied to hold this case's entries alone.
        owner->log.clear();
        CTaskLoadCommand command(owner.Get());
        EXPECT_EQ(LoadViewTasks(&command, this, c.first, c.count, 1), c.answer);
        EXPECT_EQ(Planned(command), c.planned);
        EXPECT_EQ(owner->log, c.log);
    }
}

}  // namespace
}  // namespace ZkTorvane
