// CChangeStamp: the 64-bit time stamp of every stored change: seconds since
// 1970-01-01 UTC shifted left by 24 bits, plus a 24-bit counter within that
// second. 0 means no time; -1 (all ones) is the background marker of
// RemovingToRecycleTime. A plain value; the task manager's own stamp, which
// hands out every new one, lives on the interface thread.
#pragma once

#include <cstdint>

namespace ZkTorvane {

class CChangeStamp {
public:
    static constexpr uint32_t kCounterBits = 24;
    static constexpr uint64_t kCounterMask = (uint64_t{1} << kCounterBits) - 1;

    CChangeStamp() = default;
    explicit CChangeStamp(uint64_t value) : m_value(value) {}

    // Back to 0 (no time).
    void Reset() { m_value = 0; }
    // Takes other's value; 1 when the value changed, else 0.
    int Assign(const CChangeStamp& other);
    uint64_t GetValue() const { return m_value; }
    // The value shifted right by 24 as an unsigned number (2^40 - 1 for -1).
    uint64_t GetSeconds() const { return m_value >> kCounterBits; }

    // Advances this stamp to the current time and answers the new stamp. Within
    // the stamp's own second the counter grows by one, so stamps of one second
    // are strictly increasing; a new second starts at counter 0. A clock set
    // back yields smaller stamps. Once the counter is full the stamp repeats
    // until the next second, so it never claims a second that has not begun.
    CChangeStamp Next();
    // Next with the current time given, in seconds since 1970.
    CChangeStamp NextAt(uint64_t nowSeconds);

    friend bool operator==(const CChangeStamp&, const CChangeStamp&) = default;

private:
    uint64_t m_value = 0;
};

}  // namespace ZkTorvane
