/*
 * Both helpers call the platform's message pump; PumpReady gives it no predicate and no waiting
 * time.
 */
#include "testing/Pump.h"

#include "platform/MessageLoop.h"

namespace zk::testing {

bool PumpUntil(const std::function<bool()>& pred, uint32_t timeoutMs) {
    return os::PumpMessages(pred, timeoutMs);
}

void PumpReady() { os::PumpMessages(nullptr, 0); }

}  // namespace zk::testing
