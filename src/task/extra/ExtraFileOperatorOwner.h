// The owner of a task-level file operator (P2SP and eD2k tasks): the task's
// extra answers for it. The family gives the task type and what only its task
// knows (file name, block refresh, GCID). Interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "task/model/TaskFileOperatorOwner.h"

namespace ZkTorvane {

class CTaskExtra;

class CExtraFileOperatorOwner : public ITaskFileOperatorOwner {
public:
    CExtraFileOperatorOwner(CTaskExtra* extra, uint32_t taskType)
        : m_extra(extra), m_taskType(taskType) {}

    void AddRefOwner() override;
    void ReleaseOwner() override;
    uint32_t GetLogicFileIndex() override { return 0; }
    int32_t GetFileIndex() override { return 0; }
    uint64_t GetTaskId() override;
    int32_t GetEngineTaskId() override;
    CCommandProcessor* GetCommandExecutor() override;
    bool IsPersistent() override;
    bool IsFileSelected() override { return true; }
    bool IsFileActive() override { return true; }
    uint32_t GetTaskType() override { return m_taskType; }
    uint32_t GetTaskStatus() override;
    HRESULT CountVipResourceUse(bool) override { return S_FALSE; }
    // The extra with a reference; E_FAIL while it has no task.
    HRESULT GetTaskExtra(ITaskExtra** ppExtra) override;
    bool HasTaskMgr() override;
    void FireHeadFirstStatusChanged(ITaskFileOperator4* fileOperator) override;
    void FireRemoteTaskStatusChanged(CTaskFileOperator* fileOperator) override;

private:
    CTaskExtra* m_extra;
    uint32_t m_taskType;
};

}  // namespace ZkTorvane
