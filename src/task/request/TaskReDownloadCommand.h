// CTaskReDownloadCommand: the command behind ReDownloadAsync. It resets a task to
// its first state in the database and in memory, deletes its data files and
// starts it again. The stored reset (the remover's row reads, then the family's
// reset and kResetTaskBaseList) runs in one savepoint; the files are deleted only once that
// savepoint was kept, and memory is reset and the start queued only then. After a failed reset
// nothing is deleted, reset or started, and the callback hears the failure. A
// file the remover refused or failed to delete leaves the task reset, as its rows
// are, but not started: the callback hears the remover's failure.
// Prepared on the interface thread, run on the serial worker, completed on the
// interface thread; the serial processor owns it once submitted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/RequestCallback.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/StorageCommand.h"
#include "task/basic/TaskBasic.h"
#include "task/services/ReDownloadFileRemover.h"

namespace ZkTorvane {

constexpr os::GUID kTaskReDownloadCommandId = os::MakeGuid("3146DD90-801F-4281-9833-6C6600F84B4E");

class CTaskReDownloadCommand final : public CStorageCommand {
public:
    // basic is held; removers must outlive the preparation. Interface thread.
    CTaskReDownloadCommand(CTaskBasic* basic, IReDownloadFileRemoverFactory* removers);

    const os::GUID* GetTypeId() override { return &kTaskReDownloadCommandId; }
    int IsKindOf(const os::GUID& kind) override;

    // The caller's ITaskStartCallback; see CRequestCallback::Set. Interface thread.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    // What SetCallback kept (CCommandProcessor::CancelCommands looks for it).
    HRESULT GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                        uint32_t* pCookie) override {
        return m_callback.Get(ppCallback, ppSource, pCookie);
    }
    // Destroys the engine task, makes the family's remover, fills it from memory
    // and appends the statements. 0 to submit; E_FAIL for a type without remover.
    // Interface thread.
    [[nodiscard]] HRESULT Prepare();

    // Runs the statements; deletes the files once their savepoint was kept.
    // Serial DB worker.
    HRESULT Execute() override;
    // Hands the file-row statements' rows to the remover. Serial DB worker.
    int AfterStatement(size_t position) override;
    // Success: memory reset and the start queued with the caller's callback (a
    // start refused at once is told to the callback); a deletion that refused or
    // left a file resets and tells the callback instead of starting. A task a
    // destroy took meanwhile is neither reset nor started: the callback hears
    // kEngineRequestTaskGone. Failure or cancel: the callback hears it. Interface
    // thread.
    void OnCompleted(HRESULT result) override;

private:
    os::ComPtr<CTaskBasic> m_basic;
    IReDownloadFileRemoverFactory* m_removers;
    CRequestCallback m_callback;
    std::unique_ptr<IReDownloadFileRemover> m_remover;
    // The task id, read by the worker in place of the basic.
    int64_t m_taskId = -1;
    uint32_t m_filled = 0;
    // The remover's answer, written by the worker before the completion is posted.
    HRESULT m_deleteResult = S_OK;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
