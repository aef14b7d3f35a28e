// ITaskStatusDetailWriter: the setters of a status detail that the common task
// layer calls (CTaskStatusDetailT implements them for every family), so that
// CTaskT can reset and copy figures without knowing the family. Not a COM
// interface. Interface thread.
#pragma once

#include <cstdint>

namespace ZkTorvane {

struct ITask;

class ITaskStatusDetailWriter {
public:
    // Each answers 1 when the stored value changed, else 0.
    virtual int SetReceiveSize(uint64_t size, bool force) = 0;
    virtual int SetSendSize(uint64_t size) = 0;
    virtual int SetTotalReceiveValidSize(uint64_t size, bool force) = 0;
    virtual int SetTotalSendSize(uint64_t size) = 0;
    virtual int SetResourceSize(uint64_t size) = 0;
    virtual int SetDownloadingPeriod(uint64_t seconds) = 0;
    virtual int SetFileCreated(bool created) = 0;
    // The owner task (plain), or none.
    virtual void SetTask(ITask* task) = 0;
    virtual void DetachTask() = 0;

protected:
    ~ITaskStatusDetailWriter() = default;
};

}  // namespace ZkTorvane
