#include "kernel/speed/GlobalPollSchedule.h"

namespace ZkTorvane {

uint32_t AdaptPollInterval(uint32_t interval, uint32_t now, uint32_t engineTick) {
    // Signed: an engine tick a little ahead of now is fresh, not 49 days old.
    const int64_t age = static_cast<int32_t>(now - engineTick);
    if (age > 2 * int64_t{interval}) {
        return interval < kMaxPollInterval ? interval + kPollIntervalStep : interval;
    }
    if (age <= int64_t{interval} + kPollFreshSlack && interval > kMinPollInterval)
        return interval - kPollIntervalStep;
    return interval;
}

void CGlobalPollSchedule::Reschedule(uint64_t now, const uint32_t* pEngineTick) {
    if (pEngineTick)
        m_interval = AdaptPollInterval(m_interval, static_cast<uint32_t>(now), *pEngineTick);
    m_nextPoll = now + m_interval;
}

}  // namespace ZkTorvane
