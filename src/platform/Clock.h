// The millisecond tick (monotonic): a 64-bit count that never wraps, and its low
// 32 bits, the u32 tick that wraps after 49.7 days. Wall time. Tests replace the
// tick with a fake they advance by hand; both views read it.
#pragma once

#include <cstdint>

namespace os {

// The low 32 bits of TickCount64.
uint32_t TickCount();
uint64_t TickCount64();
// True when `now` has reached `deadline` on the wrapping tick.
constexpr bool TickReached(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}

// Seconds since 1970-01-01 UTC.
int64_t Now();
void Sleep(uint32_t ms);

// Fake tick: while installed, TickCount64 answers the fake value (and TickCount
// its low 32 bits, which wrap when the fake passes a multiple of 2^32). Any thread.
void InstallFakeTick(uint64_t start);
void AdvanceFakeTick(uint32_t ms);
void RemoveFakeTick();
bool IsFakeTickInstalled();

}  // namespace os
