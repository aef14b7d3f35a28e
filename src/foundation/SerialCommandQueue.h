// The serial processor's queue: pending commands sorted by ascending priority
// (equal priorities in submission order), fed by the interface thread; the
// command the worker runs; and the finished commands awaiting completion.
// Lock order: queue lock before finished lock. Pending absorbers are indexed by
// their absorption key, so a burst of keyed commands costs a lookup each.
// A command that is not a storage command taking part in absorption (a
// transaction's Begin or Commit, any other serial work) is a barrier: no command
// is absorbed by one on the other side of it, so work submitted after a barrier
// never runs before it.
#pragma once

#include <compare>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Guid.h"
#include "platform/Sync.h"

namespace os {
struct IUnknown;
}

namespace ZkTorvane {

class CCommand;

class CSerialCommandQueue final {
public:
    CSerialCommandQueue() = default;
    CSerialCommandQueue(const CSerialCommandQueue&) = delete;
    CSerialCommandQueue& operator=(const CSerialCommandQueue&) = delete;
    ~CSerialCommandQueue() { Destroy(); }

    // Makes the semaphore and binds the executor's stop event. Interface thread.
    bool Init(os::Event* stopEvent);
    // Queues the command in priority order and wakes the worker; false (and the
    // command not queued) when the wake-up fails. Interface thread.
    bool Push(CCommand* command);
    // Blocks until a command is taken into current; *pStopping is set when the stop
    // event is signalled. False when nothing was taken: the list is empty on a stop
    // or once EndWhenDrained was called, or Abort was called. Worker thread.
    bool Wait(bool* pStopping);
    CCommand* Current();
    // Moves current to the finished list. Worker thread.
    void FinishCurrent();
    // Forgets current and answers it. Worker thread.
    CCommand* ClearCurrent();
    // Takes `command` out of the finished list; false when it is not there. Interface thread.
    bool RemoveFinished(CCommand* command);
    // Pending only, or with the running and finished commands for a flag-32 command:
    // true when a queued command absorbs the new one. Interface thread.
    bool FindAbsorber(CCommand* command);
    bool HasKind(const os::GUID& kind);
    void DetachCallback(os::IUnknown* callback);
    bool IsIdle();
    size_t PendingCount();
    // From now on Wait answers false once the list is empty instead of blocking.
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
    // recorded type ids, oldest first.
    std::string RecentIdsText();

private:
    struct Order {
        int32_t priority;
        uint64_t sequence;
        auto operator<=>(const Order&) const = default;
    };
    struct Pending {
        CCommand* command;
        uint32_t flags;
        bool keyed;
        uint64_t key;
        bool barrier;
    };
    // The pending barriers next to where a new command of this order would be
    // queued; only absorbers strictly between them may take it.
    struct Window {
        const Order* after = nullptr;   // last barrier before, null when none
        const Order* before = nullptr;  // first barrier after, null when none
        bool Holds(const Order& o) const {
            return (!after || *after < o) && (!before || o < *before);
        }
    };
    using OrderedCommands = std::map<Order, CCommand*>;

    std::vector<CCommand*> Snapshot();
    void RecordIdLocked(const os::GUID& id);
    void UnindexLocked(const Order& order, const Pending& entry);
    Window WindowLocked(int32_t priority) const;
    bool FindPendingAbsorberLocked(CCommand* command, const Window& window);
    static bool IsBarrier(CCommand* command, uint32_t flags);
    static bool Asks(uint32_t flags, bool isNext) { return (flags & 4) || ((flags & 2) && isNext); }

    os::Event* m_stopEvent = nullptr;
    std::unique_ptr<os::Semaphore> m_semaphore;
    std::unique_ptr<os::Event> m_wake;  // set by EndWhenDrained and Abort

    std::mutex m_queueLock;
    // Guarded by m_queueLock:
    std::map<Order, Pending> m_pending;
    std::unordered_map<uint64_t, OrderedCommands> m_keyedAbsorbers;  // flag 4, keyed
    OrderedCommands m_unkeyedAbsorbers;                              // flag 4, unkeyed
    std::set<Order> m_barriers;
    uint64_t m_nextSequence = 0;
    os::GUID m_recentIds[10] = {};
    uint32_t m_recentCount = 0;
    bool m_ending = false;
    bool m_aborted = false;

    std::mutex m_finishedLock;
    // Guarded by m_queueLock and m_finishedLock (both to write, either to read):
    CCommand* m_current = nullptr;
    // Guarded by m_finishedLock:
    std::list<CCommand*> m_finished;
};

}  // namespace ZkTorvane
