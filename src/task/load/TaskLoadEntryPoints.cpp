/*
 * Turns three kinds of input, an interface array, a span of basics and a range of a view's list,
 * into one list of basics, and passes it to PlanLoad, which wraps them and has the command plan
 * the load. Nothing is submitted here.
 */
#include "task/load/TaskLoadEntryPoints.h"

#include <algorithm>
#include <vector>

#include "task/basic/TaskBasic.h"
#include "task/load/LoadingTaskBasic.h"

namespace ZkTorvane {
namespace {

// The basics as loading tasks (held here until the command has taken them),
// then the plan.
int PlanLoad(CTaskLoadCommand* command, std::span<CTaskBasic* const> basics, int32_t level,
             bool everyStored = false) {
    std::vector<os::ComPtr<ILoadingTask>> held;
    std::vector<ILoadingTask*> tasks;
    // The vector of references keeps each wrapper alive while the raw pointers beside it are in
    // use; a wrapper that the command does not keep is destroyed on return, which also takes back
    // its planned load.
    held.reserve(basics.size());
    tasks.reserve(basics.size());
    for (CTaskBasic* basic : basics) {
        if (!basic) continue;
        held.emplace_back(os::ComObject<CLoadingTaskBasic>::Create(basic));
        tasks.push_back(held.back().Get());
    }
    return command->LoadTasks(tasks, level, everyStored);
}

}  // namespace

HRESULT LoadTasksByInterface(CTaskLoadCommand* command, ITaskBasic* const* tasks, uint32_t count,
                             int32_t level) {
    if (!tasks) return E_POINTER;
    if (count == 0) return E_INVALIDARG;
    std::vector<CTaskBasic*> basics;
    basics.reserve(count);
    // The whole array is converted before anything is planned, so a bad last element leaves the
    // command and the earlier tasks untouched.
    for (uint32_t i = 0; i < count; ++i) {
        CTaskBasic* basic = os::ImplementationOf<CTaskBasic>(tasks[i]);
        if (!basic) return E_INVALIDARG;
        basics.push_back(basic);
    }
    return PlanLoad(command, basics, level);
}

int LoadEveryStoredTask(CTaskLoadCommand* command, std::span<CTaskBasic* const> basics,
                        int32_t level) {
    return PlanLoad(command, basics, level, true);
}

int LoadViewTasks(CTaskLoadCommand* command, ILoadViewTaskList* list, uint32_t first,
                  uint32_t count, int32_t level) {
    // In 64 bits: first + count must not wrap to a range short of the list's end.
    const uint64_t end = std::min<uint64_t>(uint64_t{first} + count, list->GetTaskCount());
    // With first 3, count 0xFFFFFFFF and five tasks the sum is 4294967298 and end is 5; a 32-bit
    // sum would be 2, and the range would look empty.
    if (first >= end) {
        command->OnCompleted(S_OK);
        return 1;
    }
    std::vector<CTaskBasic*> basics;
    basics.reserve(static_cast<size_t>(end - first));
    for (uint64_t position = first; position < end; ++position) {
        if (CTaskBasic* basic = list->GetTaskAt(static_cast<uint32_t>(position)))
            basics.push_back(basic);
    }
    // A range holding nothing but null entries is not empty by the test above, so it arrives here
    // with no basics and LoadTasks gives the answer.
    return PlanLoad(command, basics, level);
}

}  // namespace ZkTorvane
