// A category view's ordered task list as a load by view range reads it
// (LoadViewTasks, task/load/TaskLoadEntryPoints.h). The category views
// implement it; the list outlives the call. Interface thread.
#pragma once

#include <cstdint>

namespace ZkTorvane {

class CTaskBasic;

struct ILoadViewTaskList {
    // The number of positions of the list, after an out-of-date list is rebuilt.
    virtual uint32_t GetTaskCount() = 0;
    // The basic at position (not counted), or null for an empty position or one
    // at or past the count.
    virtual CTaskBasic* GetTaskAt(uint32_t position) = 0;

protected:
    ~ILoadViewTaskList() = default;
};

}  // namespace ZkTorvane
