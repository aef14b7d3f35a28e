#include "Watchdog.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/Clock.h"
#include "platform/ProcessExit.h"

namespace ZkHost {

namespace {

// The longest single wait: the time to the moment may not fit in one.
constexpr uint64_t kLongestWaitMs = 0x7FFFFFFF;

}  // namespace

bool Watchdog::Start(uint64_t due, int code, std::string message) {
    return m_thread.Start([this, due, code, message = std::move(message)]() -> uint32_t {
        for (;;) {
            const uint64_t now = os::TickCount64();
            if (now >= due) break;
            if (m_stop.Wait(static_cast<uint32_t>(std::min(due - now, kLongestWaitMs)))) return 0;
        }
        if (m_stop.IsSet()) return 0;
        // The program's thread may hold stdout: stderr is unbuffered and takes one line.
        std::fputs(message.c_str(), stderr);
        os::EndProcessNow(code);
    });
}

void Watchdog::Stop() {
    if (!m_thread.IsStarted()) return;
    m_stop.Set();
    (void)m_thread.Join(os::kInfinite);
}

}  // namespace ZkHost
