// The host's watchdog: a thread of its own that ends the process with a code
// once a moment has passed, for the runs the script state cannot end (a
// listener that keeps looping during the shut-down, a C call that blocks).
// The program's thread starts it and stops it before the process ends by
// itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sync/Sync.h"

namespace ZkHost {

class Watchdog final {
public:
    Watchdog() = default;
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // From tick due (os::TickCount64) on, unless Stop ran first, writes message
    // to stderr and ends the process with code. False when no thread could be
    // started or one runs already. Program's thread.
    bool Start(uint64_t due, int code, std::string message);
    // Ends the thread and waits for it; nothing when none was started.
    // Program's thread.
    void Stop();

private:
    os::Event m_stop{true, false};
    os::Thread m_thread;
};

}  // namespace ZkHost
