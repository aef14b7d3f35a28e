// ITaskExtraCore: ITaskExtra with the operations of the common extra
// (CTaskExtra) that the task basic and the common task layer call. Every
// family's extra implements it; QueryInterface answers ITaskExtra, never this.
// Interface thread.
#pragma once

#include <cstdint>

#include "task/model/TaskAdditionalFlag.h"
#include "task/model/TaskExtraInterfaces.h"
#include "task/record/ChangeStamp.h"

namespace ZkTorvane {

// RefreshChannelData reasons.
constexpr uint32_t kChannelRefreshResourceSize = 0;
constexpr uint32_t kChannelRefreshSucceeded = 11;

// Failure codes (FailureErrorCode).
constexpr uint32_t kFailureGeneral = 1;
constexpr uint32_t kFailureForbidden = 17;
// The stored name is not one file name, or the save folder has a ".." step:
// the task is refused, not renamed.
constexpr uint32_t kFailureUnsafeName = 22;
// A file or folder the download would write is in the way (a link, a folder,
// a file it did not make): nothing was written through or over it.
constexpr uint32_t kFailurePathTaken = 23;
// The finished download's file was not there (removed while the task ran).
constexpr uint32_t kFailureFileMissing = 24;
// The disk had no room for the download's file.
constexpr uint32_t kFailureDiskFull = 25;

struct ITaskExtraCore : ITaskExtra {
    // Non-zero when the task's changes are written: committed, neither temporary
    // nor pre-download.
    virtual int IsPersistent() = 0;
    // Non-zero for a pre-download extra.
    virtual int IsPreDownload() = 0;
    // The extra's additional flags, not counted: a counted query would step the
    // extra's reference count, which registers its task with the task keeper.
    virtual ITaskAdditionalFlag* GetAdditionalFlags() = 0;
    // Stores (and persists where the extra does) the failure code.
    virtual void SetFailureErrorCode(uint32_t code) = 0;
    // What GetPreviousStatus answers from now on.
    virtual void SetPreviousStatus(uint32_t status) = 0;
    // Links the extra to its task (counted), or unlinks it (null).
    virtual void SetTask(ITask* task) = 0;
    // The references the extra holds on task that count as the task's owners'
    // (the task keeper's): nobody else holding them, the task may be unloaded.
    virtual uint32_t CountTaskReferences(const ITask* task) const = 0;
    // Recomputes the channel data for reason; force refreshes an unchanged one.
    virtual void RefreshChannelData(uint32_t reason, bool force) = 0;
    // Forgets the socket-connect data.
    virtual void ClearSocketConnectInfo() = 0;
    // *ppCopy = a new extra for a duplicate of the task, with one reference.
    [[nodiscard]] virtual HRESULT Duplicate(ITaskExtraCore** ppCopy) = 0;
    // The task leaves the kernel (DetachTask): forgets the task manager and the
    // keeper position, so that no later reference step reaches either.
    virtual void DetachFromTaskMgr() = 0;
    // The task manager lets go of the extra at its shut-down: forgets it; the
    // setters that would store a column are then refused (kKernelNotReady).
    virtual void ForgetTaskMgr() = 0;

protected:
    ~ITaskExtraCore() = default;
};

}  // namespace ZkTorvane
