// Loads more of tasks whose basics are in memory: the base columns (the task
// object) or base and detail columns (with the extra), at most once at a time
// per task. LoadTasks plans the load-statements per family and level; a task
// whose columns another command is loading right now (its loading marks) waits
// as pending and is reported when this command completes, after that other
// command, which runs earlier on the same worker. The owner reads the rows into
// task objects. The task commands that load a task before they act on it
// derive from it with a type id of their own. Owned by the executor from
// submission. Interface thread, but for Execute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/KernelResults.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/StorageCommand.h"
#include "storage/sql/RowBatchStream.h"
#include "storage/task/TaskLoadStatement.h"

namespace ZkTorvane {

// The owner of a load: it fills task objects from the rows and hears of each
// task. Interface thread.
struct ITaskLoadOwner : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("58B1E3C0-7F49-4A2D-9E06-C3D8A4B7F192");

    // The rows of one load statement (its group and level tell the columns);
    // the owner creates the objects, registers the tasks and reports each with
    // OnTaskLoaded. False fails the command.
    virtual bool ReadTaskRows(CTaskLoadStatement* statement) = 0;
    // A statement whose rows come while it runs (see LoadTasks) never comes to
    // ReadTaskRows: each row comes here, in order, in slices between the
    // loop's other messages, ...
    virtual void ReadStreamedRow(CTaskLoadStatement* statement, const CSqlRow& row) = 0;
    // ... and then its end, where ReadTaskRows would end.
    virtual void EndStreamedRows(CTaskLoadStatement* statement) = 0;
    // A statement whose rows did not all come (it failed, or the command
    // ended before it was read): each of its tasks not read fails with
    // result (never a success).
    virtual void EndUnreadStatement(CTaskLoadStatement* statement, HRESULT result) = 0;
    // Nothing had to be loaded (every task was loaded already).
    virtual void OnNothingToLoad(HRESULT result) = 0;
    virtual void OnTaskLoaded(ILoadingTask* task) = 0;
    // A pending task that still lacks its columns when this command ends.
    virtual void OnTaskLoadFailed(ILoadingTask* task, HRESULT result) = 0;
    // The command is done, after every task was reported.
    virtual void OnLoadCompleted(HRESULT result) = 0;

protected:
    ~ITaskLoadOwner() = default;
};

class CTaskLoadCommand : public CStorageCommand {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("A7E04C5B-3B92-4D1F-8C6A-F25D07B9E318");
    static constexpr size_t kStreamedTasks = 256;

    explicit CTaskLoadCommand(ITaskLoadOwner* owner);
    ~CTaskLoadCommand() override;

    const os::GUID* GetTypeId() override { return &kTypeId; }
    // LoadTasks with one task.
    int LoadTask(ILoadingTask* task, int32_t level);
    // Plans the load of tasks (nulls and unknown families skipped); level 0 asks
    // for the task objects, any other for task objects and extras. 1 when
    // nothing has to be loaded (after OnNothingToLoad (0)); else 0: statements
    // are queued or tasks are pending, and the caller submits the command.
    // With everyStored, the tasks are every stored task (the start-up load):
    // the P2SP and eD2k rows at the base and both levels are read by a scan
    // of their tables rather than by a list of ids. The rows of a P2SP or eD2k
    // statement of kStreamedTasks tasks or more come to the owner while it
    // runs (ReadStreamedRow), unless a statement kept whole, or one whose
    // reader stalled, precedes it.
    int LoadTasks(std::span<ILoadingTask* const> tasks, int32_t level, bool everyStored = false);

    CRowBatchStream* GetRowStream(size_t position) override;
    bool OnStatementDone(CStorageStatement* statement) override;
    // A failure first ends the statements not read (EndUnreadStatement with
    // the failure); then reports the pending tasks, then the owner's
    // OnLoadCompleted.
    void OnCompleted(HRESULT result) override;

protected:
    // For the destructor of a final class (the owner may report into it): a
    // command deleted with a load planned but never completed (refused at
    // submission, dropped at a stop) completes now as a cancelled one, with
    // E_ABORT. Interface thread.
    void CompleteIfDropped();

private:
    // The stream of one statement's rows, read into the owner.
    class RowStream final : public IRowBatchReader {
    public:
        RowStream(ITaskLoadOwner* owner, CTaskLoadStatement* statement)
            : m_owner(owner), m_statement(statement), m_stream(this) {}
        CRowBatchStream& Stream() { return m_stream; }
        CTaskLoadStatement* Statement() const { return m_statement; }
        // Set on the worker when the statement's rows go to the stream; read
        // at the completion.
        void MarkStreamed() { m_streamed = true; }
        bool WasStreamed() const { return m_streamed; }
        void ReadRow(const CSqlRow& row) override { m_owner->ReadStreamedRow(m_statement, row); }
        void OnEndOfRows() override { m_owner->EndStreamedRows(m_statement); }

    private:
        ITaskLoadOwner* const m_owner;
        CTaskLoadStatement* const m_statement;
        CRowBatchStream m_stream;
        bool m_streamed = false;
    };

    // Reports every pending task: loaded when it reached the level asked for
    // meanwhile, else failed.
    void NotifyLoadedTasks();

    os::ComPtr<ITaskLoadOwner> m_owner;
    int32_t m_level = 0;
    std::vector<os::ComPtr<ILoadingTask>> m_pending;
    // By statement position; null for a statement whose rows it keeps. Built
    // before submission, read on the worker.
    std::vector<std::unique_ptr<RowStream>> m_streams;
    // How many statements, from the first, the owner has read.
    size_t m_statementsRead = 0;
    bool m_completed = false;
    os::ThreadChecker m_threadChecker;
};

}  // namespace ZkTorvane
