/*
 * Measures transfer speed from samples of a running byte total. AddSample keeps recent points and
 * drops those that left the window, GetSpeedAt divides the growth between the oldest and newest by
 * their time apart, and FindSample looks up a past point. m_base stands in as the earlier point
 * when a single sample is kept, and takes over the newest sample when a gap empties the window.
 */
#include "foundation/SpeedSampler.h"

#include <cstddef>
#include <limits>

#include "platform/Clock.h"

namespace ZkTorvane {
namespace {

// Ticks are ordered by their signed distance, as everywhere on the wrapping tick.
bool IsAfter(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// elapsedMs must not be 0; callers check first. 12000 bytes in 2000 ms give 6000.
uint32_t Rate(uint64_t bytes, uint32_t elapsedMs) {
    // 128 bits: a large counter times 1000 may not fit in 64.
    const unsigned __int128 rate = static_cast<unsigned __int128>(bytes) * 1000u / elapsedMs;
    return rate > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : static_cast<uint32_t>(rate);
}

uint32_t Saturate(uint64_t value) {
    return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(value);
}

}  // namespace

void CSpeedSampler::AddSample(uint64_t bytes, uint32_t tick) {
    if (!Empty()) {
        if (tick - Newest().tick > kWindowMs) {
            // Copied before Clear, which destroys the sample Newest refers to.
            m_base = Newest();
            Clear();
        } else {
            DropBefore(tick);
        }
    }
    m_samples.push_back({bytes, tick});
}

void CSpeedSampler::Clear() {
    m_samples.clear();
    m_first = 0;
}

void CSpeedSampler::DropBefore(uint32_t tick) {
    while (!Empty() && tick - Oldest().tick > kWindowMs) ++m_first;
    if (Empty()) {
        Clear();
    } else if (m_first * 2 >= m_samples.size()) {
        m_samples.erase(m_samples.begin(), m_samples.begin() + std::ptrdiff_t(m_first));
        m_first = 0;
    }
}

void CSpeedSampler::AddSampleNow(uint64_t bytes) { AddSample(bytes, os::TickCount()); }

uint32_t CSpeedSampler::GetSpeed() { return GetSpeedAt(os::TickCount()); }

uint32_t CSpeedSampler::GetSpeedAt(uint32_t now) {
    if (!Empty() && now - Newest().tick > kWindowMs) {
        // A copy, since Reset clears the vector. With the newest at tick 1000, tick 7000 still
        // counts and 7001 lapses.
        const Point newest = Newest();
        Reset(newest.bytes, newest.tick);
    }
    m_speed = 0;
    if (SampleCount() >= 2) {
        const Point& oldest = Oldest();
        const Point& newest = Newest();
        // Equal ticks would divide by zero, and a falling counter would wrap the unsigned
        // difference.
        if (newest.tick != oldest.tick && newest.bytes >= oldest.bytes) {
            m_speed = Rate(newest.bytes - oldest.bytes, newest.tick - oldest.tick);
        }
    } else if (SampleCount() == 1) {
        const Point& sample = Oldest();
        if (sample.bytes >= m_base.bytes) {
            const uint64_t difference = sample.bytes - m_base.bytes;
            const uint32_t elapsed = sample.tick - m_base.tick;
            m_speed = elapsed != 0 ? Rate(difference, elapsed) : Saturate(difference);
        }
    }
    return m_speed;
}

void CSpeedSampler::Reset(uint64_t bytes, uint32_t tick) {
    SetBase(bytes, tick);
    m_speed = 0;
    Clear();
}

void CSpeedSampler::SetBase(uint64_t bytes, uint32_t tick) {
    m_base = {bytes, tick != 0 ? tick : os::TickCount()};
}

void CSpeedSampler::FindSample(uint32_t tick, uint32_t mode, uint64_t* pBytes,
                               uint32_t* pTick) const {
    // The base remains the answer when the tick is at or before it.
    Point found = m_base;
    if (!Empty()) {
        // Points are placed by their age before the newest sample: the base may lie
        // more than half the tick's range back (a sampler never reset keeps tick 0),
        // where a signed tick comparison would read it as lying ahead.
        const uint32_t newest = Newest().tick;
        const uint32_t age = newest - tick;
        if (IsAfter(tick, newest)) {
            found = Newest();
        } else if (age < newest - m_base.tick) {
            size_t later = m_first;
            while (newest - m_samples[later].tick > age) ++later;
            const Point& l = m_samples[later];
            const Point& e = later == m_first ? m_base : m_samples[later - 1];
            const uint32_t toEarlier = tick - e.tick;
            const uint32_t toLater = l.tick - tick;
            if (toLater == 0) {
                found = l;
            } else if ((mode & kFindNearer) && toEarlier != toLater) {
                found = toEarlier < toLater ? e : l;
            } else {
                found = (mode & kFindEarlier) ? e : l;
            }
        }
    }
    if (pBytes) *pBytes = found.bytes;
    if (pTick) *pTick = found.tick;
}

}  // namespace ZkTorvane
