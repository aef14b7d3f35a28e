// What the engine requests of a task file operator need of it; the operator
// implements these seams. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "task/model/VipInfoInterfaces.h"

namespace ZkTorvane {

// The engine task and file every file operator request asks about.
struct IFileOperatorEngineTarget : os::IUnknown {
    // The engine task of the operator's task, NoEngineTask without one.
    virtual int32_t GetEngineTaskId() = 0;
    virtual uint32_t GetFileIndex() = 0;
    // True when the task has an engine task, the file has an index and the task's
    // status is none of StartWaiting, StartPending, StopPending, Stopped,
    // Succeeded and Failed.
    virtual bool PassesStatusGuard() = 0;

protected:
    ~IFileOperatorEngineTarget() = default;
};

// The play URL request's view of the operator.
struct IPlayUrlTarget : IFileOperatorEngineTarget {
    virtual uint64_t GetPlayId() = 0;
    // Set-if-changed: 1 when the stored id changed.
    virtual int SetPlayId(uint64_t playId) = 0;
    // The play port of the engine's play server, shared by every operator (0 = unknown).
    virtual uint16_t GetSharedPlayPort() = 0;
    virtual void SetSharedPlayPort(uint16_t port) = 0;

protected:
    ~IPlayUrlTarget() = default;
};

// The VIP resource requests' view of the operator.
struct IVipResourceTarget : IFileOperatorEngineTarget {
    // The task answers non-zero to SkipsBlockRefresh (false without a task).
    virtual bool SkipsBlockRefresh() = 0;
    // The status (kNoVipStatus until the engine answered), as VipStatusFromEngine maps it.
    virtual uint32_t GetVipStatus() = 0;
    virtual void SetVipStatus(uint32_t status) = 0;
    // How many resources the engine last reported; stored at most kMaxVipResourceCount.
    virtual uint32_t GetVipResourceCount() = 0;
    virtual void SetVipResourceCount(uint32_t count) = 0;
    virtual bool HasVipResourceInfoList() = 0;
    // Replaces the held list (null drops it).
    virtual void SetVipResourceInfoList(IVipResourceInfoList* list) = 0;
    // The GCID of the accelerated resource (20 bytes).
    virtual void SetAcceleratedGcid(const uint8_t* gcid) = 0;

protected:
    ~IVipResourceTarget() = default;
};

}  // namespace ZkTorvane
