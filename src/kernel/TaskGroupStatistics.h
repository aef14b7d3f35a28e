// The download and upload figures of the seven task groups the kernel reports
// (all tasks; the ordinary, background, temporary and pre-download ones; those of
// a category with a user name; those whose extra's additional flag 0 is clear):
// summed afresh from the tasks in use after each refresh pass, kept, and read by
// the kernel's getters. The kernel object owns one. Interface thread.
#pragma once

#include <array>
#include <cstdint>

#include "platform/base/Result.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CTaskBasic;
struct ITask;

constexpr int32_t kTaskGroupCount = 7;

// One group's figures: speeds in bytes per second, byte counts of the engine tasks.
struct TaskGroupFlow {
    uint32_t download = 0;
    uint32_t upload = 0;
    uint64_t received = 0;
    uint64_t sent = 0;
    bool operator==(const TaskGroupFlow&) const = default;
};
using TaskGroupSums = std::array<TaskGroupFlow, kTaskGroupCount>;

// Adds the task of basic to its groups: group 0, one of 4 (pre-download), 3
// (temporary), 2 (background) or 1 tested in that order, 5 when its category has
// a user name, 6 when it has an extra whose additional flag 0 is clear. A basic
// without a task object, or a task with no speed and no bytes, adds nothing.
// Interface thread.
void AddTaskToGroups(CTaskBasic* basic, TaskGroupSums* pSums);

// The received bytes of the task's status detail when it has an extra whose
// additional flag 0 is clear, else 0. Interface thread.
uint64_t RemovedTaskFlow(ITask* task);

class CTaskGroupStatistics {
public:
    CTaskGroupStatistics() = default;
    CTaskGroupStatistics(const CTaskGroupStatistics&) = delete;
    CTaskGroupStatistics& operator=(const CTaskGroupStatistics&) = delete;

    // Takes the new sums; bit g of *pDownloadMask is set when group g's download
    // speed or received bytes changed, of *pUploadMask when its upload speed or
    // sent bytes did. Interface thread.
    void Take(const TaskGroupSums& sums, uint32_t* pDownloadMask, uint32_t* pUploadMask);
    // Received bytes of tasks gone from the kernel, counted in group 6. Interface thread.
    void AddRemovedTaskReceived(uint64_t bytes) { m_removedReceived += bytes; }

    // The group's speed: E_INVALIDARG for a null pointer or a group outside 0..6.
    // Interface thread.
    [[nodiscard]] HRESULT GetDownloadSpeed(int32_t group, uint32_t* pSpeed) const;
    [[nodiscard]] HRESULT GetUploadSpeed(int32_t group, uint32_t* pSpeed) const;
    // The group's speed and bytes (group 6's received bytes include the removed
    // tasks'): E_INVALIDARG for a null pointer; S_OK, outs untouched, for a group
    // outside 0..6. Interface thread.
    [[nodiscard]] HRESULT GetDownloadFlow(int32_t group, uint32_t* pSpeed, uint64_t* pBytes) const;
    [[nodiscard]] HRESULT GetUploadFlow(int32_t group, uint32_t* pSpeed, uint64_t* pBytes) const;

private:
    static bool IsGroup(int32_t group) { return group >= 0 && group < kTaskGroupCount; }

    os::ThreadChecker m_thread;  // the interface thread
    TaskGroupSums m_groups{};
    uint64_t m_removedReceived = 0;
};

}  // namespace ZkTorvane
