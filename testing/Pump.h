// Message pump helpers for tests that need the interface thread.
#pragma once

#include <cstdint>
#include <functional>

namespace zk::testing {

// Pumps the calling thread's messages until pred holds; false after timeoutMs of
// real time (a generous bound, not a measurement).
bool PumpUntil(const std::function<bool()>& pred, uint32_t timeoutMs = 10000);
// Dispatches every message and due timer that is ready now.
void PumpReady();

}  // namespace zk::testing
