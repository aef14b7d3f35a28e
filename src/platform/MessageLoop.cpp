#include "platform/MessageLoop.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Clock.h"
#include "platform/LastError.h"
#include "platform/Text.h"
#include "platform/VerifyFailure.h"

namespace os {
namespace {

struct SendRecord {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    LRESULT result = 0;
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

struct ThreadQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QueuedMessage> messages;  // guarded by mutex
    std::vector<Timer> timers;           // guarded by mutex
    uint32_t limit = 10000;              // guarded by mutex
    bool quit = false;                   // owner thread only
    int quitCode = 0;                    // owner thread only
};

struct WindowRecord {
    std::shared_ptr<ThreadQueue> queue;
    std::shared_ptr<WindowProc> proc;
};

std::mutex g_registryMutex;
std::unordered_map<uintptr_t, WindowRecord> g_windows;    // guarded by g_registryMutex
uintptr_t g_nextWindow = 1;                               // guarded by g_registryMutex
std::map<std::u16string, uint32_t> g_registeredMessages;  // guarded by g_registryMutex

std::shared_ptr<ThreadQueue>& CurrentQueue() {
    thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    return queue;
}

uintptr_t Key(HWND window) { return reinterpret_cast<uintptr_t>(window); }

bool FindWindow(HWND window, WindowRecord* out) {
    std::lock_guard lock(g_registryMutex);
    auto it = g_windows.find(Key(window));
    if (it == g_windows.end()) return false;
    *out = it->second;
    return true;
}

LRESULT Dispatch(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    WindowRecord record;
    if (!FindWindow(window, &record)) return 0;
    try {
        return (*record.proc)(window, message, wParam, lParam);
    } catch (const VerifyFailure& failure) {
        ReportVerifyFailure(failure);
        return 0;
    }
}

void Complete(const std::shared_ptr<SendRecord>& send, LRESULT result) {
    std::lock_guard lock(send->mutex);
    send->result = result;
    send->finished = true;
    send->done.notify_all();
}

enum class Step { Dispatched, Idle };

// Takes the next message, or a due timer when no message waits, and dispatches it.
// With nothing to do, waits up to waitMs for something to arrive.
Step DispatchOne(ThreadQueue& q, uint32_t waitMs) {
    std::unique_lock lock(q.mutex);
    if (!q.messages.empty()) {
        QueuedMessage m = std::move(q.messages.front());
        q.messages.pop_front();
        lock.unlock();
        const LRESULT result = Dispatch(m.window, m.message, m.wParam, m.lParam);
        if (m.send) Complete(m.send, result);
        return Step::Dispatched;
    }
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
        const HWND window = dueTimer->window;
        const uintptr_t id = dueTimer->id;
        lock.unlock();
        Dispatch(window, WM_TIMER, id, 0);
        return Step::Dispatched;
    }
    if (waitMs == 0) return Step::Idle;
    // A fake tick moves without notice, so timers are looked at again every millisecond.
    if (IsFakeTickInstalled() && !q.timers.empty()) nearest = nearest < 1 ? nearest : 1;
    q.wake.wait_for(lock, std::chrono::milliseconds(nearest));
    return Step::Idle;
}

}  // namespace

uint32_t RegisterWindowMessage(std::u16string_view name) {
    if (name.empty()) return 0;
    std::u16string key;
    for (char16_t c : name) key.push_back(ToLowerAscii(c));
    std::lock_guard lock(g_registryMutex);
    auto it = g_registeredMessages.find(key);
    if (it != g_registeredMessages.end()) return it->second;
    const uint32_t id =
        kFirstRegisteredMessage + static_cast<uint32_t>(g_registeredMessages.size());
    if (id > 0xFFFF) return 0;
    g_registeredMessages.emplace(std::move(key), id);
    return id;
}

HWND CreateMessageWindow(WindowProc proc) {
    if (!proc) return nullptr;
    std::lock_guard lock(g_registryMutex);
    const uintptr_t key = g_nextWindow++;
    g_windows[key] = WindowRecord{CurrentQueue(), std::make_shared<WindowProc>(std::move(proc))};
    return reinterpret_cast<HWND>(key);
}

bool DestroyWindow(HWND window) {
    WindowRecord record;
    {
        std::lock_guard lock(g_registryMutex);
        auto it = g_windows.find(Key(window));
        if (it == g_windows.end()) return false;
        record = std::move(it->second);
        g_windows.erase(it);
    }
    std::vector<std::shared_ptr<SendRecord>> unanswered;
    {
        std::lock_guard lock(record.queue->mutex);
        auto& timers = record.queue->timers;
        std::erase_if(timers, [&](const Timer& t) { return t.window == window; });
        auto& messages = record.queue->messages;
        for (auto it = messages.begin(); it != messages.end();) {
            if (it->window != window) {
                ++it;
                continue;
            }
            if (it->send) unanswered.push_back(it->send);
            it = messages.erase(it);
        }
    }
    for (auto& send : unanswered) Complete(send, 0);
    return true;
}

bool IsWindow(HWND window) {
    std::lock_guard lock(g_registryMutex);
    return g_windows.count(Key(window)) != 0;
}

bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    WindowRecord record;
    if (!FindWindow(window, &record)) {
        SetLastError(1400);  // invalid window handle
        return false;
    }
    {
        std::lock_guard lock(record.queue->mutex);
        if (record.queue->messages.size() >= record.queue->limit) {
            SetLastError(1816);  // not enough quota
            return false;
        }
        record.queue->messages.push_back({window, message, wParam, lParam, nullptr});
    }
    record.queue->wake.notify_one();
    return true;
}

LRESULT SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    WindowRecord record;
    if (!FindWindow(window, &record)) return 0;
    if (record.queue == CurrentQueue()) return Dispatch(window, message, wParam, lParam);
    auto send = std::make_shared<SendRecord>();
    {
        std::lock_guard lock(record.queue->mutex);
        record.queue->messages.push_back({window, message, wParam, lParam, send});
    }
    record.queue->wake.notify_one();
    std::unique_lock lock(send->mutex);
    send->done.wait(lock, [&] { return send->finished; });
    return send->result;
}

uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t elapseMs) {
    if (id == 0) return 0;
    WindowRecord record;
    if (!FindWindow(window, &record)) return 0;
    {
        std::lock_guard lock(record.queue->mutex);
        if (elapseMs == 0) elapseMs = 1;  // a zero interval would always be due
        const uint32_t due = TickCount() + elapseMs;
        bool found = false;
        for (Timer& t : record.queue->timers) {
            if (t.window == window && t.id == id) {
                t.interval = elapseMs;
                t.due = due;
                found = true;
            }
        }
        if (!found) record.queue->timers.push_back({window, id, elapseMs, due});
    }
    record.queue->wake.notify_one();
    return id;
}

bool KillTimer(HWND window, uintptr_t id) {
    WindowRecord record;
    if (!FindWindow(window, &record)) return false;
    std::lock_guard lock(record.queue->mutex);
    return std::erase_if(record.queue->timers,
                         [&](const Timer& t) { return t.window == window && t.id == id; }) != 0;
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
    std::lock_guard lock(q.mutex);
    q.limit = limit;
}

}  // namespace os
