// DetachTask: takes a task out of the kernel before its files are removed, so
// that nothing reaches it meanwhile: out of the views, its engine task
// deleted, its objects cut from the task manager and the keeper, then the
// task manager's events. What it needs of the task manager, its keeper and the
// category manager is ITaskDetachTarget, which the task manager implements.
// Interface thread, before the removers' DeleteFiles.
#pragma once

namespace ZkTorvane {

class CTaskBasic;

class ITaskDetachTarget {
public:
    // The category manager's RemoveTaskFromViews: out of the aggregate views
    // and of its category (and so of the category's views).
    virtual void RemoveTaskFromViews(CTaskBasic* basic) = 0;
    // The keeper's PurgeTask: every entry of the task goes (pending lists,
    // release list, id map), and with them the keeper's reference.
    virtual void PurgeTask(CTaskBasic* basic) = 0;
    // Uninitialized (basic) on the TaskBasic list.
    virtual void FireTaskBasicUninitialized(CTaskBasic* basic) = 0;
    // TaskDestroyed (task manager, basic) on the task manager's list.
    virtual void FireTaskDestroyed(CTaskBasic* basic) = 0;

protected:
    ~ITaskDetachTarget() = default;
};

// REQUIRES: basic non-null. Interface thread.
void DetachTask(CTaskBasic* basic, ITaskDetachTarget* manager);

}  // namespace ZkTorvane
