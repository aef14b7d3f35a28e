/*
 * Sorts commands by priority and submission order and hands them one at a time to a worker. Push
 * files a command and releases the semaphore, Wait moves the first pending one into m_current, and
 * FinishCurrent moves that to m_finished until RemoveFinished takes it out. FindAbsorber offers a
 * new command to those already held, within limits set by the barriers. m_queueLock guards the
 * pending side and m_finishedLock the current and finished commands. Where both are needed
 * m_queueLock comes first, and moves between stages hold both, so IsIdle and Snapshot miss no
 * command in transit.
 */
#include "foundation/SerialCommandQueue.h"

#include <algorithm>

#include "foundation/Command.h"
#include "foundation/Verify.h"
#include "platform/Com.h"

namespace ZkTorvane {
namespace {
// One count per pending command; the queue admits no more than this.
constexpr uint32_t kMaxPending = 0x10000;
}  // namespace

// Must succeed before Wait, which dereferences m_stopEvent. Until the semaphore exists, Push
// refuses every command.
bool CSerialCommandQueue::Init(os::Event* stopEvent) {
    m_stopEvent = stopEvent;
    m_semaphore = std::make_unique<os::Semaphore>(0, kMaxPending);
    m_wake = std::make_unique<os::Event>(true, false);
    m_ending = false;
    m_aborted = false;
    return m_stopEvent != nullptr;
}

bool CSerialCommandQueue::Push(CCommand* command) {
    // Flags, key and barrier state are read once and stored in the entry, so UnindexLocked later
    // looks in the same indexes that were filled here.
    const uint32_t flags = command->GetFlags();
    uint64_t key = 0;
    const bool keyed = command->GetAbsorptionKey(&key) != 0;
    const bool barrier = IsBarrier(command, flags);
    Order order{command->GetPriority(), 0};
    try {
        std::lock_guard lock(m_queueLock);
        // Recorded before the insertion, so the failure report below names this command too.
        RecordIdLocked(*command->GetTypeId());
        order.sequence = m_nextSequence++;
        auto [it, inserted] =
            m_pending.emplace(order, Pending{command, flags, keyed, key, barrier});
        try {
            if (flags & 4)
                (keyed ? m_keyedAbsorbers[key] : m_unkeyedAbsorbers).emplace(order, command);
            if (barrier) m_barriers.insert(order);
        } catch (const std::bad_alloc&) {
            // Indexing may have stopped halfway, even with an empty map just created for the key;
            // UnindexLocked copes with entries that were never added.
            UnindexLocked(order, it->second);
            m_pending.erase(it);
            throw;
        }
        // Woken under the lock: the caller deletes a refused command, so the worker
        // must not take it between its insertion and its removal.
        if (m_semaphore && m_semaphore->Release()) return true;
        UnindexLocked(order, it->second);
        m_pending.erase(it);
        return false;
    } catch (const std::bad_alloc&) {
        // Leaving the inner block has released m_queueLock, which RecentIdsText takes itself.
        zk::win32::RaiseVerifyFailure("FALSE", RecentIdsText(), "SerialCommandQueue", 156,
                                      __func__);
    }
}

// Once m_wake or the stop event stays signalled, calls no longer block but still take pending
// commands one by one, and answer false when none is left. After Abort they take nothing, whatever
// is pending.
bool CSerialCommandQueue::Wait(bool* pStopping) {
    const uint32_t signalled =
        os::WaitAny({m_wake.get(), m_stopEvent, m_semaphore.get()}, os::kInfinite);
    // Woken for the end, the worker still skips what may not run while stopping.
    *pStopping = m_stopEvent->IsSet();
    // Results 0 to 2 are the three objects waited on; a higher one means the wait itself failed.
    if (signalled > 2) return false;
    std::lock_guard queueLock(m_queueLock);
    if (m_aborted || m_pending.empty()) return false;
    auto first = m_pending.begin();
    // Must come before the erase, because both arguments refer into the map entry.
    UnindexLocked(first->first, first->second);
    std::lock_guard finishedLock(m_finishedLock);
    m_current = first->second.command;
    m_pending.erase(first);
    return true;
}

CCommand* CSerialCommandQueue::Current() {
    std::lock_guard lock(m_finishedLock);
    return m_current;
}

void CSerialCommandQueue::FinishCurrent() {
    std::lock_guard queueLock(m_queueLock);
    std::lock_guard finishedLock(m_finishedLock);
    // After ClearCurrent there is nothing to move, and no null enters the finished list.
    if (m_current) m_finished.push_back(m_current);
    m_current = nullptr;
}

// The caller takes over the command: it is in no list afterwards, so Destroy will not delete it.
CCommand* CSerialCommandQueue::ClearCurrent() {
    std::lock_guard queueLock(m_queueLock);
    std::lock_guard finishedLock(m_finishedLock);
    return std::exchange(m_current, nullptr);
}

bool CSerialCommandQueue::RemoveFinished(CCommand* command) {
    std::lock_guard lock(m_finishedLock);
    auto it = std::find(m_finished.begin(), m_finished.end(), command);
    if (it == m_finished.end()) return false;
    m_finished.erase(it);
    return true;
}

bool CSerialCommandQueue::FindAbsorber(CCommand* command) {
    // Read first: an absorber owns the command and may delete it at once.
    const os::GUID typeId = *command->GetTypeId();
    const int32_t priority = command->GetPriority();
    // Without flag 32 only pending commands are asked, and TryAbsorb runs with m_queueLock held.
    // With it, candidates are collected under the locks and asked after their release.
    if (!(command->GetFlags() & 32)) {
        std::lock_guard lock(m_queueLock);
        if (!FindPendingAbsorberLocked(command, WindowLocked(priority))) return false;
        RecordIdLocked(typeId);
        return true;
    }
    // The running command is asked without a lock while the worker executes it.
    struct Candidate {
        CCommand* command;
        uint32_t flags;
        bool isNext;
    };
    std::vector<Candidate> candidates;
    {
        std::lock_guard queueLock(m_queueLock);
        const Window window = WindowLocked(priority);
        for (const auto& [order, entry] : m_pending) {
            if (window.Holds(order))
                candidates.push_back(
                    {entry.command, entry.flags, order == m_pending.begin()->first});
        }
        std::lock_guard finishedLock(m_finishedLock);
        // The running and finished commands ran before every pending barrier.
        if (!window.after) {
            if (m_current) candidates.push_back({m_current, m_current->GetFlags(), false});
            // A running barrier likewise shuts out everything that finished before it.
            if (!m_current || !IsBarrier(m_current, m_current->GetFlags())) {
                std::vector<Candidate> finished;
                for (CCommand* c : m_finished) {
                    const uint32_t flags = c->GetFlags();
                    // Only commands finished after the last barrier stay: from A, barrier, C just
                    // C is left.
                    if (IsBarrier(c, flags))
                        finished.clear();
                    else
                        finished.push_back({c, flags, false});
                }
                candidates.insert(candidates.end(), finished.begin(), finished.end());
            }
        }
    }
    for (const Candidate& c : candidates) {
        if (Asks(c.flags, c.isNext) && c.command->TryAbsorb(command)) {
            std::lock_guard lock(m_queueLock);
            RecordIdLocked(typeId);
            return true;
        }
    }
    return false;
}

CSerialCommandQueue::Window CSerialCommandQueue::WindowLocked(int32_t priority) const {
    // A new command goes after every pending one of its priority or lower.
    Window window;
    // m_nextSequence is above every sequence in use, so the search key sorts behind all equal
    // priorities. With barriers (5,3) and (9,1), priority 5 and next sequence 7, after is (5,3)
    // and before is (9,1). The pointers refer into m_barriers, so use them only while the lock is
    // held.
    auto next = m_barriers.lower_bound(Order{priority, m_nextSequence});
    if (next != m_barriers.end()) window.before = &*next;
    if (next != m_barriers.begin()) window.after = &*std::prev(next);
    return window;
}

bool CSerialCommandQueue::FindPendingAbsorberLocked(CCommand* command, const Window& window) {
    if (m_pending.empty()) return false;
    const auto pastWindow = [&](const Order& o) { return window.before && !(o < *window.before); };
    uint64_t key = 0;
    // A command without a key cannot use the key index, so every pending command inside the window
    // is considered.
    if (!command->GetAbsorptionKey(&key)) {
        auto it = window.after ? m_pending.upper_bound(*window.after) : m_pending.begin();
        for (; it != m_pending.end() && !pastWindow(it->first); ++it) {
            const bool isNext = it == m_pending.begin();
            if (Asks(it->second.flags, isNext) && it->second.command->TryAbsorb(command))
                return true;
        }
        return false;
    }
    // Ask, in queue order, the next command and the absorbers that may take this key.
    const auto& [firstOrder, first] = *m_pending.begin();
    // The next command is handled apart because it may lack flag 4 and so be in neither index. One
    // with a different key is passed over.
    const bool firstMayTake = window.Holds(firstOrder) && (!first.keyed || first.key == key);
    if (firstMayTake && Asks(first.flags, true) && first.command->TryAbsorb(command)) return true;
    static const OrderedCommands kNone;
    auto keyed = m_keyedAbsorbers.find(key);
    const OrderedCommands& sameKey = keyed == m_keyedAbsorbers.end() ? kNone : keyed->second;
    const auto start = [&](const OrderedCommands& m) {
        return window.after ? m.upper_bound(*window.after) : m.cbegin();
    };
    auto a = start(m_unkeyedAbsorbers);
    auto b = start(sameKey);
    while (a != m_unkeyedAbsorbers.cend() || b != sameKey.cend()) {
        // Merges two sorted maps by taking the smaller order each time: unkeyed sequence 4 and
        // same-key sequences 2 and 7, at equal priority, are asked as 2, 4, 7.
        const bool takeA =
            b == sameKey.cend() || (a != m_unkeyedAbsorbers.cend() && a->first < b->first);
        const auto& [order, queued] = takeA ? *a++ : *b++;
        if (pastWindow(order)) break;
        // The first command had its turn above and must not be asked twice.
        if (order != firstOrder && queued->TryAbsorb(command)) return true;
    }
    return false;
}

// Flag 2 or 4 alone is not enough: the command must also be of the storage kind. A storage command
// with only flag 32 is still a barrier.
bool CSerialCommandQueue::IsBarrier(CCommand* command, uint32_t flags) {
    return !(flags & (2 | 4)) || !command->IsKindOf(StorageCommandKind);
}

bool CSerialCommandQueue::HasKind(const os::GUID& kind) {
    // Snapshot has released both locks by the time the commands are called.
    for (CCommand* c : Snapshot()) {
        if (c->SupportsKind(kind)) return true;
    }
    return false;
}

void CSerialCommandQueue::DetachCallback(os::IUnknown* callback) {
    for (CCommand* c : Snapshot()) {
        os::ComPtr<os::IUnknown> held;
        if (FAILED(c->GetCallback(held.Put(), nullptr, nullptr)) || !held) continue;
        if (os::IsSameObject(held.Get(), callback)) c->SetCallback(nullptr, nullptr, 0);
    }
}

bool CSerialCommandQueue::IsIdle() {
    std::lock_guard queueLock(m_queueLock);
    std::lock_guard finishedLock(m_finishedLock);
    return m_pending.empty() && !m_current && m_finished.empty();
}

size_t CSerialCommandQueue::PendingCount() {
    std::lock_guard lock(m_queueLock);
    return m_pending.size();
}

void CSerialCommandQueue::EndWhenDrained() {
    {
        std::lock_guard lock(m_queueLock);
        // Set before the wake, so a worker woken by it already sees IsEnding as true.
        m_ending = true;
    }
    if (m_wake) m_wake->Set();
}

void CSerialCommandQueue::Abort() {
    {
        std::lock_guard lock(m_queueLock);
        m_ending = true;
        // Commands still pending stay in the queue until Destroy deletes them.
        m_aborted = true;
    }
    if (m_wake) m_wake->Set();
}

bool CSerialCommandQueue::IsEnding() {
    std::lock_guard lock(m_queueLock);
    return m_ending;
}

void CSerialCommandQueue::Destroy() {
    std::vector<CCommand*> doomed;
    {
        std::lock_guard queueLock(m_queueLock);
        std::lock_guard finishedLock(m_finishedLock);
        for (auto& [order, entry] : m_pending) doomed.push_back(entry.command);
        if (m_current) doomed.push_back(m_current);
        doomed.insert(doomed.end(), m_finished.begin(), m_finished.end());
        m_pending.clear();
        m_keyedAbsorbers.clear();
        m_unkeyedAbsorbers.clear();
        m_barriers.clear();
        m_current = nullptr;
        m_finished.clear();
    }
    // Destructors run after both locks are released. The lists are already empty, so a second
    // Destroy, such as the one from the destructor, deletes nothing twice.
    for (CCommand* c : doomed) delete c;
    m_semaphore.reset();
    m_wake.reset();
    m_stopEvent = nullptr;
}

std::string CSerialCommandQueue::RecentIdsText() {
    std::lock_guard lock(m_queueLock);
    std::string text = std::to_string(m_pending.size());
    const uint32_t count = std::min<uint32_t>(m_recentCount, 10);
    for (uint32_t i = 0; i < count; ++i) {
        // With 13 ids recorded, count is 10 and the slots read are 3 to 9, then 0 to 2, which is
        // oldest to newest.
        const os::GUID& id = m_recentIds[(m_recentCount - count + i) % 10];
        text += ",";
        text += os::GuidToString(id);
    }
    return text;
}

std::vector<CCommand*> CSerialCommandQueue::Snapshot() {
    std::vector<CCommand*> all;
    std::lock_guard queueLock(m_queueLock);
    for (const auto& [order, entry] : m_pending) all.push_back(entry.command);
    std::lock_guard finishedLock(m_finishedLock);
    if (m_current) all.push_back(m_current);
    all.insert(all.end(), m_finished.begin(), m_finished.end());
    return all;
}

void CSerialCommandQueue::RecordIdLocked(const os::GUID& id) {
    m_recentIds[m_recentCount % 10] = id;
    ++m_recentCount;
}

// Call with m_queueLock held. Removing a key's last absorber also removes its map, so
// m_keyedAbsorbers holds no more keys than are pending.
void CSerialCommandQueue::UnindexLocked(const Order& order, const Pending& entry) {
    if (entry.barrier) m_barriers.erase(order);
    if (!(entry.flags & 4)) return;
    if (!entry.keyed) {
        m_unkeyedAbsorbers.erase(order);
        return;
    }
    auto it = m_keyedAbsorbers.find(entry.key);
    if (it == m_keyedAbsorbers.end()) return;
    it->second.erase(order);
    if (it->second.empty()) m_keyedAbsorbers.erase(it);
}

}  // namespace ZkTorvane
