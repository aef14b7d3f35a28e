// CTaskIdGenerator: hands out 64-bit task ids C * 2^26 + R, C a counter from 1
// to 0x3FFFFFF (then 1 again) and R the low 26 bits of a random word seeded
// once from the system's random bytes and stepped with each id. The counter
// is "none" (all bits set) until raised or used. Owned by the task manager;
// interface thread.
#pragma once

#include <cstdint>
#include <functional>

namespace ZkTorvane {

class CTaskIdGenerator final {
public:
    static constexpr uint64_t kNoCounter = ~uint64_t{0};
    static constexpr uint64_t kCounterLimit = 0x3FFFFFF;
    static constexpr uint64_t kRandomBits = 0x3FFFFFF;

    // Fills *pWord; false when the source failed (the next id tries again).
    using Seed = std::function<bool(uint32_t* pWord)>;

    // seed null: the system's random bytes.
    explicit CTaskIdGenerator(Seed seed = nullptr);

    // The next id. Interface thread.
    int64_t NewTaskId();
    // Keeps the counter above an id that exists: -1 turns "none" into 1; an
    // id below 2^26 is a counter value; any other id raises by its counter
    // part. Never lowers. Interface thread.
    void Raise(uint64_t id);
    uint64_t GetCounter() const { return m_counter; }

private:
    Seed m_seed;
    uint32_t m_random = 0;
    bool m_seeded = false;
    uint64_t m_counter = kNoCounter;
};

}  // namespace ZkTorvane
