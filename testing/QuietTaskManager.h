// A task manager for programs that build real task objects outside the tests
// (benchmarks, fuzz targets): it hands out ids and change stamps and stores,
// fires and schedules nothing. The basics and tasks made for it report to it.
// Header-only. Interface thread.
#pragma once

#include <cstdint>
#include <memory>

#include "task/record/ChangeStamp.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

// Answers the manager calls of real task objects with fixed values, so that they run without a
// kernel. Just two things change between calls, the change stamp and the id counter; notifications
// are swallowed, and lookups and services give null. Code run against it must therefore accept a
// null store, executor, category manager and update sink.
class CQuietTaskManager : public ITaskManagerServices {
public:
    CQuietTaskManager() = default;
    // The weak pointer factory is bound to this very object, so the manager must stay the one
    // instance its tasks were given.
    CQuietTaskManager(const CQuietTaskManager&) = delete;
    CQuietTaskManager& operator=(const CQuietTaskManager&) = delete;

    os::WeakPtr<ITaskManagerServices> GetWeakPtr() override { return m_weakFactory.GetWeakPtr(); }
    CChangeStamp NextChangeStamp() override { return m_stamp.Next(); }
    // Counts up before it answers, so the first id is 1 and 0 is not handed out. The pointer is
    // written unchecked and must not be null.
    HRESULT NewTaskId(int64_t* pId) override {
        *pId = ++m_id;
        return S_OK;
    }
    void RegisterTask(CTaskBasic*) override {}
    void OnTaskReleased(CTaskBasic*) override {}
    void OnExtraReleased(CTaskBasic*) override {}
    void OnTaskLoadsEnded(CTaskBasic*) override {}
    // Pins are not counted: the answers are the same whatever came before, so two pins followed by
    // one unpin already report 0.
    int PinTask(CTaskBasic*) override { return 1; }
    int UnpinTask(CTaskBasic*) override { return 0; }
    void StartSchedulerTimer() override {}
    void StopSchedulerTimer() override {}
    void NotifyTaskStatusToCategories(CTaskBasic*) override {}
    void AddTaskFlowToTotal(ITask*) override {}
    ITaskCategoryManager* GetCategoryMgr() override { return nullptr; }
    ITaskUpdateSink* GetUpdateSink() override { return nullptr; }
    CCommandProcessor* GetCommandExecutor() override { return nullptr; }
    CTaskBasic* FindTask(int64_t) override { return nullptr; }
    // A caller gets no operation for whatever kind it asks, and has to cope with the null.
    std::unique_ptr<ITaskOperation> CreateOperation(TaskOperationKind, CTaskBasic*,
                                                    const TaskOperationArgs&) override {
        return nullptr;
    }
    void FireTaskBasicStatusChanged(CTaskBasic*, uint32_t) override {}
    void FireTaskBasicEvent(TaskBasicEvent, CTaskBasic*) override {}
    void FireTaskNameChanged(ITask*) override {}
    void FireTaskPreStarted(ITask*) override {}
    void FireP2pUploadAllowed(ITask*) override {}
    void FireExtraPropertyChanged(ITask*, uint32_t) override {}
    void FireBlockInfoChanged(CTaskChannelInfo*, uint32_t) override {}
    void FireAdditionFlagChanged(ITaskAdditionalFlag*, uint32_t, int32_t) override {}
    // No store: the inserts move no id counter on.
    CConfigurationStore* GetConfigurationStore() override { return nullptr; }
    void FireTaskSavePathChanged(ITask*) override {}
    void FireTaskDescriptionChanged(ITask*) override {}
    void FireTaskFileSafetyFlagChanged(ITask*) override {}
    void FireTaskStatusDetailChanged(ITaskStatusDetail*, uint32_t) override {}
    void FireEmuleTaskStatusDetailChanged(IEmuleTaskStatusDetail*, uint32_t) override {}
    void FireEmuleTaskExtraPropertyChanged(IEmuleTask*, uint32_t) override {}
    void FireRemoteTaskStatusChanged(ITaskFileOperator3*) override {}
    void FireHeadFirstStatusChanged(ITaskFileOperator4*) override {}

private:
    CChangeStamp m_stamp;
    int64_t m_id = 0;
    // Declared last, so it is destroyed first, before the stamp and the id counter.
    os::WeakPtrFactory<ITaskManagerServices> m_weakFactory{this};
};

}  // namespace ZkTorvane
