// A command whose work runs on a thread of its own: the free processor executes
// it, which starts the thread; Run posts its result back through the processor's
// channels, and the completion runs on the interface thread. Every file job derives
// from it. Run may touch only the job's own data, the stop event and the posting.
#pragma once

#include <memory>

#include "foundation/command/Command.h"
#include "foundation/command/WorkerThread.h"
#include "platform/sync/Sync.h"

namespace ZkTorvane {

class CThreadCommand : public CCommand, private IThreadEntry {
public:
    CThreadCommand();
    // Asks a running thread to stop and waits for it: nothing is ever terminated.
    ~CThreadCommand() override;

    int IsKindOf(const os::GUID& kind) override {
        return kind == CancellableCommandKind || kind == FreeCommandKind ||
               CCommand::IsKindOf(kind);
    }
    int32_t GetPriority() override { return 1; }
    // Starts the thread: 0, or E_FAIL when the stop event or the thread cannot be made.
    // Interface thread.
    HRESULT Execute() override;
    // Calls OnCompleted and answers the result unchanged. Interface thread.
    HRESULT OnResult(HRESULT result) override;

    // Signals the stop event; the job sees it at its next check. Any thread.
    virtual void RequestStop();
    // Waits up to timeoutMs for the thread; true when it ended (or never started).
    bool WaitForThread(uint32_t timeoutMs) { return m_thread.Join(timeoutMs); }

protected:
    // Hands the result to the caller's callback. Interface thread.
    virtual void OnCompleted(HRESULT result) = 0;
    // The job itself; E_UNEXPECTED reports the command as failed. Job thread.
    virtual HRESULT Run() = 0;
    // True once stopping was requested. Job thread or any.
    bool IsStopRequested() const { return m_stopEvent && m_stopEvent->IsSet(); }
    os::Event* GetStopEvent() const { return m_stopEvent.get(); }

private:
    uint32_t ThreadMain(uint32_t* pState, uint32_t parameter) override;
    bool PrepareRun();
    void CleanupRun();

    // Created before the thread starts and kept until it has ended.
    std::unique_ptr<os::Event> m_stopEvent;
    bool m_stopRequestedEarly = false;
    CWorkerThread m_thread;
};

}  // namespace ZkTorvane
