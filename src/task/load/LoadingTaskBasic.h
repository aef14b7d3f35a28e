// CLoadingTaskBasic: a task basic as the task-load command sees it (id, family,
// load level, loading marks kept in the basic's flag word), and the way back
// from a statement's tasks to their basics. Interface thread; each holder
// keeps it with a reference, and it holds the basic. Made for one load, it
// counts as a planned load of the basic while it lives (the command lets go of
// it once it reported the task).
#pragma once

#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/task/TaskLoadStatement.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

struct ILoadingTaskBasic : ILoadingTask {
    static constexpr os::IID kIid = os::MakeGuid("3D9A6E21-84C7-4B0F-A15E-C6F28D07B4A9");
    virtual CTaskBasic* GetTaskBasic() = 0;

protected:
    ~ILoadingTaskBasic() = default;
};

class CLoadingTaskBasic : public ILoadingTaskBasic {
public:
    using Interfaces = os::InterfaceMap<ILoadingTaskBasic, ILoadingTask>;

    explicit CLoadingTaskBasic(CTaskBasic* basic);

    uint64_t GetLoadTaskId() override;
    int32_t GetLoadTaskType() override;
    int32_t GetLoadLevel() override;
    uint16_t GetLoadingMarks() override;
    void SetLoadingMarks(uint16_t marks) override;
    void ClearLoadingMarks(uint16_t marks) override;
    CTaskBasic* GetTaskBasic() override;

    // The basic behind a loading task, null for one that is not a basic.
    static CTaskBasic* BasicOf(ILoadingTask* task);

protected:
    ~CLoadingTaskBasic();

private:
    os::ComPtr<CTaskBasic> m_basic;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
