/*
 * Paces bytes by letting a shared token balance go negative and making each caller sleep off the
 * debt it sees. The clock and the sleep are passed in, so the arithmetic does not depend on real
 * time.
 */
#include "RateLimiter.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace te {

RateLimiter::RateLimiter(std::function<double()> now, std::function<void(double)> sleep)
    : m_now(std::move(now)), m_sleep(std::move(sleep)) {}

namespace {

double RealNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RealSleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace

RateLimiter& RateLimiter::Downloads() {
    // Allocated once and not destroyed, so threads still running at process exit can keep using
    // it.
    static RateLimiter* limiter = new RateLimiter(RealNow, RealSleep);
    return *limiter;
}

RateLimiter& RateLimiter::Uploads() {
    static RateLimiter* limiter = new RateLimiter(RealNow, RealSleep);
    return *limiter;
}

std::shared_ptr<RateLimiter> RateLimiter::OnRealClock() {
    return std::make_shared<RateLimiter>(RealNow, RealSleep);
}

void RateLimiter::SetRate(uint64_t bytesPerSecond) {
    os::MutexLock lock(m_mutex);
    m_rate = double(bytesPerSecond);
    m_tokens = 0;
    m_last = m_now();
}

void RateLimiter::Take(size_t bytes, const std::atomic<bool>& stop) {
    double wait = 0;
    {
        os::MutexLock lock(m_mutex);
        if (m_rate <= 0) return;
        const double now = m_now();
        m_tokens = std::min(m_tokens + (now - m_last) * m_rate, m_rate * kBurstSeconds);
        m_last = now;
        m_tokens -= double(bytes);
        // At 1,000,000 bytes per second the bucket holds 100,000; taking 300,000 from a full one
        // leaves -200,000, a wait of 0.2 seconds. The sleep happens after the lock is released, so
        // other connections can add their own debt.
        if (m_tokens < 0) wait = -m_tokens / m_rate;
    }
    while (wait > 0 && !stop) {
        const double slice = std::min(wait, kSliceSeconds);
        m_sleep(slice);
        wait -= slice;
    }
}

}  // namespace te
