// Turns a growing byte counter into bytes per second over a sliding window of
// 6000 ms of u32 ticks. Tick differences are unsigned 32-bit, so windows stay
// right across the tick's wrap-around. One thread at a time (the owner's).
// An idle sampler holds no memory of its own: its samples are allocated with
// the first one, and emptying keeps what they had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZkTorvane {

class CSpeedSampler {
public:
    static constexpr uint32_t kWindowMs = 6000;
    // FindSample modes.
    static constexpr uint32_t kFindNearer = 1;
    static constexpr uint32_t kFindEarlier = 2;

    struct Point {
        uint64_t bytes;
        uint32_t tick;
    };

    CSpeedSampler() = default;

    // Appends a sample. After a gap of more than the window since the newest
    // sample the window starts again, with that newest sample as the base;
    // otherwise samples more than the window before the new one are dropped.
    void AddSample(uint64_t bytes, uint32_t tick);
    void AddSampleNow(uint64_t bytes);

    // Bytes per second over the window (also kept as the last speed): 0 when no
    // sample is kept, the counter went down, or the window lapsed (more than the
    // window since the newest sample at the current tick, which empties it); one
    // sample is measured against the base. Saturates at 0xFFFFFFFF.
    uint32_t GetSpeed();
    // GetSpeed as of tick now, for callers that sample many at one tick.
    uint32_t GetSpeedAt(uint32_t now);
    uint32_t GetLastSpeed() const { return m_speed; }

    // Base = {bytes, tick, or the current tick for 0}, speed 0, samples cleared.
    void Reset(uint64_t bytes, uint32_t tick);
    // The base as in Reset; samples and speed untouched.
    void SetBase(uint64_t bytes, uint32_t tick);

    // The stored point nearest to a tick: the base when the tick is not after it
    // or no sample is kept; the first sample at or after the tick (the newest when
    // none is). Between an earlier point E and a later sample L, kFindNearer picks
    // the nearer; on a tie or without it, kFindEarlier picks E, else L.
    void FindSample(uint32_t tick, uint32_t mode, uint64_t* pBytes, uint32_t* pTick) const;

    size_t SampleCount() const { return m_samples.size() - m_first; }
    Point GetBase() const { return m_base; }

private:
    bool Empty() const { return m_first == m_samples.size(); }
    const Point& Oldest() const { return m_samples[m_first]; }
    const Point& Newest() const { return m_samples.back(); }
    void Clear();
    // Drops the samples more than the window before tick.
    void DropBefore(uint32_t tick);

    // The kept samples are m_samples[m_first..], oldest first; the ones before
    // m_first left the window and go once they are half of the vector.
    std::vector<Point> m_samples;
    size_t m_first = 0;
    uint32_t m_speed = 0;
    Point m_base{0, 0};
};

}  // namespace ZkTorvane
