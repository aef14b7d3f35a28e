// CTaskDestroyCommand: the task manager's deletion of a batch of tasks. Its
// preparation, on the interface thread, refuses what may not go (reporting it at
// once), announces each accepted task, makes its file remover, marks it with
// status 11 and destroys its engine task; on the serial worker it reads the rows
// the removers still need, asks which torrent copies other tasks still name and
// deletes the rows, all in one savepoint; back on the interface thread it hands
// the tasks to the deletion job (CTaskDestroyJob), or, when the rows stayed, puts
// every task back as it was and reports the failure. Owned by the command
// processor once submitted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "family/DestroyFileRemovers.h"
#include "foundation/command/AsyncCallbackHolder.h"
#include "kernel/TaskMgrInterfaces.h"
#include "kernel/taskmgr/TaskDestroyJob.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/StorageCommand.h"

namespace ZkTorvane {

class CBtTaskFileRemover;
class CTaskBasic;
class CTaskMgr;

inline constexpr os::GUID TaskDestroyCommandKind =
    os::MakeGuid("4F7A2C91-D3B8-4E65-8A0C-19E6B7D5F234");

class CTaskDestroyCommand final : public CStorageCommand {
public:
    // manager outlives the command. Interface thread.
    CTaskDestroyCommand(CTaskMgr* manager, const DestroyRemoverSettings& settings);
    // Deleted with tasks it never completed (refused at submission, dropped by
    // a stop), it puts them back and reports E_ABORT for each and in Complete.
    ~CTaskDestroyCommand() override;

    const os::GUID* GetTypeId() override { return &TaskDestroyCommandKind; }
    int IsKindOf(const os::GUID& kind) override;
    // A callback without IDestroyTaskCallback is never called; the deletion runs.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;

    // Takes the tasks in array order: faces[i] as the caller gave it, basics[i]
    // its basic registered with manager, or null for one destroyed already,
    // which is reported S_OK. One not idle (being destroyed by another call
    // too) is reported kRefusedInStatus, one pinned in mode 3 or 4
    // kTaskDataFileInUse, one of a type outside 1 to 3 E_UNEXPECTED, each
    // before any event; every other one is accepted, and a later element
    // naming an accepted task again is reported with it. 0 to submit; 1 when
    // none was accepted (Complete made). REQUIRES: spans of one length.
    // Interface thread.
    int Prepare(std::span<ITaskBasic* const> faces, std::span<CTaskBasic* const> basics);

    // The removers fill from rows on the worker. Serial DB worker.
    HRESULT Execute() override;
    // Rows of the file-row statements to their removers; after the last
    // BitTorrent one, the torrent copies other tasks name. Serial DB worker.
    int AfterStatement(size_t position) override;
    // What the shared-torrent lookup reads must be of the same moment as the rows.
    bool AlwaysInSavepoint() const override { return true; }
    // Rows deleted: the deletion job takes over. Rows kept (a failure, a
    // rollback, a cancel): every task is put back and reports the failure, as
    // Complete does. Interface thread.
    void OnCompleted(HRESULT result) override;

    // The accepted tasks by id, with their removers. Interface thread, or the
    // worker while the command runs.
    const DestroyedTaskMap& GetTasks() const { return m_tasks; }

private:
    void Report(ITaskBasic* basic, HRESULT result);
    // Accepts basic: status 11, the events, its remover, the deletion's pin,
    // its engine task gone, its ids on the statement lists. false (reported)
    // for a type without a remover.
    bool Accept(CTaskBasic* basic, int32_t pinCount);
    // Status 11, with the refresh timer's reference of an active task given back.
    void MarkBeingDestroyed(CTaskBasic* basic);
    void AddStatements();
    // Every task back as it was (status, timer reference, pin), each reported
    // with result, then Complete.
    void Restore(HRESULT result);
    // The rows of the tasks that name one of the batch's torrents. Serial DB worker.
    bool CheckSharedTorrents();

    CTaskMgr* const m_manager;
    const DestroyRemoverSettings m_settings;
    CAsyncCallbackHolder<IDestroyTaskCallback> m_callback;
    DestroyedTaskMap m_tasks;
    bool m_allDone = true;
    // The ids of the statement lists, in array order.
    std::vector<uint64_t> m_taskBaseIds, m_p2spIds, m_btIds, m_emuleIds;
    std::vector<uint64_t> m_p2spRowIds, m_btRowIds, m_emuleRowIds;
    // The batch's BitTorrent removers (owned by m_tasks) and every id it deletes,
    // for the shared-torrent check.
    std::vector<CBtTaskFileRemover*> m_btRemovers;
    std::vector<int64_t> m_batchIds;
    // The position of the last BitTorrent file-row statement, SIZE_MAX for none.
    size_t m_lastBtRows = SIZE_MAX;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
