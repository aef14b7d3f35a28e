// CEngineCrashState: what the engine's state call-back shares with the kernel,
// process-wide so that it outlives every kernel object: the crashed flag, the
// restart answer, the last crash's tick and the window the call-back reports
// to. The call-back runs on an engine thread; everything else runs on the
// interface thread. The engine thread waits for the answer at most
// kAnswerWaitMs, and a kernel that is gone or shutting down answers "no
// restart" at once.
//
// States of one crash: running --code 0--> deciding (crashed, answer -1)
//   --OnDownloadCrashed stores 0 or 1 (or the wait ends, or Detach)--> decided
//   --code 1, OnDownloadRecovered--> running (crashed flag cleared last).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/MessageLoop.h"
#include "platform/sync/Mutex.h"

namespace ZkTorvane {

class CEngineCrashState final {
public:
    // The longest the engine thread waits for the interface thread's answer.
    static constexpr uint32_t kAnswerWaitMs = 30000;
    // A second crash sooner than this after the last one is not restarted.
    static constexpr uint64_t kRestartIntervalMs = 300000;
    // Restart answers.
    static constexpr int32_t kUndecided = -1;
    static constexpr int32_t kAllowed = 0;
    static constexpr int32_t kVetoed = 1;

    // The process's one state (Get); made once, by Get only.
    CEngineCrashState() = default;
    CEngineCrashState(const CEngineCrashState&) = delete;
    CEngineCrashState& operator=(const CEngineCrashState&) = delete;
    // Any thread.
    static CEngineCrashState& Get();

    // The kernel's window, which the calling thread owns, takes the crashed and
    // recovered messages from now on. Interface thread.
    void Attach(os::HWND window, uint32_t crashedMessage, uint32_t recoveredMessage);
    // No kernel hears of crashes any more: a crash answers "no restart" at once,
    // and an engine thread waiting for an answer is released with it. Interface
    // thread.
    void Detach();
    // A new kernel object: no crash has been answered for it yet. Interface thread.
    void ForgetLastCrash();
    // The interface thread's answer (kAllowed or kVetoed) for the crash being
    // decided. Interface thread.
    void StoreAnswer(int32_t answer);

    // Set from a crash until the recovery is done. Any thread.
    bool IsCrashed() const { return m_crashed.load(std::memory_order_acquire); }
    void ClearCrashed() { m_crashed.store(false, std::memory_order_release); }

    // The engine's state call-back: code 0 crashed (answers the restart byte),
    // code 1 recovered; other codes are ignored. Answers 0. Engine thread (or
    // the interface thread, when the engine calls back inside a call).
    static int32_t EngineStateCallback(int32_t code, uint32_t value, uint8_t* restart);

private:
    struct Target {
        os::HWND window = nullptr;
        uint32_t crashedMessage = 0;
        uint32_t recoveredMessage = 0;
        // The thread that owns the window.
        uint64_t windowThread = 0;
        // Attach's count when the target was taken: a Detach in between changes it.
        uint64_t generation = 0;
    };

    // The current target; window null while no kernel is attached. Any thread.
    Target CurrentTarget();
    bool IsStillAttached(uint64_t generation);
    // The crash call-back's decision. Engine thread.
    uint8_t OnCrashed();
    // The restart policy, after the answer: no veto, and the first crash or one
    // at least kRestartIntervalMs after the last. Engine thread.
    bool ShouldRestartEngine(int32_t answer, uint64_t now) const;

    os::Mutex m_mutex;
    Target m_target GUARDED_BY(m_mutex);
    uint64_t m_generation GUARDED_BY(m_mutex) = 0;
    std::atomic<bool> m_crashed{false};
    std::atomic<int32_t> m_answer{kUndecided};
    // On the 64-bit tick, which does not wrap; kNoCrash until a crash was answered.
    static constexpr uint64_t kNoCrash = ~uint64_t(0);
    std::atomic<uint64_t> m_lastCrashTick{kNoCrash};
};

}  // namespace ZkTorvane
