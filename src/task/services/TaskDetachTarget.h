// What DetachTask (task/remove/TaskDetach.h) needs of the task manager, its
// keeper and the category manager to take a task out of the kernel before its
// files are removed. The task manager implements it. Interface thread.
#pragma once

namespace ZkTorvane {

class CTaskBasic;

class ITaskDetachTarget {
public:
    // The category manager's RemoveTaskFromViews: out of the aggregate views
    // and of its category (and so of the category's views).
    virtual void RemoveTaskFromViews(CTaskBasic* basic) = 0;
    // The keeper's PurgeTask: every entry of the task goes (pending lists,
    // release list, id map), and with them the keeper's reference (DetachTask
    // holds basic until its events are fired).
    virtual void PurgeTask(CTaskBasic* basic) = 0;
    // Uninitialized (basic) on the TaskBasic list.
    virtual void FireTaskBasicUninitialized(CTaskBasic* basic) = 0;
    // TaskDestroyed (task manager, basic) on the task manager's list.
    virtual void FireTaskDestroyed(CTaskBasic* basic) = 0;

protected:
    ~ITaskDetachTarget() = default;
};

}  // namespace ZkTorvane
