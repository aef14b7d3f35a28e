// Installs the fake tick for a test's lifetime.
#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace zk::testing {

// Ties the fake tick to a scope. The start has 64 bits but Now returns 32, so a larger start can
// be read whole only through Now64.
class FakeClock {
public:
    explicit FakeClock(uint64_t start = 1000) { os::InstallFakeTick(start); }
    ~FakeClock() { os::RemoveFakeTick(); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    void Advance(uint32_t ms) { os::AdvanceFakeTick(ms); }
    uint32_t Now() const { return os::TickCount(); }
    uint64_t Now64() const { return os::TickCount64(); }
};

}  // namespace zk::testing
