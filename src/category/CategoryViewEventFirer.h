// CCategoryViewEventFirer: the view events that fire at once on the manager's
// CategoryView list, never through the batch journal: TaskRemoving,
// TaskMoving, TaskMoved, TaskSorted and ActiveChanged. The other view events
// go through the manager's router. Interface thread.
#pragma once

#include <cstdint>

#include "category/CategoryEventLists.h"

namespace ZkTorvane {

class CCategoryViewEventFirer {
public:
    // lists: the manager's, which outlive the firer.
    explicit CCategoryViewEventFirer(CCategoryEventLists* lists) : m_lists(lists) {}

    void TaskRemoving(ICategoryView* view, ITaskBasic** tasks, uint32_t count) {
        (void)Views().Fire(&ICategoryViewEvents::TaskRemoving, view, tasks, count);
    }
    // mode 1: the started-task scheduler moved the tasks; 0: a move asked of the view.
    void TaskMoving(ICategoryView* view, ITaskBasic** tasks, uint32_t count, uint32_t mode) {
        (void)Views().Fire(&ICategoryViewEvents::TaskMoving, view, tasks, count, mode);
    }
    void TaskMoved(ICategoryView* view, ITaskBasic** tasks, uint32_t count, uint32_t mode) {
        (void)Views().Fire(&ICategoryViewEvents::TaskMoved, view, tasks, count, mode);
    }
    void TaskSorted(ICategoryView* view, uint32_t flag) {
        (void)Views().Fire(&ICategoryViewEvents::TaskSorted, view, flag);
    }
    void ActiveChanged(ICategoryView* view) {
        (void)Views().Fire(&ICategoryViewEvents::ActiveChanged, view);
    }

private:
    CEventListenerList<ICategoryViewEvents>& Views() {
        return m_lists->List<ICategoryViewEvents>();
    }

    CCategoryEventLists* const m_lists;
};

}  // namespace ZkTorvane
