#include "platform/sync/SpinLock.h"

#include <thread>

namespace os {
namespace {
// About two microseconds of spinning: longer than the holds the lock is meant for.
constexpr int kTriesBeforeYielding = 64;
// Pauses between tries, so the holder keeps the lock's cache line meanwhile.
constexpr int kPausesPerTry = 8;
}  // namespace

void SpinLock::LockContended() {
    for (int tries = 0;; ++tries) {
        if (TryLock()) return;
        if (tries < kTriesBeforeYielding) {
            for (int i = 0; i < kPausesPerTry; ++i) CpuRelax();
        } else {
            std::this_thread::yield();
        }
    }
}

}  // namespace os
