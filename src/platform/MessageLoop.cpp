#include "platform/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/NoDestructor.h"
#include "platform/VerifyFailure.h"
#include "platform/base/LastError.h"
#include "platform/sync/Mutex.h"
#include "platform/text/Text.h"

namespace os {
namespace {

constexpr uint32_t kErrorInvalidWindowHandle = 1400;
constexpr uint32_t kErrorNotEnoughQuota = 1816;

struct SendRecord {
    Mutex mutex;
    std::condition_variable done;
    // Guarded by mutex:
    bool finished GUARDED_BY(mutex) = false;
    LRESULT result GUARDED_BY(mutex) = 0;
};

struct QueuedMessage {
    HWND window;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<SendRecord> send;
};

struct Timer {
    HWND window;
    uintptr_t id;
    uint32_t interval;
    uint32_t due;
};

// The queue of one thread. Other threads append to `posted`; the owner takes the
// whole of it into `ready` in one lock hold and dispatches from there without the
// lock, so a nested pump goes on with the same batch and order is kept.
struct ThreadQueue {
    Mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex:
    std::deque<QueuedMessage> posted GUARDED_BY(mutex);
    std::vector<Timer> timers GUARDED_BY(mutex);
    uint32_t limit GUARDED_BY(mutex) = 10000;
    // Owner thread only:
    std::deque<QueuedMessage> ready;
    bool quit = false;
    int quitCode = 0;
};

std::shared_ptr<ThreadQueue>& CurrentQueue() {
    thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    return queue;
}

// One window's entry. A handle holds the slot's index and generation; destroying the
// window moves the generation on, so an old handle finds nothing.
struct WindowSlot {
    Mutex mutex;
    // Guarded by mutex:
    uint32_t generation GUARDED_BY(mutex) = 1;
    std::shared_ptr<ThreadQueue> queue GUARDED_BY(mutex);  // null while the slot is free
    std::shared_ptr<WindowProc> proc GUARDED_BY(mutex);
};

// The windows of the process. Finding one takes only its slot's lock, so posts and
// dispatches to different windows never meet on a lock; the table's own lock is
// taken only to create and destroy windows. Slots are never freed or moved. Any thread.
class WindowTable {
public:
    HWND Add(std::shared_ptr<ThreadQueue> queue, std::shared_ptr<WindowProc> proc)
        EXCLUDES(m_mutex) {
        MutexLock lock(m_mutex);
        uint32_t index;
        if (!m_free.empty()) {
            index = m_free.back();
            m_free.pop_back();
        } else {
            if (m_used == kChunks * kSlotsPerChunk) return nullptr;
            index = static_cast<uint32_t>(m_used++);
            std::atomic<WindowSlot*>& chunk = m_chunks[index / kSlotsPerChunk];
            if (!chunk.load(std::memory_order_relaxed))
                chunk.store(new WindowSlot[kSlotsPerChunk], std::memory_order_release);
        }
        WindowSlot& slot = *SlotAt(index);
        MutexLock slotLock(slot.mutex);
        slot.queue = std::move(queue);
        slot.proc = std::move(proc);
        return Handle(index, slot.generation);
    }

    // Takes the window out; false when the handle names none.
    bool Remove(HWND window, std::shared_ptr<ThreadQueue>* pQueue) EXCLUDES(m_mutex) {
        const uint32_t index = IndexOf(window);
        WindowSlot* slot = SlotAt(index);
        if (!slot) return false;
        std::shared_ptr<WindowProc> proc;
        {
            MutexLock slotLock(slot->mutex);
            if (!HoldsLocked(*slot, window)) return false;
            *pQueue = std::move(slot->queue);
            proc = std::move(slot->proc);  // released outside the lock: it may own anything
            slot->queue.reset();
            ++slot->generation;
        }
        MutexLock lock(m_mutex);
        m_free.push_back(index);
        return true;
    }

    // Runs visit(queue) under the window's slot lock; false when the window is gone.
    template <class Visit>
    bool WithQueue(HWND window, Visit&& visit) {
        WindowSlot* slot = SlotAt(IndexOf(window));
        if (!slot) return false;
        MutexLock slotLock(slot->mutex);
        if (!HoldsLocked(*slot, window)) return false;
        visit(*slot->queue);
        return true;
    }

    std::shared_ptr<WindowProc> FindProc(HWND window) {
        WindowSlot* slot = SlotAt(IndexOf(window));
        if (!slot) return nullptr;
        MutexLock slotLock(slot->mutex);
        return HoldsLocked(*slot, window) ? slot->proc : nullptr;
    }

private:
    static constexpr size_t kSlotsPerChunk = 1024;
    static constexpr size_t kChunks = 256;

    static HWND Handle(uint32_t index, uint32_t generation) {
        return reinterpret_cast<HWND>(static_cast<uintptr_t>(generation) << 32 | (index + 1u));
    }
    static uint32_t IndexOf(HWND window) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)) - 1u;
    }
    static bool HoldsLocked(const WindowSlot& slot, HWND window) REQUIRES(slot.mutex) {
        return slot.queue && Handle(IndexOf(window), slot.generation) == window;
    }
    WindowSlot* SlotAt(uint32_t index) const {
        if (index >= kChunks * kSlotsPerChunk) return nullptr;
        WindowSlot* chunk = m_chunks[index / kSlotsPerChunk].load(std::memory_order_acquire);
        return chunk ? &chunk[index % kSlotsPerChunk] : nullptr;
    }

    std::atomic<WindowSlot*> m_chunks[kChunks] = {};
    Mutex m_mutex;
    // Guarded by m_mutex:
    size_t m_used GUARDED_BY(m_mutex) = 0;
    std::vector<uint32_t> m_free GUARDED_BY(m_mutex);
};

WindowTable& Windows() {
    static NoDestructor<WindowTable> table;
    return *table;
}

struct MessageNames {
    Mutex mutex;
    // Guarded by mutex:
    std::map<std::u16string, uint32_t> ids GUARDED_BY(mutex);
};

MessageNames& RegisteredMessages() {
    static NoDestructor<MessageNames> names;
    return *names;
}

LRESULT Dispatch(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    const std::shared_ptr<WindowProc> proc = Windows().FindProc(window);
    if (!proc) return 0;
    try {
        return (*proc)(window, message, wParam, lParam);
    } catch (const VerifyFailure& failure) {
        ReportVerifyFailure(failure);
        return 0;
    }
}

void Complete(const std::shared_ptr<SendRecord>& send, LRESULT result) {
    MutexLock lock(send->mutex);
    send->result = result;
    send->finished = true;
    send->done.notify_all();
}

enum class Step { Dispatched, Idle };

struct DueTimer {
    HWND window;
    uintptr_t id;
};

// Takes the due timer that is most overdue, or waits up to waitMs for something to
// arrive. The clock is read here only, once the batch of messages is spent.
std::optional<DueTimer> TakeDueTimerOrWait(ThreadQueue& q, MutexLock& lock, uint32_t waitMs)
    REQUIRES(q.mutex) {
    const uint32_t now = TickCount();
    Timer* dueTimer = nullptr;
    uint32_t nearest = waitMs;
    for (Timer& t : q.timers) {
        if (TickReached(now, t.due)) {
            if (!dueTimer || static_cast<int32_t>(t.due - dueTimer->due) < 0) dueTimer = &t;
        } else if (t.due - now < nearest) {
            nearest = t.due - now;
        }
    }
    if (dueTimer) {
        // The next tick counts from now, so a late loop never delivers a burst.
        dueTimer->due = now + dueTimer->interval;
        return DueTimer{dueTimer->window, dueTimer->id};
    }
    if (waitMs == 0) return std::nullopt;
    // A fake tick moves without notice, so timers are looked at again every millisecond.
    if (IsFakeTickInstalled() && !q.timers.empty()) nearest = nearest < 1 ? nearest : 1;
    lock.WaitUntil(q.wake, std::chrono::steady_clock::now() + std::chrono::milliseconds(nearest));
    return std::nullopt;
}

// Dispatches the next message of the batch, taking a new batch when it is spent, or a
// due timer when no message waits. With nothing to do, waits up to waitMs.
Step DispatchOne(ThreadQueue& q, uint32_t waitMs) {
    if (q.ready.empty()) {
        std::optional<DueTimer> timer;
        {
            MutexLock lock(q.mutex);
            q.ready.swap(q.posted);
            if (q.ready.empty()) timer = TakeDueTimerOrWait(q, lock, waitMs);
        }
        if (timer) {
            Dispatch(timer->window, WM_TIMER, timer->id, 0);
            return Step::Dispatched;
        }
        if (q.ready.empty()) return Step::Idle;
    }
    QueuedMessage m = std::move(q.ready.front());
    q.ready.pop_front();
    // A window destroyed since the post is not found: its message is dropped and a
    // waiting sender answered 0.
    const LRESULT result = Dispatch(m.window, m.message, m.wParam, m.lParam);
    if (m.send) Complete(m.send, result);
    return Step::Dispatched;
}

}  // namespace
uint32_t RegisterWindowMessage(std::u16string_view name) {
    if (name.empty()) return 0;
    std::u16string key;
    for (char16_t c : name) key.push_back(ToLowerAscii(c));
    MessageNames& names = RegisteredMessages();
    MutexLock lock(names.mutex);
    auto it = names.ids.find(key);
    if (it != names.ids.end()) return it->second;
    const uint32_t id = kFirstRegisteredMessage + static_cast<uint32_t>(names.ids.size());
    if (id > 0xFFFF) return 0;
    names.ids.emplace(std::move(key), id);
    return id;
}

HWND CreateMessageWindow(WindowProc proc) {
    if (!proc) return nullptr;
    return Windows().Add(CurrentQueue(), std::make_shared<WindowProc>(std::move(proc)));
}

bool DestroyWindow(HWND window) {
    std::shared_ptr<ThreadQueue> queue;
    if (!Windows().Remove(window, &queue)) return false;
    // Messages already in the owner's batch are dropped when it comes to them.
    std::vector<std::shared_ptr<SendRecord>> unanswered;
    {
        MutexLock lock(queue->mutex);
        std::erase_if(queue->timers, [&](const Timer& t) { return t.window == window; });
        std::erase_if(queue->posted, [&](const QueuedMessage& m) {
            if (m.window != window) return false;
            if (m.send) unanswered.push_back(m.send);
            return true;
        });
    }
    for (auto& send : unanswered) Complete(send, 0);
    return true;
}

bool IsWindow(HWND window) {
    return Windows().WithQueue(window, [](ThreadQueue&) {});
}

bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    bool queued = false;
    const bool found = Windows().WithQueue(window, [&](ThreadQueue& q) {
        {
            MutexLock lock(q.mutex);
            if (q.posted.size() >= q.limit) return;
            q.posted.push_back({window, message, wParam, lParam, nullptr});
        }
        queued = true;
        q.wake.notify_one();
    });
    if (!found) {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
    }
    if (!queued) SetLastError(kErrorNotEnoughQuota);
    return queued;
}

LRESULT SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    ThreadQueue* const own = CurrentQueue().get();
    bool local = false;
    auto send = std::make_shared<SendRecord>();
    const bool found = Windows().WithQueue(window, [&](ThreadQueue& q) {
        if (&q == own) {
            local = true;
            return;
        }
        {
            MutexLock lock(q.mutex);
            q.posted.push_back({window, message, wParam, lParam, send});
        }
        q.wake.notify_one();
    });
    if (!found) return 0;
    if (local) return Dispatch(window, message, wParam, lParam);
    MutexLock lock(send->mutex);
    while (!send->finished) lock.Wait(send->done);
    return send->result;
}

uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t elapseMs) {
    if (id == 0) return 0;
    if (elapseMs == 0) elapseMs = 1;  // a zero interval would always be due
    const bool found = Windows().WithQueue(window, [&](ThreadQueue& q) {
        {
            MutexLock lock(q.mutex);
            const uint32_t due = TickCount() + elapseMs;
            bool reset = false;
            for (Timer& t : q.timers) {
                if (t.window == window && t.id == id) {
                    t.interval = elapseMs;
                    t.due = due;
                    reset = true;
                }
            }
            if (!reset) q.timers.push_back({window, id, elapseMs, due});
        }
        q.wake.notify_one();
    });
    return found ? id : 0;
}

bool KillTimer(HWND window, uintptr_t id) {
    bool killed = false;
    Windows().WithQueue(window, [&](ThreadQueue& q) {
        MutexLock lock(q.mutex);
        killed = std::erase_if(q.timers, [&](const Timer& t) {
                     return t.window == window && t.id == id;
                 }) != 0;
    });
    return killed;
}

int RunMessageLoop() {
    ThreadQueue& q = *CurrentQueue();
    while (!q.quit) DispatchOne(q, 1000);
    q.quit = false;
    return q.quitCode;
}

bool PumpMessages(const std::function<bool()>& until, uint32_t timeoutMs) {
    ThreadQueue& q = *CurrentQueue();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (until && until()) return true;
        if (q.quit) return false;
        // The rest of a batch goes without looking at the clock.
        if (!q.ready.empty()) {
            DispatchOne(q, 0);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            // Past the time-out, still deliver what is ready, then stop.
            while (DispatchOne(q, 0) == Step::Dispatched) {
                if (until && until()) return true;
            }
            return until && until();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        uint32_t wait = static_cast<uint32_t>(left.count() > 0 ? left.count() : 1);
        // The condition may change on another thread without a message: look again soon.
        if (until && wait > 2) wait = 2;
        DispatchOne(q, wait);
    }
}

void PostQuitMessage(int code) {
    ThreadQueue& q = *CurrentQueue();
    q.quit = true;
    q.quitCode = code;
}

void SetMessageQueueLimit(uint32_t limit) {
    ThreadQueue& q = *CurrentQueue();
    MutexLock lock(q.mutex);
    q.limit = limit;
}

}  // namespace os
