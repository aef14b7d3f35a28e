// The serial processor's queue: pending commands sorted by ascending priority
// (equal priorities in submission order), fed by the interface thread; the
// command the worker runs; and the finished commands awaiting completion. It owns
// every command it holds. Queue links live in the commands, so queuing allocates
// nothing per command; one lock guards it all.
//
// Pending absorbers are indexed by their absorption key, so a burst of keyed
// commands costs a lookup each. A command that is not a storage command taking
// part in absorption (a transaction's Begin or Commit, any other serial work) is
// a barrier: no command is absorbed by one on the other side of it, so work
// submitted after a barrier never runs before it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/CommandChain.h"
#include "foundation/CommandList.h"
#include "platform/Guid.h"
#include "platform/Mutex.h"
#include "platform/Sync.h"
#include "platform/ThreadChecker.h"

namespace os {
struct IUnknown;
}

namespace ZkTorvane {

class CSerialCommandQueue final {
public:
    // The queue admits no more pending commands than this.
    static constexpr size_t kMaxPending = 0x10000;

    CSerialCommandQueue() = default;
    CSerialCommandQueue(const CSerialCommandQueue&) = delete;
    CSerialCommandQueue& operator=(const CSerialCommandQueue&) = delete;
    ~CSerialCommandQueue() { Destroy(); }

    // Binds the executor's stop event; false without one. Interface thread.
    bool Init(os::Event* stopEvent);
    // Queues the command in priority order and wakes the worker. False at the
    // pending limit: the command is left with the caller. Interface thread.
    bool Push(std::unique_ptr<CCommand>& command);
    // Binds the worker's thread checker to the calling thread. Worker thread.
    void BindWorker() { m_workerThread.DetachFromThread(); }
    // Blocks until a command is taken into current and answers it; *pStopping
    // tells whether the stop event is signalled. Null when nothing was taken: the
    // list is empty on a stop or once EndWhenDrained was called, or Abort was called,
    // or the wait failed. Worker thread.
    CCommand* Wait(bool* pStopping);
    // Moves current to the finished list and takes the next pending command into
    // current, in one lock hold; null when none is pending (or after Abort).
    // Worker thread.
    CCommand* FinishAndTakeNext(bool* pStopping);
    // Lets go of current and answers it, for a report that carries it on. Worker thread.
    CCommand* ReleaseCurrent();
    // Takes `command` out of the finished list; null when it is not there. Interface thread.
    std::unique_ptr<CCommand> TakeFinished(CCommand* command);
    // Pending only, or with the running and finished commands for a flag-32 command:
    // true when a queued command absorbs the new one. Interface thread.
    bool FindAbsorber(CCommand* command);
    // Interface thread.
    bool HasKind(const os::GUID& kind);
    // Interface thread.
    void DetachCallback(os::IUnknown* callback);
    // No pending, no current, no finished command. Interface thread.
    bool IsIdle();
    // From now on Wait answers null once the list is empty instead of blocking.
    // Any thread.
    void EndWhenDrained();
    // Wakes a worker blocked in Wait; it takes nothing more. Any thread.
    void Abort();
    // EndWhenDrained or Abort was called. Any thread.
    bool IsEnding();
    // Deletes every pending, current and finished command without completion.
    // Only once the worker has ended. Interface thread.
    void Destroy();

    // The pending count followed by ",{id}" for each of the up to ten most recently
    // recorded type ids, oldest first. Any thread.
    std::string RecentIdsText();

private:
    using Absorbers = CCommandChain<AbsorberLinks>;
    using Barriers = CCommandChain<BarrierLinks>;

    // The pending barriers next to where a new command of a priority would be
    // queued; only absorbers strictly between them may take it.
    struct Window {
        CCommand* after = nullptr;   // last barrier before, null when none
        CCommand* before = nullptr;  // first barrier after, null when none
        bool Holds(CCommand* queued) const;
    };

    Window WindowLocked(int32_t priority) const REQUIRES(m_mutex);
    bool FindPendingAbsorberLocked(CCommand* command, const Window& window) REQUIRES(m_mutex);
    std::vector<CCommand*> SnapshotLocked() REQUIRES(m_mutex);
    void RecordIdLocked(const os::GUID& id) REQUIRES(m_mutex);
    void LinkPendingLocked(std::unique_ptr<CCommand> command) REQUIRES(m_mutex);
    // Takes the first pending command into current; null when none.
    CCommand* TakeNextLocked() REQUIRES(m_mutex);
    bool StopSignalled() const { return m_stopEvent && m_stopEvent->IsSet(); }
    // Spins a short while until a command is pending. Worker thread.
    void WatchForWork() const;
    static bool IsBarrier(CCommand* command, uint32_t flags);
    static bool Asks(uint32_t flags, bool isNext);

    os::ThreadChecker m_interfaceThread;
    os::ThreadChecker m_workerThread;  // bound by BindWorker
    os::Event* m_stopEvent = nullptr;
    // Set when work arrives for a parked worker (auto reset), and for the end (manual).
    os::Event m_workArrived{false, false};
    os::Event m_wake{true, false};

    os::Mutex m_mutex;
    // Guarded by m_mutex:
    CCommandList m_pending GUARDED_BY(m_mutex);
    std::unordered_map<uint64_t, Absorbers> m_keyedAbsorbers GUARDED_BY(m_mutex);  // flag 4
    Absorbers m_unkeyedAbsorbers GUARDED_BY(m_mutex);                              // flag 4
    Barriers m_barriers GUARDED_BY(m_mutex);
    std::unique_ptr<CCommand> m_current GUARDED_BY(m_mutex);
    CCommandList m_finished GUARDED_BY(m_mutex);
    uint64_t m_nextSequence GUARDED_BY(m_mutex) = 0;
    os::GUID m_recentIds[10] GUARDED_BY(m_mutex) = {};
    uint32_t m_recentCount GUARDED_BY(m_mutex) = 0;
    bool m_parked GUARDED_BY(m_mutex) = false;  // the worker waits for work
    bool m_ending GUARDED_BY(m_mutex) = false;
    bool m_aborted GUARDED_BY(m_mutex) = false;
    // The pending count, written under m_mutex, watched without it by the worker.
    std::atomic<size_t> m_pendingCount{0};
};

}  // namespace ZkTorvane
