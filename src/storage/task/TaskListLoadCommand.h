// The start-up task list: reads one short row per task (kSelectTaskList) and has
// the task manager create only the task basics, each reported to the caller's
// ItemLoaded, then Complete and the task manager's OnLoadedInitially. The rows
// come to the interface thread while the statement runs and are made into
// basics in slices between the loop's other messages. A second
// list command submitted before the first has completed is absorbed: it never
// runs and completes after the first, with the first one's result. Owned by
// the executor from submission.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/command/AsyncCallbackHolder.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/StorageCommand.h"
#include "storage/sql/RowBatchStream.h"
#include "storage/task/TaskListLoadTarget.h"

namespace ZkTorvane {

class CTaskListLoadCommand final : public CStorageCommand {
public:
    static constexpr os::GUID kTypeId = os::MakeGuid("2A9C64E1-7D3F-4B08-95C2-E1B07F4A6D53");

    CTaskListLoadCommand() = default;
    // Deleted with its list queued but never completed (refused at
    // submission, dropped at a stop), it tells the caller Complete (E_ABORT);
    // the list is not loaded, so the task manager hears nothing.
    ~CTaskListLoadCommand() override;

    // Keeps the task manager. 1 when it has loaded its list already: nothing is
    // queued and the completion has run (the caller submits nothing); else the
    // list statement is queued and 0. Interface thread.
    int QueueStatements(ITaskListLoadTarget* taskMgr);

    const os::GUID* GetTypeId() override { return &kTypeId; }
    uint32_t GetFlags() override { return kCommandAbsorbsAny | kCommandSearchesRunningAndFinished; }
    // Takes over another list command only. Interface thread.
    int TryAbsorb(CCommand* command) override;
    int IsCancelled() override;
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    // An absorbed command completes with the first one's result (the base would
    // answer E_ABORT for it): the first one's rows are its rows. Interface thread.
    HRESULT OnResult(HRESULT result) override;
    CRowBatchStream* GetRowStream(size_t position) override;
    bool OnStatementDone(CStorageStatement* statement) override;
    // Complete (source, result, cookie), then the task manager's
    // OnLoadedInitially (result).
    void OnCompleted(HRESULT result) override;

private:
    // The stream's reader: each row becomes a basic, reported to ItemLoaded.
    class BasicMaker final : public IRowBatchReader {
    public:
        explicit BasicMaker(CTaskListLoadCommand* command) : m_command(command) {}
        void ReadRow(const CSqlRow& row) override;
        void OnEndOfRows() override {}

    private:
        CTaskListLoadCommand* const m_command;
    };

    CAsyncCallbackHolder<ILoadInitiallyCallback> m_callback;
    os::ComPtr<ITaskListLoadTarget> m_taskMgr;
    // Set on the interface thread while the command is queued; the worker reads it
    // only after taking the command from the queue.
    bool m_absorbed = false;
    bool m_completed = false;
    // Shared by a command and those it absorbed: its result, which theirs is.
    std::shared_ptr<HRESULT> m_outcome;
    BasicMaker m_maker{this};
    // Null when the rows are kept in the statement (no stream window).
    std::unique_ptr<CRowBatchStream> m_stream;
    os::ThreadChecker m_threadChecker;
};

}  // namespace ZkTorvane
