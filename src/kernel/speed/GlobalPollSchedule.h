// When the kernel timer next asks the engine for its global status: an interval
// of 500 to 5000 ms that grows while the engine's data lags and shrinks while it
// is fresh, and the next poll on the 64-bit tick, so that neither the wait nor the
// lag is misjudged when the u32 tick wraps. The kernel object owns one; it keeps
// its values across engine crashes. Interface thread.
#pragma once

#include <cstdint>

namespace ZkTorvane {

constexpr uint32_t kMinPollInterval = 500;
constexpr uint32_t kMaxPollInterval = 5000;
constexpr uint32_t kPollIntervalStep = 500;
// Slack on the fresh side: data this much older than one interval still counts as fresh.
constexpr uint32_t kPollFreshSlack = 30;

// The interval after a poll at u32 tick `now` whose record carried `engineTick`:
// one step longer (up to the maximum) when the engine's data is more than two
// intervals old; one step shorter (down to the minimum) when it is at most one
// interval and the slack old, or ahead of now; else unchanged. The age is the
// signed tick difference, right across the wrap. REQUIRES: interval within
// kMinPollInterval..kMaxPollInterval.
uint32_t AdaptPollInterval(uint32_t interval, uint32_t now, uint32_t engineTick);

class CGlobalPollSchedule {
public:
    CGlobalPollSchedule() = default;
    CGlobalPollSchedule(const CGlobalPollSchedule&) = delete;
    CGlobalPollSchedule& operator=(const CGlobalPollSchedule&) = delete;

    // True when a poll is due at now (64-bit tick); the first one is due at once.
    bool IsDue(uint64_t now) const { return now >= m_nextPoll; }
    // After a poll at now: adapts the interval to the engine tick when the record
    // carried one (pEngineTick not null), then the next poll is one interval on.
    void Reschedule(uint64_t now, const uint32_t* pEngineTick);

    uint32_t GetInterval() const { return m_interval; }
    uint64_t GetNextPoll() const { return m_nextPoll; }

private:
    uint32_t m_interval = kMinPollInterval;
    uint64_t m_nextPoll = 0;
};

}  // namespace ZkTorvane
