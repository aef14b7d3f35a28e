// CTaskInternalStubs: ITask with its reserved slots answering E_FAIL and every
// internal operation a stub that does nothing (answers 0, null or E_NOTIMPL),
// for doubles that give only the script operations. No test framework, so the
// script layer's fuzz doubles derive from it too. Interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "task/model/Task.h"

namespace ZkTorvane {

class CTaskInternalStubs : public ITask {
public:
    HRESULT Reserved1(uintptr_t, uintptr_t, uintptr_t) override { return E_FAIL; }
    HRESULT Reserved2(uintptr_t, uintptr_t) override { return E_FAIL; }
    HRESULT Reserved3(uintptr_t, uintptr_t, uintptr_t) override { return E_FAIL; }
    HRESULT Reserved4(uintptr_t) override { return E_FAIL; }
    int RefreshTaskDetailStatus(int, uint32_t*) override { return 0; }
    HRESULT CreateEngineTask(int32_t*) override { return E_NOTIMPL; }
    HRESULT CreateExtra() override { return E_NOTIMPL; }
    HRESULT CreateSaveCommand() override { return E_NOTIMPL; }
    void ResetTransferSizes() override {}
    void OnEngineTaskStarted() override {}
    void RecoverEngineTask() override {}
    void DeleteDataFiles() override {}
    int SkipsBlockRefresh() override { return 0; }
    void ResetStatistics() override {}
    void SyncStatusDetailFlags() override {}
    CTaskRecord* GetTaskRecord() override { return nullptr; }
    HRESULT CreateCopy(ITask**) override { return E_NOTIMPL; }
    HRESULT EnsureEngineTask(int32_t*) override { return E_NOTIMPL; }
    void NotifyEngineTaskStarted() override {}
    void OnEngineTaskStopping() override {}
    void OnEngineTaskStopped() override {}
    void OnEngineTaskDeleting() override {}
    void OnEngineTaskDeleted() override {}
    HRESULT NotifyHubMoved(const std::u16string&, const std::u16string&) override {
        return E_NOTIMPL;
    }
    void OnSucceeded() override {}
    void PollFileOperatorResources() override {}

protected:
    ~CTaskInternalStubs() = default;
};

}  // namespace ZkTorvane
