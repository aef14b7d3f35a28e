// What the P2SP family needs of the task manager beyond the task core's
// ITaskManagerServices: the command executor, the id counter store, the
// P2SP columns and the events of the P2SP, Task and status-detail lists. The
// kernel's task manager implements it (tests use a double); it outlives every
// task. Interface thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/Result.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

class CCommandProcessor;
class CConfigurationStore;
class CTaskFileOperator;
struct ITaskFileOperator4;
struct IP2spTask;
struct IP2spTaskStatusDetail;
struct ITaskStatusDetail;

// The P2SP columns of a stored task, one update statement each (the builders of
// CTaskStorageCommand); the columns the families share are ITaskUpdateSink's.
// A failure means nothing was built or submitted and the change stays in
// memory. Interface thread.
class IP2spTaskUpdateSink {
public:
    [[nodiscard]] virtual HRESULT UpdateUrl(int64_t task, const char16_t* url,
                                            const char16_t* referenceUrl, uint32_t urlCodePage,
                                            uint32_t referenceCodePage) = 0;
    [[nodiscard]] virtual HRESULT UpdateOriginResourceRetry(int64_t task, uint32_t times,
                                                            uint32_t interval) = 0;
    [[nodiscard]] virtual HRESULT UpdateResourceUsageStrategy(int64_t task, uint32_t value) = 0;
    [[nodiscard]] virtual HRESULT UpdateResourceReportStrategy(int64_t task, uint32_t value) = 0;
    // TaskBase.ResourceQueryCid and P2spTask.ResourceQuerySize together.
    [[nodiscard]] virtual HRESULT UpdateResourceQueryCid(int64_t task, const uint8_t* cid,
                                                         uint64_t size) = 0;
    [[nodiscard]] virtual HRESULT UpdateOriginResourceThreadCount(int64_t task, uint32_t count) = 0;
    [[nodiscard]] virtual HRESULT UpdateDownloadSpeedLimit(int64_t task, uint32_t limit) = 0;
    // Sealed before they reach the file.
    [[nodiscard]] virtual HRESULT UpdateCookie(int64_t task, const char16_t* cookie) = 0;
    [[nodiscard]] virtual HRESULT UpdateHttpRequestHeader(int64_t task,
                                                          std::u16string_view header) = 0;
    [[nodiscard]] virtual HRESULT UpdateNamingType(int64_t task, uint32_t type) = 0;
    [[nodiscard]] virtual HRESULT UpdateFileNameFixed(int64_t task, bool fixed) = 0;
    [[nodiscard]] virtual HRESULT UpdateOriginResourceSupportRange(int64_t task,
                                                                   bool supported) = 0;
    [[nodiscard]] virtual HRESULT UpdateReceiveOriginResourceSize(int64_t task, uint64_t size) = 0;

protected:
    ~IP2spTaskUpdateSink() = default;
};

// What the P2SP task needs of the task manager beyond ITaskManagerServices
// (the executor, the "MaxTaskId" store and the common events are there).
class IP2spTaskServices {
public:
    // The common services; the task object records them as its task manager.
    virtual ITaskManagerServices* GetTaskServices() = 0;
    virtual IP2spTaskUpdateSink* GetP2spUpdateSink() = 0;

    // UrlChanged and ExtraPropertyChanged (ids 0 to 10) of the P2SP list.
    virtual void FireUrlChanged(IP2spTask* task) = 0;
    virtual void FireP2spExtraPropertyChanged(IP2spTask* task, uint32_t property) = 0;
    // StatusDetailChanged of the P2SP status-detail list.
    virtual void FireP2spStatusDetailChanged(IP2spTaskStatusDetail* detail, uint32_t mask) = 0;

protected:
    ~IP2spTaskServices() = default;
};

}  // namespace ZkTorvane
