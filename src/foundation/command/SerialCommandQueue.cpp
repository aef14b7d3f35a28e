#include "foundation/command/SerialCommandQueue.h"

#include <algorithm>
#include <cassert>
#include <chrono>

#include "foundation/Verify.h"
#include "foundation/command/Command.h"
#include "platform/com/Com.h"
#include "platform/sync/SpinLock.h"

namespace ZkTorvane {
namespace {
// The objects the worker waits on, in this order.
constexpr uint32_t kWaitWake = 0;
constexpr uint32_t kWaitStop = 1;
constexpr uint32_t kWaitWorkArrived = 2;
constexpr uint32_t kRecentIdSlots = 10;
// How long a worker that ran out of work watches for more before it parks: a
// submitter in a burst then never pays for waking it.
constexpr auto kSpinBeforeParking = std::chrono::microseconds(20);
// Once work arrives, how long the worker lets a batch of plain commands gather:
// taken together, the submitter meets the lock once per batch, not per command.
// The window is timed, not watched, so the submitter keeps its lines to itself.
constexpr auto kGatherBatch = std::chrono::microseconds(5);
// The values of m_pendingSignal.
constexpr uint32_t kNoWork = 0;
constexpr uint32_t kSomeWork = 1;
constexpr uint32_t kBatchOfWork = 2;
}  // namespace

bool CSerialCommandQueue::Window::Holds(CCommand* queued) const {
    return (!after || Barriers::Precedes(after, queued)) &&
           (!before || Barriers::Precedes(queued, before));
}

bool CSerialCommandQueue::Init(os::Event* stopEvent) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    m_stopEvent = stopEvent;
    m_wake.Reset();
    m_workArrived.Reset();
    m_takenWaiting = 0;
    os::SpinLockGuard lock(m_mutex);
    m_parked = false;
    m_ending = false;
    m_aborted.store(false, std::memory_order_release);
    m_takenLeft = false;
    ForgetRunLocked();
    return m_stopEvent != nullptr;
}

bool CSerialCommandQueue::Push(std::unique_ptr<CCommand>& command, uint32_t flags) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    assert(flags == command->GetFlags());
    CommandQueueSlot& slot = command->m_queueSlot;
    slot.flags = flags;
    slot.keyed = command->GetAbsorptionKey(&slot.key) != 0;
    slot.barrier = IsBarrier(command.get(), slot.flags);
    slot.priority = command->GetPriority();
    const os::GUID typeId = *command->GetTypeId();
    bool wake = false;
    try {
        os::SpinLockGuard lock(m_mutex);
        if (m_pending.Size() >= kMaxPending) return false;
        RecordIdLocked(typeId);
        slot.sequence = m_nextSequence++;
        // The key's chain is the one allocation, made before anything is linked.
        Absorbers* absorbers = nullptr;
        if (slot.flags & kCommandAbsorbsAny)
            absorbers = slot.keyed ? &m_keyedAbsorbers[slot.key] : &m_unkeyedAbsorbers;
        CCommand* queued = command.get();
        m_pending.InsertInOrder(std::move(command));
        if (absorbers) absorbers->InsertInOrder(queued);
        if (slot.barrier) m_barriers.InsertInOrder(queued);
        ExtendRunLocked(queued);
        SignalPendingLocked();
        wake = std::exchange(m_parked, false);
    } catch (const std::bad_alloc&) {
        zk::win32::RaiseVerifyFailure("FALSE", RecentIdsText(), "SerialCommandQueue", 156,
                                      __func__);
    }
    // Only a parked worker needs the wake-up; a busy one takes the command itself.
    if (wake) m_workArrived.Set();
    return true;
}

CCommand* CSerialCommandQueue::Wait(bool* pStopping) {
    ZK_ASSERT_THREAD(m_workerThread);
    for (;;) {
        WatchForWork();
        // Woken for the end, the worker still skips what may not run while stopping.
        *pStopping = StopSignalled();
        {
            os::SpinLockGuard lock(m_mutex);
            if (m_aborted.load(std::memory_order_acquire)) return nullptr;
            {
                os::SpinLockGuard runLock(m_runMutex);
                if (CCommand* next = TakeNextLocked()) return next;
            }
            if (m_ending || *pStopping) return nullptr;
            m_parked = true;
        }
        const uint32_t signalled =
            os::WaitAny({&m_wake, m_stopEvent, &m_workArrived}, os::kInfinite);
        if (signalled != kWaitWake && signalled != kWaitStop && signalled != kWaitWorkArrived)
            return nullptr;
    }
}

void CSerialCommandQueue::WatchForWork() const {
    if (m_takenWaiting != 0) return;
    const auto spin = [&](auto until, uint32_t enough) {
        while (m_pendingSignal.load(std::memory_order_relaxed) < enough) {
            for (int i = 0; i < 16; ++i) os::CpuRelax();
            if (std::chrono::steady_clock::now() >= until) return false;
        }
        return true;
    };
    if (!spin(std::chrono::steady_clock::now() + kSpinBeforeParking, kSomeWork)) return;
    spin(std::chrono::steady_clock::now() + kGatherBatch, kBatchOfWork);
}

void CSerialCommandQueue::SignalPendingLocked() {
    const size_t pending = m_pending.Size();
    const uint32_t signal = pending > kMaxRun ? kBatchOfWork : pending ? kSomeWork : kNoWork;
    if (m_pendingSignal.load(std::memory_order_relaxed) != signal)
        m_pendingSignal.store(signal, std::memory_order_relaxed);
}

CCommand* CSerialCommandQueue::FinishAndTakeNext(bool* pStopping) {
    ZK_ASSERT_THREAD(m_workerThread);
    // Watched first, so in a burst the finish and the next take share one lock hold.
    WatchForWork();
    *pStopping = StopSignalled();
    // More than one command taken along: the next is one of them and the pending
    // commands are not looked at, so the submission lock is not needed.
    if (m_takenWaiting > 1) {
        os::SpinLockGuard runLock(m_runMutex);
        FinishCurrentLocked();
        if (m_aborted.load(std::memory_order_acquire)) return nullptr;
        m_current.reset(m_taken[m_takenNext++]);
        m_takenWaiting = m_takenEnd - m_takenNext;
        return m_current.get();
    }
    os::SpinLockGuard lock(m_mutex);
    os::SpinLockGuard runLock(m_runMutex);
    FinishCurrentLocked();
    return m_aborted.load(std::memory_order_acquire) ? nullptr : TakeNextLocked();
}

bool CSerialCommandQueue::HasWorkWaiting() const {
    ZK_ASSERT_THREAD(m_workerThread);
    return m_takenWaiting != 0 || m_pendingSignal.load(std::memory_order_relaxed) != kNoWork;
}

void CSerialCommandQueue::FinishCurrentLocked() {
    if (!m_current) return;
    m_finished.push_back(m_current.get());
    m_current.release();
}

CCommand* CSerialCommandQueue::ReleaseCurrent() {
    ZK_ASSERT_THREAD(m_workerThread);
    os::SpinLockGuard lock(m_runMutex);
    return m_current.release();
}

std::unique_ptr<CCommand> CSerialCommandQueue::TakeFinished(CCommand* command) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    if (!command) return nullptr;
    // Completions come in finishing order: the first of a batch collects the rest,
    // and each is then the first collected one. The search is for any other order.
    const auto first = [&] {
        return m_collectedNext < m_collected.size() ? m_collected[m_collectedNext] : nullptr;
    };
    if (first() != command) CollectFinished();
    if (first() == command) {
        ++m_collectedNext;
        return std::unique_ptr<CCommand>(command);
    }
    const auto found = std::find(m_collected.begin() + m_collectedNext, m_collected.end(), command);
    if (found == m_collected.end()) return nullptr;
    m_collected.erase(found);
    return std::unique_ptr<CCommand>(command);
}

void CSerialCommandQueue::CollectFinished() {
    // The commands already taken go first, so the list holds only those still owned.
    m_collected.erase(m_collected.begin(), m_collected.begin() + m_collectedNext);
    m_collectedNext = 0;
    os::SpinLockGuard runLock(m_runMutex);
    if (m_collected.empty()) {
        // Swapped, so both keep their capacity and finishing allocates nothing.
        m_collected.swap(m_finished);
    } else {
        m_collected.insert(m_collected.end(), m_finished.begin(), m_finished.end());
        m_finished.clear();
    }
}

CCommand* CSerialCommandQueue::TakeNextLocked() {
    if (m_takenNext != m_takenEnd) {
        m_current.reset(m_taken[m_takenNext++]);
    } else {
        if (m_pending.Empty()) return nullptr;
        // Plain commands behind the first come along: they absorb nothing, so taking
        // them early changes no absorption, only that later urgent work runs after them.
        KnowRunLocked();
        const size_t runLength = m_runLength;
        // The worker meets each taken command for the first time since the
        // submitter wrote it: asked for all at once, their lines arrive together
        // instead of one after another down the chain, and the take's own writes
        // to the first and last of them wait for one arrival.
        CCommand* const front = m_pending.Front();
        PrefetchCommand(front);
        for (size_t i = 0; i < runLength; ++i) PrefetchCommand(m_run[i]);
        CutFrontLocked(runLength);
        m_current.reset(front);
        std::copy(m_run, m_run + runLength, m_taken);
        m_takenNext = 0;
        m_takenEnd = runLength;
        ForgetRunLocked();
        SignalPendingLocked();
    }
    m_takenWaiting = m_takenEnd - m_takenNext;
    m_takenLeft = m_takenWaiting != 0;
    return m_current.get();
}

void CSerialCommandQueue::CutFrontLocked(size_t runLength) {
    CCommand* const front = m_pending.Front();
    const CommandQueueSlot& slot = front->m_queueSlot;
    if (slot.flags & kCommandAbsorbsAny) {
        if (!slot.keyed) {
            m_unkeyedAbsorbers.Remove(front);
        } else {
            auto it = m_keyedAbsorbers.find(slot.key);
            it->second.Remove(front);
            if (it->second.Empty()) m_keyedAbsorbers.erase(it);
        }
    }
    CCommand* const last = runLength ? m_run[runLength - 1] : front;
    // The run's plain commands are barriers, so they lead the barriers, behind the
    // first command when it is one too.
    const size_t barriers = runLength + (slot.barrier ? 1 : 0);
    if (barriers) m_barriers.ReleaseFront(last, barriers);
    m_pending.ReleaseFront(last, runLength + 1);
}

void CSerialCommandQueue::ExtendRunLocked(CCommand* queued) {
    CCommand* const front = m_pending.Front();
    if (CCommandList::Next(queued)) {
        m_runKnown = false;  // inserted before the end: it may fall inside the run
    } else if (queued == front) {
        ForgetRunLocked();  // alone: no run
        m_runKnown = true;
    } else if (m_runKnown) {
        CCommand* const runTail = m_runLength ? m_run[m_runLength - 1] : front;
        if (CCommandList::Prev(queued) == runTail && IsPlain(queued->m_queueSlot.flags) &&
            m_runLength < kMaxRun) {
            m_run[m_runLength++] = queued;
        }
    }
    // Found here rather than in the worker's take, while these lines are at hand.
    KnowRunLocked();
}

void CSerialCommandQueue::KnowRunLocked() {
    if (m_runKnown) return;
    m_runKnown = true;
    m_runLength = 0;
    if (m_pending.Empty()) return;
    for (CCommand* c = CCommandList::Next(m_pending.Front());
         c && IsPlain(c->m_queueSlot.flags) && m_runLength < kMaxRun; c = CCommandList::Next(c)) {
        m_run[m_runLength++] = c;
    }
}

void CSerialCommandQueue::ForgetRunLocked() {
    m_runLength = 0;
    m_runKnown = m_pending.Empty();
}

bool CSerialCommandQueue::IsPlain(uint32_t flags) {
    return !(flags & (kCommandAbsorbsWhenNext | kCommandAbsorbsAny));
}

bool CSerialCommandQueue::FindAbsorber(CCommand* command) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    // Read first: an absorber owns the command and may delete it at once.
    const os::GUID typeId = *command->GetTypeId();
    const int32_t priority = command->GetPriority();
    if (!(command->GetFlags() & kCommandSearchesRunningAndFinished)) {
        os::SpinLockGuard lock(m_mutex);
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
        os::SpinLockGuard lock(m_mutex);
        os::SpinLockGuard runLock(m_runMutex);
        const Window window = WindowLocked(priority);
        CCommand* const next = NextToRunLocked();
        for (CCommand* c = m_pending.Front(); c; c = CCommandList::Next(c)) {
            if (window.Holds(c)) candidates.push_back({c, c->m_queueSlot.flags, c == next});
        }
        // The running and finished commands ran before every pending barrier, and
        // before the commands taken to run next, which are barriers too.
        if (!window.after && m_takenNext == m_takenEnd) {
            if (m_current)
                candidates.push_back({m_current.get(), m_current->m_queueSlot.flags, false});
            if (!m_current || !m_current->m_queueSlot.barrier) {
                // The collected ones finished first.
                std::vector<Candidate> finished;
                const auto add = [&](CCommand* c) {
                    if (c->m_queueSlot.barrier) {
                        finished.clear();
                    } else {
                        finished.push_back({c, c->m_queueSlot.flags, false});
                    }
                };
                ForEachCollected(add);
                for (CCommand* c : m_finished) add(c);
                candidates.insert(candidates.end(), finished.begin(), finished.end());
            }
        }
    }
    for (const Candidate& c : candidates) {
        if (Asks(c.flags, c.isNext) && c.command->TryAbsorb(command)) {
            os::SpinLockGuard lock(m_mutex);
            RecordIdLocked(typeId);
            return true;
        }
    }
    return false;
}

CSerialCommandQueue::Window CSerialCommandQueue::WindowLocked(int32_t priority) const {
    // A new command goes after every pending one of its priority or lower.
    Window window;
    window.after = m_barriers.Back();
    while (window.after && window.after->m_queueSlot.priority > priority) {
        window.before = window.after;
        window.after = Barriers::Prev(window.after);
    }
    return window;
}

bool CSerialCommandQueue::FindPendingAbsorberLocked(CCommand* command, const Window& window) {
    if (m_pending.Empty()) return false;
    CCommand* const first = NextToRunLocked();
    uint64_t key = 0;
    if (!command->GetAbsorptionKey(&key)) {
        CCommand* q = window.after ? CCommandList::Next(window.after) : m_pending.Front();
        for (; q && q != window.before; q = CCommandList::Next(q)) {
            if (Asks(q->m_queueSlot.flags, q == first) && q->TryAbsorb(command)) return true;
        }
        return false;
    }
    // Ask, in queue order, the next command and the absorbers that may take this key.
    if (first) {
        const CommandQueueSlot& next = first->m_queueSlot;
        const bool firstMayTake = window.Holds(first) && (!next.keyed || next.key == key);
        if (firstMayTake && Asks(next.flags, true) && first->TryAbsorb(command)) return true;
    }
    // Each chain from its first command after the window's start, found from the back.
    const auto start = [&](const Absorbers* chain) -> CCommand* {
        if (!chain) return nullptr;
        if (!window.after) return chain->Front();
        CCommand* from = nullptr;
        for (CCommand* c = chain->Back(); c && Absorbers::Precedes(window.after, c);
             c = Absorbers::Prev(c))
            from = c;
        return from;
    };
    auto keyed = m_keyedAbsorbers.find(key);
    CCommand* a = start(&m_unkeyedAbsorbers);
    CCommand* b = start(keyed == m_keyedAbsorbers.end() ? nullptr : &keyed->second);
    while (a || b) {
        const bool takeA = !b || (a && Absorbers::Precedes(a, b));
        CCommand* queued = takeA ? a : b;
        (takeA ? a : b) = Absorbers::Next(queued);
        if (window.before && !Absorbers::Precedes(queued, window.before)) break;
        if (queued != first && queued->TryAbsorb(command)) return true;
    }
    return false;
}

CCommand* CSerialCommandQueue::NextToRunLocked() {
    return m_takenLeft ? nullptr : m_pending.Front();
}

bool CSerialCommandQueue::IsBarrier(CCommand* command, uint32_t flags) {
    return IsPlain(flags) || !command->IsKindOf(StorageCommandKind);
}

bool CSerialCommandQueue::Asks(uint32_t flags, bool isNext) {
    return (flags & kCommandAbsorbsAny) || ((flags & kCommandAbsorbsWhenNext) && isNext);
}

bool CSerialCommandQueue::HasKind(const os::GUID& kind) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    std::vector<CCommand*> all;
    {
        os::SpinLockGuard lock(m_mutex);
        os::SpinLockGuard runLock(m_runMutex);
        all = SnapshotLocked();
    }
    return std::any_of(all.begin(), all.end(), [&](CCommand* c) { return c->SupportsKind(kind); });
}

bool CSerialCommandQueue::CancelBoundTo(os::IUnknown* callback) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    std::vector<CCommand*> all;
    {
        os::SpinLockGuard lock(m_mutex);
        os::SpinLockGuard runLock(m_runMutex);
        all = SnapshotLocked();
    }
    // The commands' own calls run without the locks; only this thread deletes
    // commands, so each one is still held.
    bool matched = false;
    std::vector<CCommand*> stoppable;
    for (CCommand* c : all) {
        os::ComPtr<os::IUnknown> held;
        if (FAILED(c->GetCallback(held.Put(), nullptr, nullptr)) || !held) continue;
        if (!os::IsSameObject(held.Get(), callback)) continue;
        c->SetCallback(nullptr, nullptr, 0);
        matched = true;
        if (c->SupportsKind(CancellableCommandKind)) stoppable.push_back(c);
    }
    if (stoppable.empty()) return matched;
    // Only a command not yet running is marked: still pending, or taken along
    // behind the running one. The worker makes a command current under the run
    // lock and reads the mark after that take, and never writes it.
    const auto mark = [&](CCommand* c) {
        if (std::find(stoppable.begin(), stoppable.end(), c) != stoppable.end())
            c->m_queueSlot.cancelled = true;
    };
    os::SpinLockGuard lock(m_mutex);
    os::SpinLockGuard runLock(m_runMutex);
    for (CCommand* c = m_pending.Front(); c; c = CCommandList::Next(c)) mark(c);
    std::for_each(m_taken + m_takenNext, m_taken + m_takenEnd, mark);
    return matched;
}

bool CSerialCommandQueue::IsIdle() {
    ZK_ASSERT_THREAD(m_interfaceThread);
    if (m_collectedNext != m_collected.size()) return false;
    os::SpinLockGuard lock(m_mutex);
    os::SpinLockGuard runLock(m_runMutex);
    return m_pending.Empty() && !m_current && m_takenNext == m_takenEnd && m_finished.empty();
}

void CSerialCommandQueue::EndWhenDrained() {
    {
        os::SpinLockGuard lock(m_mutex);
        m_ending = true;
    }
    m_wake.Set();
}

void CSerialCommandQueue::Abort() {
    {
        os::SpinLockGuard lock(m_mutex);
        m_ending = true;
        m_aborted.store(true, std::memory_order_release);
    }
    m_wake.Set();
}

bool CSerialCommandQueue::IsEnding() {
    os::SpinLockGuard lock(m_mutex);
    return m_ending;
}

void CSerialCommandQueue::Destroy() {
    ZK_ASSERT_THREAD(m_interfaceThread);
    // Deleted outside the lock: a destructor may look at the queue.
    std::vector<CCommand*> doomed;
    {
        os::SpinLockGuard lock(m_mutex);
        os::SpinLockGuard runLock(m_runMutex);
        doomed = SnapshotLocked();
        m_keyedAbsorbers.clear();
        while (CCommand* c = m_unkeyedAbsorbers.Front()) m_unkeyedAbsorbers.Remove(c);
        while (CCommand* c = m_barriers.Front()) m_barriers.Remove(c);
        while (CCommand* c = m_pending.Front()) m_pending.Take(c).release();
        ForgetRunLocked();
        SignalPendingLocked();
        m_current.release();
        m_takenNext = m_takenEnd = 0;
        m_finished.clear();
        m_takenLeft = false;
    }
    m_collected.clear();
    m_collectedNext = 0;
    for (CCommand* c : doomed) delete c;
    m_stopEvent = nullptr;
}

std::string CSerialCommandQueue::RecentIdsText() {
    os::SpinLockGuard lock(m_mutex);
    std::string text = std::to_string(m_pending.Size());
    const uint32_t count = std::min(m_recentCount, kRecentIdSlots);
    for (uint32_t i = 0; i < count; ++i) {
        const os::GUID& id = m_recentIds[(m_recentCount - count + i) % kRecentIdSlots];
        text += ",";
        text += os::GuidToString(id);
    }
    return text;
}

std::vector<CCommand*> CSerialCommandQueue::SnapshotLocked() {
    std::vector<CCommand*> all;
    for (CCommand* c = m_pending.Front(); c; c = CCommandList::Next(c)) all.push_back(c);
    if (m_current) all.push_back(m_current.get());
    all.insert(all.end(), m_taken + m_takenNext, m_taken + m_takenEnd);
    all.insert(all.end(), m_finished.begin(), m_finished.end());
    ForEachCollected([&](CCommand* c) { all.push_back(c); });
    return all;
}

void CSerialCommandQueue::RecordIdLocked(const os::GUID& id) {
    m_recentIds[m_recentCount % kRecentIdSlots] = id;
    ++m_recentCount;
}

}  // namespace ZkTorvane
