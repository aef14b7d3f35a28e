// CIdleMemoryRelease: gives memory back once the interface thread's command
// bursts are over. A periodic timer on the kernel's window asks the thread's
// command cache to free what it keeps above its floor (it does so only after
// seconds without a command made), and after a large release, of commands or of
// anything else the heap held, hands the free heap pages back to the system.
// Owned by the command executor; interface thread.
#pragma once

#include <cstdint>

#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CMessageWindow;

class CIdleMemoryRelease final {
public:
    // The cache lets go once three ticks in a row saw no command made: a thread
    // that runs bursts with other work between them (seconds apart) keeps them.
    static constexpr uint32_t kCheckPeriodMs = 1000;
    static constexpr uint32_t kQuietTicks = 3;
    // A release this large (command blocks freed, or heap in use fallen from its
    // high mark since the last hand-back) is handed back to the system.
    static constexpr uint64_t kHandBackBytes = uint64_t{8} << 20;

    CIdleMemoryRelease() = default;
    ~CIdleMemoryRelease() { Stop(); }
    CIdleMemoryRelease(const CIdleMemoryRelease&) = delete;
    CIdleMemoryRelease& operator=(const CIdleMemoryRelease&) = delete;

    // Sets the timer on window (nothing without one). Interface thread.
    void Start(CMessageWindow* window);
    // Kills the timer. Interface thread.
    void Stop();
    // True when timerId is its timer, after the check ran. Interface thread.
    bool OnTimer(uintptr_t timerId);

private:
    CMessageWindow* m_window = nullptr;
    uintptr_t m_timerId = 0;
    uint64_t m_heapHighMark = 0;
    os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
