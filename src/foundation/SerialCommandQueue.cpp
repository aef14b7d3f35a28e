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

bool CSerialCommandQueue::Init(os::Event* stopEvent) {
    m_stopEvent = stopEvent;
    m_semaphore = std::make_unique<os::Semaphore>(0, kMaxPending);
    m_abort = std::make_unique<os::Event>(true, false);
    m_aborted = false;
    return m_stopEvent != nullptr;
}

bool CSerialCommandQueue::Push(CCommand* command) {
    const uint32_t flags = command->GetFlags();
    uint64_t key = 0;
    const bool keyed = command->GetAbsorptionKey(&key) != 0;
    Order order{command->GetPriority(), 0};
    try {
        std::lock_guard lock(m_queueLock);
        RecordIdLocked(*command->GetTypeId());
        order.sequence = m_nextSequence++;
        auto [it, inserted] = m_pending.emplace(order, Pending{command, flags, keyed, key});
        try {
            if (flags & 4)
                (keyed ? m_keyedAbsorbers[key] : m_unkeyedAbsorbers).emplace(order, command);
        } catch (const std::bad_alloc&) {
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
        zk::win32::RaiseVerifyFailure("FALSE", RecentIdsText(), "SerialCommandQueue", 156,
                                      __func__);
    }
}

bool CSerialCommandQueue::Wait(bool* pStopping) {
    *pStopping = false;
    const uint32_t signalled =
        os::WaitAny({m_abort.get(), m_stopEvent, m_semaphore.get()}, os::kInfinite);
    if (signalled == 0) return false;
    if (signalled == 1) {
        *pStopping = true;
    } else if (signalled != 2) {
        return false;
    }
    std::lock_guard queueLock(m_queueLock);
    if (m_aborted || m_pending.empty()) return false;
    auto first = m_pending.begin();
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
    if (m_current) m_finished.push_back(m_current);
    m_current = nullptr;
}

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
    if (!(command->GetFlags() & 32)) {
        std::lock_guard lock(m_queueLock);
        if (!FindPendingAbsorberLocked(command)) return false;
        RecordIdLocked(typeId);
        return true;
    }
    // The running command is asked without a lock while the worker executes it.
    std::vector<std::pair<CCommand*, uint32_t>> candidates;
    size_t pendingCount = 0;
    {
        std::lock_guard queueLock(m_queueLock);
        pendingCount = m_pending.size();
        for (const auto& [order, entry] : m_pending)
            candidates.emplace_back(entry.command, entry.flags);
        std::lock_guard finishedLock(m_finishedLock);
        if (m_current) candidates.emplace_back(m_current, m_current->GetFlags());
        for (CCommand* c : m_finished) candidates.emplace_back(c, c->GetFlags());
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
        const auto [queued, flags] = candidates[i];
        // Only a pending command is the next to run, never the running or a finished one.
        if (Asks(flags, i == 0 && pendingCount != 0) && queued->TryAbsorb(command)) {
            std::lock_guard lock(m_queueLock);
            RecordIdLocked(typeId);
            return true;
        }
    }
    return false;
}

bool CSerialCommandQueue::FindPendingAbsorberLocked(CCommand* command) {
    if (m_pending.empty()) return false;
    uint64_t key = 0;
    if (!command->GetAbsorptionKey(&key)) {
        bool isNext = true;
        for (const auto& [order, entry] : m_pending) {
            if (Asks(entry.flags, isNext) && entry.command->TryAbsorb(command)) return true;
            isNext = false;
        }
        return false;
    }
    // Ask, in queue order, the next command and the absorbers that may take this key.
    const auto& [firstOrder, first] = *m_pending.begin();
    const bool firstMayTake = !first.keyed || first.key == key;
    if (firstMayTake && Asks(first.flags, true) && first.command->TryAbsorb(command)) return true;
    static const OrderedCommands kNone;
    auto keyed = m_keyedAbsorbers.find(key);
    const OrderedCommands& sameKey = keyed == m_keyedAbsorbers.end() ? kNone : keyed->second;
    auto a = m_unkeyedAbsorbers.cbegin();
    auto b = sameKey.cbegin();
    while (a != m_unkeyedAbsorbers.cend() || b != sameKey.cend()) {
        const bool takeA =
            b == sameKey.cend() || (a != m_unkeyedAbsorbers.cend() && a->first < b->first);
        const auto& [order, queued] = takeA ? *a++ : *b++;
        if (order != firstOrder && queued->TryAbsorb(command)) return true;
    }
    return false;
}

bool CSerialCommandQueue::HasKind(const os::GUID& kind) {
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

void CSerialCommandQueue::Abort() {
    {
        std::lock_guard lock(m_queueLock);
        m_aborted = true;
    }
    if (m_abort) m_abort->Set();
}

bool CSerialCommandQueue::IsAborted() {
    std::lock_guard lock(m_queueLock);
    return m_aborted;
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
        m_current = nullptr;
        m_finished.clear();
    }
    for (CCommand* c : doomed) delete c;
    m_semaphore.reset();
    m_abort.reset();
    m_stopEvent = nullptr;
}

std::string CSerialCommandQueue::RecentIdsText() {
    std::lock_guard lock(m_queueLock);
    std::string text = std::to_string(m_pending.size());
    const uint32_t count = std::min<uint32_t>(m_recentCount, 10);
    for (uint32_t i = 0; i < count; ++i) {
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

void CSerialCommandQueue::UnindexLocked(const Order& order, const Pending& entry) {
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
