#include "task/load/TaskBasicIndex.h"

#include <gtest/gtest.h>

#include <vector>

#include "task/basic/TaskBasic.h"
#include "task/load/LoadingTaskBasic.h"

namespace ZkTorvane {
namespace {

// Every listed id finds the basic listed first under it, whatever the order of
// the list and of the lookups; an id not listed finds nothing.
TEST(TaskBasicIndexTest, FindsTheFirstListedBasicOfEachIdInAnyOrder) {
    struct Case {
        std::vector<int64_t> listed;
        std::vector<int64_t> lookups;
    };
    const Case cases[] = {
        {{1, 2, 3, 5, 8}, {1, 2, 3, 5, 8}},        // rows in list order
        {{1, 2, 3, 5, 8}, {2, 8, 1, 4, 5, 3, 9}},  // rows skip ahead and back
        {{8, 5, 3, 2, 1}, {1, 2, 3, 5, 8, 4}},     // a list out of order
        {{1, 2, 2, 3}, {2, 3, 2, 1}},              // a task listed twice
        {{}, {1}},
    };
    for (const Case& c : cases) {
        std::vector<os::ComPtr<CTaskBasic>> basics;
        std::vector<os::ComPtr<ILoadingTask>> tasks;
        std::vector<ILoadingTask*> pointers;
        for (int64_t id : c.listed) {
            os::ComPtr<CTaskBasic> basic;
            ASSERT_EQ(CTaskBasic::Create(nullptr, &basic), S_OK);
            basic->SetTaskId(id);
            basics.push_back(basic);
            tasks.emplace_back(os::ComObject<CLoadingTaskBasic>::Create(basic.Get()));
            pointers.push_back(tasks.back().Get());
        }
        CTaskLoadStatement statement(kP2spTableGroup, kBaseColumns);
        statement.SetTasks(pointers);
        CTaskBasicIndex index;
        index.Assign(statement);
        for (int64_t id : c.lookups) {
            CTaskBasic* expected = nullptr;
            for (const auto& basic : basics)
                if (basic->GetTaskId() == id) {
                    expected = basic.Get();
                    break;
                }
            EXPECT_EQ(index.Find(id), expected) << "id " << id << " of case " << &c - cases;
        }
    }
}

}  // namespace
}  // namespace ZkTorvane
