// ITaskStatusDetail: a task's transfer figures for the scripts (sizes, speeds,
// periods). Every family's status detail (on CTaskStatusDetailT) answers it; the
// family interface repeats the getters through ITaskStatusDetailScriptOperations
// and adds the family's counters. Interface thread; the last reference ends it.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

struct ITask;

// The getters of ITaskStatusDetail, in slot order. No interface id: it only lets
// ITaskStatusDetail and the family interface share one declaration. Each getter
// writes through a non-null out pointer (E_INVALIDARG for null). Interface thread.
struct ITaskStatusDetailScriptOperations : os::IUnknown {
    // *ppTask = the owner task queried for ITask; kTaskObjectNotLoaded (null) without an owner.
    virtual HRESULT GetTask(ITask** ppTask) = 0;
    // Bytes received and sent in this run.
    virtual HRESULT GetReceiveSize(uint64_t* pSize) = 0;
    virtual HRESULT GetSendSize(uint64_t* pSize) = 0;
    virtual HRESULT GetTotalReceiveValidSize(uint64_t* pSize) = 0;
    virtual HRESULT GetTotalSendSize(uint64_t* pSize) = 0;
    // Bytes per second.
    virtual HRESULT GetDownloadSpeed(uint32_t* pSpeed) = 0;
    virtual HRESULT GetUploadSpeed(uint32_t* pSpeed) = 0;
    virtual HRESULT GetResourceSize(uint64_t* pSize) = 0;
    // S_OK when the file-created flag is set, else S_FALSE.
    virtual HRESULT IsFileCreated() = 0;
    // Seconds.
    virtual HRESULT GetDownloadingPeriod(uint64_t* pSeconds) = 0;
    virtual HRESULT GetRemainderPeriod(uint64_t* pSeconds) = 0;

protected:
    ~ITaskStatusDetailScriptOperations() = default;
};

struct ITaskStatusDetail : ITaskStatusDetailScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("48D748D6-1878-4E16-9912-B5692DE8F2BA");

    // Internal: the family's total resource count (eD2k: its total peer count),
    // which the views sort and group by.
    virtual HRESULT GetTotalResourceCount(uint32_t* pCount) = 0;

protected:
    ~ITaskStatusDetail() = default;
};

}  // namespace ZkTorvane
