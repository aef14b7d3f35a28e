// CTaskMgrTimer: the refresh timer of the task manager, a 500 ms timer on the
// kernel's message window that runs while any task is active: each active task
// holds one reference, the first starts it and the last stops it. Its window
// hook never marks a message handled, so the kernel's own timer handling still
// sees every WM_TIMER. Owned by the task manager; interface thread.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/command/MessageWindow.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CTaskMgrTimer final {
public:
    static constexpr uint32_t kIntervalMs = 500;

    // window answers the kernel's window (null when there is none); tick runs
    // on each of the timer's WM_TIMER messages. Interface thread.
    CTaskMgrTimer(std::function<CMessageWindow*()> window, std::function<void()> tick);
    ~CTaskMgrTimer();
    CTaskMgrTimer(const CTaskMgrTimer&) = delete;
    CTaskMgrTimer& operator=(const CTaskMgrTimer&) = delete;

    // Counts a reference and starts the timer unless it runs; a timer that
    // cannot be set stays stopped and the next reference tries again.
    // Interface thread.
    void AddReference();
    // Drops a reference; the last one stops the timer. Interface thread.
    void ReleaseReference();
    // Stops the timer and forgets every reference, so that a later start
    // begins afresh. Interface thread.
    void Reset();
    uint32_t GetReferences() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_references;
    }
    bool IsRunning() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_id != 0;
    }
    // The id its WM_TIMER messages carry; 0 while stopped.
    uintptr_t GetId() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_id;
    }

    // Runs the tick for the timer's own WM_TIMER; always false (never handled).
    // Interface thread.
    bool ProcessWindowMessage(uint32_t message, uintptr_t wParam);

private:
    void Stop();

    std::function<CMessageWindow*()> m_window;
    std::function<void()> m_tick;
    uint32_t m_references GUARDED_BY(m_thread) = 0;
    uintptr_t m_id GUARDED_BY(m_thread) = 0;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
