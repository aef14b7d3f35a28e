// A token bucket that paces bytes to one rate: the engine-wide download limit
// every transfer's received bytes go through, the engine-wide upload limit, or
// one task's own download limit. Each connection takes tokens for the bytes it
// moved and waits out any debt, so the sum over connections holds the rate. Any
// thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/sync/Mutex.h"

namespace te {

class RateLimiter final {
public:
    // now: seconds on a steady clock; sleep: waits that many seconds.
    RateLimiter(std::function<double()> now, std::function<void(double)> sleep);
    RateLimiter(const RateLimiter&) = delete;
    RateLimiter& operator=(const RateLimiter&) = delete;

    // The limiter every transfer's received bytes go through, on the real clock.
    static RateLimiter& Downloads();
    // The limiter every upload's sent bytes go through (set_upload_speed_limit).
    static RateLimiter& Uploads();
    // A limiter of its own on the real clock, with no limit yet.
    static std::shared_ptr<RateLimiter> OnRealClock();

    // Bytes per second; 0 lifts the limit.
    void SetRate(uint64_t bytesPerSecond);
    // Counts bytes just received and waits until the rate allows them; returns
    // early once stop is set.
    void Take(size_t bytes, const std::atomic<bool>& stop);

private:
    // The bucket holds at most a tenth of a second of bytes: a pause never
    // buys a burst that would break the rate.
    static constexpr double kBurstSeconds = 0.1;
    // A wait is cut into slices this long so that a stop is seen soon.
    static constexpr double kSliceSeconds = 0.05;

    const std::function<double()> m_now;
    const std::function<void(double)> m_sleep;
    os::Mutex m_mutex;
    // Guarded by m_mutex:
    double m_rate GUARDED_BY(m_mutex) = 0;
    double m_tokens GUARDED_BY(m_mutex) = 0;
    double m_last GUARDED_BY(m_mutex) = 0;
};

}  // namespace te
