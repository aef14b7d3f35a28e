// What a start request needs of the task manager and the category views to
// keep the started-task limit: the queue's limit and how many tasks its view
// lists as active. The kernel implements it and hands it to the start commands
// (TaskCommandServices), which it outlives. Interface thread.
#pragma once

#include <cstdint>

namespace ZkTorvane {

class CTaskBasic;

// Queue 1 holds the tasks of categories with a user name, queue 0 every other.
constexpr uint32_t kStartQueueShared = 0;
constexpr uint32_t kStartQueueUser = 1;

struct IStartedTaskLimits {
    // The task manager's started-task limit of queue (kStartQueueShared or
    // kStartQueueUser); 0xFFFFFFFF for no limit.
    virtual uint32_t GetStartedTaskLimit(uint32_t queue) = 0;
    // True and *pCount = the active tasks of queue's view for basic (the first
    // view of the current user's category for queue 1, the aggregate view of
    // type 2 for queue 0); false, *pCount unchanged, when that view does not
    // exist, and then no limit holds for the start.
    virtual bool GetQueueActiveTaskCount(uint32_t queue, CTaskBasic* basic, uint32_t* pCount) = 0;

protected:
    ~IStartedTaskLimits() = default;
};

}  // namespace ZkTorvane
