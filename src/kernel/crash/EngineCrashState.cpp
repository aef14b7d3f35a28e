/*
 * Carries an engine crash from the engine's call-back to the kernel's window and brings back
 * whether to restart. The call-back posts a message, then polls an atomic answer that the
 * interface thread stores. The window and a generation count sit under the mutex, so a kernel that
 * left during the wait is noticed.
 */
#include "kernel/crash/EngineCrashState.h"

#include "platform/Clock.h"
#include "platform/NoDestructor.h"
#include "platform/sync/Sync.h"

namespace ZkTorvane {

CEngineCrashState& CEngineCrashState::Get() {
    static os::NoDestructor<CEngineCrashState> state;
    return *state;
}

void CEngineCrashState::Attach(os::HWND window, uint32_t crashedMessage,
                               uint32_t recoveredMessage) {
    os::MutexLock lock(m_mutex);
    m_target = {window, crashedMessage, recoveredMessage, os::CurrentThreadId(), ++m_generation};
}

void CEngineCrashState::Detach() {
    {
        os::MutexLock lock(m_mutex);
        // Cleared before the answer is stored: the woken thread reads kAllowed, but
        // IsStillAttached then fails and it answers no restart.
        m_target = {};
        ++m_generation;
    }
    // Releases a waiting engine thread, which finds the kernel gone.
    m_answer.store(kAllowed, std::memory_order_release);
}

void CEngineCrashState::ForgetLastCrash() {
    m_lastCrashTick.store(kNoCrash, std::memory_order_relaxed);
}

void CEngineCrashState::StoreAnswer(int32_t answer) {
    m_answer.store(answer, std::memory_order_release);
}

CEngineCrashState::Target CEngineCrashState::CurrentTarget() {
    os::MutexLock lock(m_mutex);
    return m_target;
}

bool CEngineCrashState::IsStillAttached(uint64_t generation) {
    os::MutexLock lock(m_mutex);
    return m_target.window && m_generation == generation;
}

int32_t CEngineCrashState::EngineStateCallback(int32_t code, uint32_t /*value*/, uint8_t* restart) {
    CEngineCrashState& state = Get();
    if (code == 0) {
        const uint8_t answer = state.OnCrashed();
        if (restart) *restart = answer;
    } else if (code == 1) {
        const Target target = state.CurrentTarget();
        if (target.window) (void)os::PostMessage(target.window, target.recoveredMessage, 0, 0);
    }
    return 0;
}

uint8_t CEngineCrashState::OnCrashed() {
    m_crashed.store(true, std::memory_order_release);
    // Reset before the target is read and the message posted; done later, it could wipe out an
    // answer already given.
    m_answer.store(kUndecided, std::memory_order_release);
    const Target target = CurrentTarget();
    // No kernel, or one shutting down: nobody could answer or replay.
    if (!target.window) return 0;
    // On the window's own thread a post would wait for a loop that this very
    // call holds up: the handler runs inside the call instead.
    if (target.windowThread == os::CurrentThreadId()) {
        (void)os::SendMessage(target.window, target.crashedMessage, 0, 0);
    } else if (!os::PostMessage(target.window, target.crashedMessage, 0, 0)) {
        return 0;
    }
    int32_t answer = m_answer.load(std::memory_order_acquire);
    for (uint32_t waited = 0; answer == kUndecided && waited < kAnswerWaitMs; ++waited) {
        os::Sleep(1);
        answer = m_answer.load(std::memory_order_acquire);
    }
    const uint64_t now = os::TickCount64();
    // A wait that ran out leaves kUndecided, which is no veto, so the interval alone decides.
    const bool restart = IsStillAttached(target.generation) && ShouldRestartEngine(answer, now);
    // Stored for refused crashes too, which restarts the interval: after a crash at tick 100000,
    // those at 300000 and 500000 are both refused, each coming 200000 ms after the one before.
    m_lastCrashTick.store(now, std::memory_order_relaxed);
    return restart ? 1 : 0;
}

bool CEngineCrashState::ShouldRestartEngine(int32_t answer, uint64_t now) const {
    if (answer == kVetoed) return false;
    const uint64_t last = m_lastCrashTick.load(std::memory_order_relaxed);
    return last == kNoCrash || now - last >= kRestartIntervalMs;
}

}  // namespace ZkTorvane
