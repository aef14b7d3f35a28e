// The u32 millisecond tick (monotonic, wraps after 49.7 days) and wall time.
// Tests replace the tick with a fake they advance by hand.
#pragma once

#include <cstdint>

namespace os {

uint32_t TickCount();
// True when `now` has reached `deadline` on the wrapping tick.
constexpr bool TickReached(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}

// Seconds since 1970-01-01 UTC.
int64_t Now();
void Sleep(uint32_t ms);

// Fake tick: while installed, TickCount answers the fake value. Any thread.
void InstallFakeTick(uint32_t start);
void AdvanceFakeTick(uint32_t ms);
void RemoveFakeTick();
bool IsFakeTickInstalled();

}  // namespace os
