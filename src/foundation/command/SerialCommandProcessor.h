// Runs the commands whose kind leads to SerialCommandKind (above all every storage
// command) one at a time, in priority order, on one worker thread, so the task
// database is only ever touched from that thread. Owned by the executor.
//
// States: constructed -> Init (worker waiting) -> running -> stop event (the worker
// drains its queue running only flag-64 commands, then ends) -> Stop -> stopped.
// A worker whose command fails ends as failed: the failure is reported once and
// every later submission is refused with kSerialProcessorFailed, until Stop and
// Init start a new worker (the executor's RestartSerialProcessor).
//
// Group commit: a command that opens a write group while work waits behind it
// (CCommand::OpenWriteGroup) runs with the commands after it that join, in one
// durable transaction. The members finish as they run but are posted only once
// the group has ended: after its commit returned, or, when the commit failed or
// a member's failure ended the transaction, after each member was told that its
// work was lost. Completions keep the queue's order. A group ends before a
// command that does not join (or is skipped), when nothing waits to run, after
// kMaxWriteGroup members, and before the worker fails for good.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "foundation/command/CommandProcessorBase.h"
#include "foundation/command/SerialCommandQueue.h"
#include "foundation/command/WorkerThread.h"
#include "foundation/command/WriteGroup.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

// Answered by Submit for serial work once the worker has failed for good.
constexpr HRESULT kSerialProcessorFailed = E_UNEXPECTED;

class CSerialCommandProcessor final : public CCommandProcessorBase, private IThreadEntry {
public:
    explicit CSerialCommandProcessor(CCommandProcessor* owner);
    ~CSerialCommandProcessor() override;

    // Registers the channels, makes the queue and starts the worker. Interface thread.
    bool Init();
    // Wakes the worker, waits for it and deletes every queued command without
    // completion. Interface thread.
    void Stop();

    HRESULT Enqueue(std::unique_ptr<CCommand>& command, int* pAbsorbed) override;
    HRESULT BeforeResult(CCommand* command, HRESULT result) override;
    // The command's own answer: a storage command's outcome travels in it, not
    // in the posted value.
    HRESULT AfterResult(CCommand*, HRESULT, HRESULT commandResult) override {
        return commandResult;
    }
    void OnFailed(CCommand*) override {}

    // Interface thread.
    bool HasKind(const os::GUID& kind) { return m_queue.HasKind(kind); }
    // See CSerialCommandQueue::CancelBoundTo. Interface thread.
    bool CancelBoundTo(os::IUnknown* callback) { return m_queue.CancelBoundTo(callback); }
    // Interface thread.
    bool IsIdle() { return m_queue.IsIdle(); }
    // Any thread.
    bool HasFailed() const { return m_failed.load(std::memory_order_acquire); }

private:
    // The worker's body: runs queued commands until the queue ends. Worker thread.
    uint32_t ThreadMain(uint32_t* pState, uint32_t parameter) override;
    uint32_t Run();
    // Fails the processor for good, reporting the command in hand. Worker thread.
    uint32_t FailedEnd();
    // Commits the open write group (keep) or gives it up, tells every member
    // when its work was lost, and posts the members in order. Worker thread.
    void EndWriteGroup(bool keep);
    // Tells every member so far that the group kept nothing. Worker thread.
    void LoseWriteGroup();

    // A write group ends after this many members, so that their callers hear of
    // their saves within a bounded stretch of work.
    static constexpr size_t kMaxWriteGroup = 1024;

    CSerialCommandQueue m_queue;
    // The open write group and its finished members, oldest first. Worker thread.
    std::unique_ptr<CWriteGroup> m_group;
    std::vector<CCommand*> m_members;
    CWorkerThread m_worker;
    bool m_initialized = false;
    std::atomic<bool> m_failed{false};
    os::ThreadChecker m_interfaceThread;
    os::ThreadChecker m_workerThread;  // bound when the worker starts
};

}  // namespace ZkTorvane
