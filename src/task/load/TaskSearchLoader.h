// CTaskSearchLoader: the task side of a keyword search with loading. The
// matched short rows become task basics where none is in memory (as the
// start-up list makes them), the base-level rows become task objects through
// the task manager's load families, and each task found goes to the caller
// with ItemFound; a BitTorrent task after its own file rows. Interface
// thread; CTaskSearchLoadingCommand, the command it serves, holds it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/Com.h"
#include "platform/ThreadChecker.h"
#include "storage/TaskListLoadTarget.h"
#include "storage/TaskSearchLoadCommand.h"
#include "task/TaskServices.h"
#include "task/load/TaskLoadFamily.h"
#include "task/load/TaskLoader.h"

namespace ZkTorvane {

// What a search with loading needs of the task manager; none is counted, each
// outlives the command.
struct TaskSearchLoadServices {
    // Makes the basics of the matches not in memory, as at start-up.
    ITaskListLoadTarget* basics = nullptr;
    // The keeper, which finds the matches in memory.
    ITaskManagerServices* keeper = nullptr;
    // The load families and the registration of a loaded task.
    ITaskLoadReport* loads = nullptr;
};

class CTaskSearchLoader final : public ITaskSearchLoader, private ITaskLoadReport {
public:
    // completion is the command's, which reports each task found. Interface thread.
    CTaskSearchLoader(const TaskSearchLoadServices& services,
                      const CSearchCallbackHolder<ICategoryViewSubsetFilter2Callback>& completion);
    CTaskSearchLoader(const CTaskSearchLoader&) = delete;
    CTaskSearchLoader& operator=(const CTaskSearchLoader&) = delete;

    // Holds the basic of every match (made when it is not in memory) until the
    // command ends.
    void AddMatchedTaskBasics(const CStorageStatement& rows) override;
    // Base-level rows only; a BitTorrent task's rows wait for its file rows, so
    // that a file statement that fails leaves no task object without its files.
    void ProcessLoadRows(const CStorageStatement& rows) override;
    // A search sets no loading marks, so no task waits for another load: lets
    // the matches go.
    void NotifyLoadedTasks() override;

private:
    // ITaskLoadReport: the families and the registration are the task
    // manager's; a loaded task is a task found.
    ITaskLoadFamily* GetLoadFamily(uint32_t type) override;
    void RegisterTask(CTaskBasic* basic) override;
    void OnTaskLoaded(CTaskBasic* basic) override;
    void OnTaskLoadFailed(CTaskBasic*, HRESULT) override {}
    void OnNothingToLoad(HRESULT) override {}
    void OnLoadCompleted(HRESULT) override {}

    void Hold(CTaskBasic* basic);

    const TaskSearchLoadServices m_services;
    const CSearchCallbackHolder<ICategoryViewSubsetFilter2Callback>& m_completion;
    os::ComPtr<CTaskLoader> m_loader;
    std::vector<os::ComPtr<CTaskBasic>> m_held;
    std::unordered_map<int64_t, CTaskBasic*> m_matches;
    // The BitTorrent task rows, until their file rows are in (the command owns both).
    const CStorageStatement* m_btTaskRows = nullptr;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

// A search with loading whose rows load through the task manager. Built,
// started and completed on the interface thread; the executor owns it once
// submitted.
class CTaskSearchLoadingCommand final : public CTaskSearchLoadCommand {
public:
    CTaskSearchLoadingCommand(int32_t priority, const TaskSearchLoadServices& services);

    // CTaskSearchLoadCommand::Start with this command's loader: S_OK;
    // E_POINTER for a null request; E_INVALIDARG for another kind or a refused
    // filter (nothing appended, the caller does not submit). Interface thread.
    [[nodiscard]] HRESULT Start(ITaskSearchRequest* request);

private:
    CTaskSearchLoader m_loader;
};

}  // namespace ZkTorvane
