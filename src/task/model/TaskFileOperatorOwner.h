// What a file operator needs of its owner: the extra of an eD2k or P2SP task
// (task-level operator) or one BitTorrent file. The owner holds the operator's
// first reference; the operator holds one on its owner while anyone else holds
// the operator. Interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/Result.h"

namespace ZkTorvane {

class CCommandProcessor;
class CTaskFileOperator;
struct ITaskExtra;
struct ITaskFileOperator4;

class ITaskFileOperatorOwner {
public:
    // The operator's count rose to 2 / fell back to 1. ReleaseOwner may end the
    // owner, and with it the operator.
    virtual void AddRefOwner() = 0;
    virtual void ReleaseOwner() = 0;

    // The file's position in its task (0 for the task level).
    virtual uint32_t GetLogicFileIndex() = 0;
    // The index the engine and the database know the file by (the primitive
    // torrent index of a BitTorrent file, 0 for the task level); -1 when it has none.
    virtual int32_t GetFileIndex() = 0;
    virtual uint64_t GetTaskId() = 0;
    // NoEngineTask (-12) when the task has no engine task.
    virtual int32_t GetEngineTaskId() = 0;
    // The task's name, or the BitTorrent file's name.
    virtual std::u16string GetFileName() = 0;
    // The kernel's command executor; null when unavailable.
    virtual CCommandProcessor* GetCommandExecutor() = 0;
    // The extra's persistence test (committed, neither temporary nor pre-download).
    virtual bool IsPersistent() = 0;
    // Whether the file is downloaded, and active in its BitTorrent task (always
    // true for the task level).
    virtual bool IsFileSelected() = 0;
    virtual bool IsFileActive() = 0;
    // TaskType (1 P2SP, 2 BitTorrent, 3 eD2k) and TaskStatus of the task.
    virtual uint32_t GetTaskType() = 0;
    virtual uint32_t GetTaskStatus() = 0;

    // The use of VIP resources by this file turned on or off. A BitTorrent file
    // counts it in its task's extra, which discards the engine task's member CDN
    // resource when no file uses them any more (S_OK; E_FAIL without the file or
    // its extra); the task level answers S_FALSE and the operator discards it
    // itself.
    virtual HRESULT CountVipResourceUse(bool on) = 0;

    // The extra of the file's task with a reference; E_FAIL without a task.
    virtual HRESULT GetTaskExtra(ITaskExtra** ppExtra) = 0;
    // The task answers non-zero to SkipsBlockRefresh.
    virtual bool SkipsBlockRefresh() = 0;
    // The GCID (20 bytes) the engine found the file's VIP resources by: the task
    // level sets it as the GCID of a P2SP or eD2k task and sets option bit 1 on
    // the extra; a BitTorrent file sets its own.
    virtual void SetGcid(const uint8_t* gcid) = 0;

    // False when the task has no task manager to fire its events.
    virtual bool HasTaskMgr() = 0;
    // The task manager's HeadFirstStatusChanged event.
    virtual void FireHeadFirstStatusChanged(ITaskFileOperator4* fileOperator) = 0;
    // The task manager's RemoteTaskStatusChanged event, for this operator.
    virtual void FireRemoteTaskStatusChanged(CTaskFileOperator* fileOperator) = 0;

protected:
    ~ITaskFileOperatorOwner() = default;
};

}  // namespace ZkTorvane
