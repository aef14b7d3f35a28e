// Runs the commands whose kind leads to SerialCommandKind (above all every storage
// command) one at a time, in priority order, on one worker thread, so the task
// database is only ever touched from that thread. Owned by the executor.
//
// States: constructed -> Init (worker waiting) -> running -> stop event (the worker
// drains its queue running only flag-64 commands, then ends) -> Stop -> stopped.
// A worker whose command fails ends as failed: the failure is reported once and
// every later submission is refused with kSerialProcessorFailed, until Stop and
// Init start a new worker (the executor's RestartSerialProcessor).
#pragma once

#include <atomic>
#include <memory>

#include "foundation/command/CommandProcessorBase.h"
#include "foundation/command/SerialCommandQueue.h"
#include "foundation/command/WorkerThread.h"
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

    CSerialCommandQueue m_queue;
    CWorkerThread m_worker;
    bool m_initialized = false;
    std::atomic<bool> m_failed{false};
    os::ThreadChecker m_interfaceThread;
    os::ThreadChecker m_workerThread;  // bound when the worker starts
};

}  // namespace ZkTorvane
