#include "platform/Clock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace os {
namespace {
std::atomic<bool> g_fake{false};
std::atomic<uint64_t> g_fakeTick{0};
}  // namespace

uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

uint64_t TickCount64() {
    if (g_fake.load(std::memory_order_acquire)) return g_fakeTick.load(std::memory_order_acquire);
    // The coarse monotonic clock: the steady clock's base at the scheduler tick's
    // resolution, finer than the tick count promises, and a fraction of the fine
    // clock's cost (every refresh pass reads it several times per task).
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void InstallFakeTick(uint64_t start) {
    g_fakeTick.store(start, std::memory_order_release);
    g_fake.store(true, std::memory_order_release);
}
void AdvanceFakeTick(uint32_t ms) { g_fakeTick.fetch_add(ms, std::memory_order_acq_rel); }
void RemoveFakeTick() { g_fake.store(false, std::memory_order_release); }
bool IsFakeTickInstalled() { return g_fake.load(std::memory_order_acquire); }

}  // namespace os
