// The serial processor's queue: pending commands sorted by ascending priority
// (equal priorities in submission order), fed by the interface thread; the
// command the worker runs, with the plain commands it took along to run next (a
// burst then meets the submission lock once per batch); and the finished
// commands awaiting completion. It owns every command it holds. Queue links live
// in the commands, so queuing allocates nothing per command.
//
// Two locks, so that the two threads do not meet on one per command: the
// submission lock guards the pending commands (taken by the interface thread for
// every submission, by the worker once per batch); the run lock guards the
// running, taken and finished commands (taken by the worker for every command,
// by the interface thread once per batch of completions, when it moves the
// finished commands into a list of its own). The submission lock comes first.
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

#include "foundation/command/CommandChain.h"
#include "foundation/command/CommandList.h"
#include "platform/com/Guid.h"
#include "platform/sync/SpinLock.h"
#include "platform/sync/Sync.h"
#include "platform/sync/ThreadChecker.h"

namespace os {
struct IUnknown;
}

namespace ZkTorvane {

class CSerialCommandQueue final {
public:
    // The queue admits no more pending commands than this.
    static constexpr size_t kMaxPending = 0x10000;
    // A take brings along at most this many plain commands behind the first.
    static constexpr size_t kMaxRun = 31;

    CSerialCommandQueue() = default;
    CSerialCommandQueue(const CSerialCommandQueue&) = delete;
    CSerialCommandQueue& operator=(const CSerialCommandQueue&) = delete;
    ~CSerialCommandQueue() { Destroy(); }

    // Binds the executor's stop event; false without one. Interface thread.
    bool Init(os::Event* stopEvent);
    // Queues the command in priority order and wakes the worker. False at the
    // pending limit: the command is left with the caller. `flags` is what the
    // command's GetFlags answers. Interface thread.
    bool Push(std::unique_ptr<CCommand>& command, uint32_t flags);
    // Binds the worker's thread checker to the calling thread. Worker thread.
    void BindWorker() { m_workerThread.DetachFromThread(); }
    // Blocks until a command is taken into current and answers it; *pStopping
    // tells whether the stop event is signalled. Null when nothing was taken: the
    // list is empty on a stop or once EndWhenDrained was called, or Abort was called,
    // or the wait failed. Worker thread.
    CCommand* Wait(bool* pStopping);
    // Moves current to the finished list and takes the next command into current,
    // in one lock hold: one taken earlier with the last, else the first pending one
    // (with the plain commands right behind it). Null when none, and after Abort
    // even with taken commands left. Throws std::bad_alloc when the finished list
    // cannot grow; current is then still held. Worker thread.
    CCommand* FinishAndTakeNext(bool* pStopping);
    // Whether a command taken along with current or a pending one waits to run
    // after it. A hint: a submission may come at any moment. Worker thread.
    bool HasWorkWaiting() const;
    // Lets go of current and answers it, for a report that carries it on. Worker thread.
    CCommand* ReleaseCurrent();
    // Takes `command` out of the finished list; null when it is not there. Interface thread.
    std::unique_ptr<CCommand> TakeFinished(CCommand* command);
    // Pending only, or with the running and finished commands for a flag-32 command:
    // true when a queued command absorbs the new one. Interface thread.
    bool FindAbsorber(CCommand* command);
    // Interface thread.
    bool HasKind(const os::GUID& kind);
    // Clears the callback of every command held (pending, running, finished)
    // whose callback is that object (COM identity), and marks the ones of the
    // cancellable kind not yet running (pending, or taken along behind the
    // running one) cancelled, so that they do not run. True when one
    // matched. Interface thread.
    bool CancelBoundTo(os::IUnknown* callback);
    // Whether CancelBoundTo marked the command while it was pending. The worker
    // reads it after the take. Any thread.
    static bool IsMarkedCancelled(const CCommand* command) {
        return command->m_queueSlot.cancelled;
    }
    // No pending, taken, current or finished command. Interface thread.
    bool IsIdle();
    // From now on Wait answers null once the list is empty instead of blocking.
    // Any thread.
    void EndWhenDrained();
    // Wakes a worker blocked in Wait; it takes nothing more. Any thread.
    void Abort();
    // EndWhenDrained or Abort was called. Any thread.
    bool IsEnding();
    // Deletes every pending, taken, current and finished command without completion.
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
    // Every command held, pending, running, taken and finished.
    std::vector<CCommand*> SnapshotLocked() REQUIRES(m_mutex, m_runMutex);
    void RecordIdLocked(const os::GUID& id) REQUIRES(m_mutex);
    // Takes the next command into current: the first taken one, or the first
    // pending one with the plain commands behind it. Null when none. Worker thread.
    CCommand* TakeNextLocked() REQUIRES(m_mutex, m_runMutex);
    // Moves current to the finished list. Worker thread.
    void FinishCurrentLocked() REQUIRES(m_runMutex);
    // Takes the first pending command and the run behind it out of the pending
    // chains; the caller owns them.
    void CutFrontLocked(size_t runLength) REQUIRES(m_mutex);
    // Updates the run behind the first pending command for a new one.
    void ExtendRunLocked(CCommand* queued) REQUIRES(m_mutex);
    // Finds the run by walking it when it is not known.
    void KnowRunLocked() REQUIRES(m_mutex);
    void ForgetRunLocked() REQUIRES(m_mutex);
    static bool IsPlain(uint32_t flags);
    // Moves the worker's finished commands to the interface thread's list. Interface thread.
    void CollectFinished() EXCLUDES(m_runMutex);
    // Each collected command not yet taken, oldest first. Interface thread.
    template <class Visit>
    void ForEachCollected(Visit visit) {
        for (size_t i = m_collectedNext; i < m_collected.size(); ++i) visit(m_collected[i]);
    }
    // The pending command that runs next, null when taken commands run first.
    CCommand* NextToRunLocked() REQUIRES(m_mutex);
    bool StopSignalled() const { return m_stopEvent && m_stopEvent->IsSet(); }
    // Spins a short while until a command is pending, then lets a batch gather.
    // Worker thread.
    void WatchForWork() const;
    // Brings m_pendingSignal up to date with m_pending.
    void SignalPendingLocked() REQUIRES(m_mutex);
    static bool IsBarrier(CCommand* command, uint32_t flags);
    static bool Asks(uint32_t flags, bool isNext);

    os::ThreadChecker m_interfaceThread;
    os::ThreadChecker m_workerThread;  // bound by BindWorker
    os::Event* m_stopEvent = nullptr;
    // Set when work arrives for a parked worker (auto reset), and for the end (manual).
    os::Event m_workArrived{false, false};
    os::Event m_wake{true, false};

    // What is pending, for the worker to watch without the lock (kNoWork,
    // kSomeWork, kBatchOfWork), written under m_mutex only when it changes: a
    // submission then reads a line the worker shares instead of writing it.
    alignas(64) std::atomic<uint32_t> m_pendingSignal{0};

    // Guarded by m_mutex, laid out by who writes what: a take writes the lock's own
    // cache line only (with the run's pointers read from the next lines), so the
    // submitter meets few lines the worker has touched.
    alignas(64) os::SpinLock m_mutex ACQUIRED_BEFORE(m_runMutex);
    bool m_parked GUARDED_BY(m_mutex) = false;  // the worker waits for work
    bool m_ending GUARDED_BY(m_mutex) = false;
    // Written under m_mutex; read without it by the worker between taken commands.
    std::atomic<bool> m_aborted{false};
    // Commands taken along with current are still to run.
    bool m_takenLeft GUARDED_BY(m_mutex) = false;
    bool m_runKnown GUARDED_BY(m_mutex) = true;  // see m_run
    CCommandList m_pending GUARDED_BY(m_mutex);
    Barriers m_barriers GUARDED_BY(m_mutex);
    size_t m_runLength GUARDED_BY(m_mutex) = 0;
    // The plain commands right behind the first pending one, as many as a take
    // brings along, in order, kept up by each submission while its lines are at
    // hand, so that a take cuts them out without walking them and asks for all of
    // their lines at once. Not known after a take or an insertion before the end.
    alignas(64) CCommand* m_run[kMaxRun] GUARDED_BY(m_mutex) = {};
    // Written by submissions only (and by a take whose first command absorbs).
    alignas(64) uint64_t m_nextSequence GUARDED_BY(m_mutex) = 0;
    uint32_t m_recentCount GUARDED_BY(m_mutex) = 0;
    os::GUID m_recentIds[10] GUARDED_BY(m_mutex) = {};
    std::unordered_map<uint64_t, Absorbers> m_keyedAbsorbers GUARDED_BY(m_mutex);  // flag 4
    Absorbers m_unkeyedAbsorbers GUARDED_BY(m_mutex);                              // flag 4

    // From the take on, the worker writes nothing into a command: the taken and
    // finished commands are held by pointer, their queue links left as they were,
    // so each command's lines go back to the interface thread as they came.
    alignas(64) os::SpinLock m_runMutex;
    // Guarded by m_runMutex:
    std::unique_ptr<CCommand> m_current GUARDED_BY(m_runMutex);
    // Plain commands taken with current, to run after it in order:
    // m_taken[m_takenNext, m_takenEnd), owned.
    CCommand* m_taken[kMaxRun] GUARDED_BY(m_runMutex) = {};
    size_t m_takenNext GUARDED_BY(m_runMutex) = 0;
    size_t m_takenEnd GUARDED_BY(m_runMutex) = 0;
    // Finished commands, oldest first, owned.
    std::vector<CCommand*> m_finished GUARDED_BY(m_runMutex);
    // The taken commands still to run as the worker last left them. Worker thread.
    size_t m_takenWaiting = 0;

    // Finished commands the interface thread has collected, oldest first, owned
    // from m_collectedNext on. Interface thread.
    alignas(64) std::vector<CCommand*> m_collected;
    size_t m_collectedNext = 0;
};

}  // namespace ZkTorvane
