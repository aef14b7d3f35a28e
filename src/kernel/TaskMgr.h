// CTaskMgr: the kernel's task manager, embedded in the kernel object, whose
// counts it shares. For now it holds what start-up and shut-down reach: the
// task-id counter the boot command raises, the BitTorrent settings the
// download helpers keep here, the last refresh pass and its window messages.
// Interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/command/MessageWindow.h"
#include "kernel/TorvaneInternalInterfaces.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/StorageBootTargets.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

class CTaskMgr : public ITaskIdCounterOwner {
public:
    using Interfaces = os::InterfaceMap<ITaskIdCounterOwner>;

    // REQUIRES: owner outlives the manager. Interface thread.
    explicit CTaskMgr(ITorvaneInternal* owner) : m_owner(owner) {}
    CTaskMgr(const CTaskMgr&) = delete;
    CTaskMgr& operator=(const CTaskMgr&) = delete;

    ITorvaneInternal* GetOwner() const { return m_owner; }

    // The counter part of task ids (a task id is the counter times 2^26 plus
    // random bits); never lowered. Interface thread.
    void RaiseTaskIdCounter(uint64_t value) override;
    uint64_t GetTaskIdCounter() const { return m_taskIdCounter; }

    // The refresh pass over the active tasks; full asks each task for its whole
    // state. Interface thread.
    void RefreshTasks(int full);
    // The manager's own window messages; false for any other. Interface thread.
    bool ProcessWindowMessage(os::HWND window, uint32_t message, os::WPARAM wParam,
                              os::LPARAM lParam, os::LRESULT* pResult);

    // The BitTorrent configuration folder (empty at start) and the scheduled
    // seeding period in seconds (0xFFFFFFFF at start). Interface thread.
    void SetBtConfigurationFilePath(const std::u16string& path) { m_btConfigurationPath = path; }
    const std::u16string& GetBtConfigurationFilePath() const { return m_btConfigurationPath; }
    void SetScheduledSeedingPeriod(uint32_t seconds) { m_scheduledSeedingPeriod = seconds; }
    uint32_t GetScheduledSeedingPeriod() const { return m_scheduledSeedingPeriod; }

    // Tasks in use: the basics the kernel's timer and task-group statistics walk,
    // each held once, in the order they came. A minimal list until the task
    // keeper takes its place. Interface thread.
    const std::vector<os::ComPtr<CTaskBasic>>& GetTasksInUse() const { return m_tasksInUse; }
    void AddTaskInUse(CTaskBasic* basic);

protected:
    ~CTaskMgr() = default;

private:
    ITorvaneInternal* m_owner;
    uint64_t m_taskIdCounter = 0;
    std::u16string m_btConfigurationPath;
    uint32_t m_scheduledSeedingPeriod = 0xFFFFFFFF;
    std::vector<os::ComPtr<CTaskBasic>> m_tasksInUse;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
