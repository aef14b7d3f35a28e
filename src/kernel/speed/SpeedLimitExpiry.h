// Expiries of the speed-limit arbiters' timed entries. They live on the 64-bit
// tick, which never wraps, so that no duration expires at once or never near the
// u32 tick's wrap; callers see them as u32 ticks. Any thread.
#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace ZkTorvane {

constexpr uint64_t kNeverExpires = UINT64_MAX;

// durationMs from now, or kNeverExpires when forever.
inline uint64_t ExpiryAfter(uint64_t durationMs, bool forever) {
    return forever ? kNeverExpires : os::TickCount64() + durationMs;
}

// An entry has expired once the tick has reached its expiry.
constexpr bool HasExpired(uint64_t expiry, uint64_t now) { return expiry <= now; }

// The expiry as a u32 tick: 0xFFFFFFFF for never, else its low 32 bits.
constexpr uint32_t ExpiryTickView(uint64_t expiry) {
    return expiry == kNeverExpires ? 0xFFFFFFFFu : static_cast<uint32_t>(expiry);
}

}  // namespace ZkTorvane
