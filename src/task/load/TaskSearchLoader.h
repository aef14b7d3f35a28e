// CTaskSearchLoader: the task side of a keyword search with loading. Each
// matched short row is the keeper's task, or else becomes a task basic (as the
// start-up list makes them); the base-level rows become task objects through
// the task manager's load families (CTaskLoader), and each task found goes to
// the command's ReportFoundTask; a BitTorrent task after its own file rows.
// Interface thread; CTaskSearchLoadingCommand, the command it serves, holds it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/task/TaskListLoadTarget.h"
#include "storage/task/TaskSearchLoadCommand.h"
#include "task/load/TaskLoadFamily.h"
#include "task/load/TaskLoader.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

// What a search with loading needs of the task manager; none is counted, each
// outlives the command.
struct TaskSearchLoadServices {
    // Makes the basics of the matches the keeper does not hold, as at start-up.
    ITaskListLoadTarget* basics = nullptr;
    // The keeper, which finds the matches in memory.
    ITaskManagerServices* keeper = nullptr;
    // The load families and the registration of a loaded task.
    ITaskLoadReport* loads = nullptr;
};

class CTaskSearchLoader final : public ITaskSearchLoader, private CManagerLoadReport {
public:
    // command is the one served, which reports each task found (REQUIRES: it
    // outlives the loader). Interface thread.
    CTaskSearchLoader(const TaskSearchLoadServices& services, CTaskSearchLoadCommand& command);
    CTaskSearchLoader(const CTaskSearchLoader&) = delete;
    CTaskSearchLoader& operator=(const CTaskSearchLoader&) = delete;

    // False without the keeper or the maker of basics: the matches in memory
    // could not be told from the others.
    bool HasServices() const { return m_services.basics && m_services.keeper; }

    // Holds the basic of every match (the keeper's, else made) until the
    // command ends.
    void AddMatchedTaskBasics(const CStorageStatement& rows) override;
    // Base-level rows only, read as CTaskLoader::ReadRows reads them.
    void ProcessLoadRows(const CStorageStatement& rows) override;
    // A search sets no loading marks, so no task waits for another load: lets
    // the matches go.
    void NotifyLoadedTasks() override;

private:
    // ITaskLoadReport: a loaded task is a task found.
    void OnTaskLoaded(CTaskBasic* basic) override;
    void OnTaskLoadFailed(CTaskBasic*, HRESULT) override {}
    void OnNothingToLoad(HRESULT) override {}
    void OnLoadCompleted(HRESULT) override {}

    void Hold(CTaskBasic* basic);

    const TaskSearchLoadServices m_services;
    CTaskSearchLoadCommand& m_command;
    os::ComPtr<CTaskLoader> m_loader;
    std::vector<os::ComPtr<CTaskBasic>> m_held;
    std::unordered_map<int64_t, CTaskBasic*> m_matches;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

// A search with loading whose rows load through the task manager. Built,
// started and completed on the interface thread; the executor owns it once
// submitted.
class CTaskSearchLoadingCommand final : public CTaskSearchLoadCommand {
public:
    CTaskSearchLoadingCommand(int32_t priority, const TaskSearchLoadServices& services);

    // CTaskSearchLoadCommand::Start with this command's loader: S_OK;
    // E_POINTER for a null request or without the keeper or the maker of
    // basics; E_INVALIDARG for another kind or a refused
    // filter (nothing appended, the caller does not submit). Interface thread.
    [[nodiscard]] HRESULT Start(ITaskSearchRequest* request);

private:
    CTaskSearchLoader m_loader;
};

}  // namespace ZkTorvane
