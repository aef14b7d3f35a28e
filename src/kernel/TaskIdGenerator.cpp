/*
 * Builds each id from a counter in the high part and a running random word in the low bits; Raise
 * moves the counter past a given id.
 */
#include "kernel/TaskIdGenerator.h"

#include <utility>

#include "platform/base/Random.h"

namespace ZkTorvane {

CTaskIdGenerator::CTaskIdGenerator(Seed seed) : m_seed(std::move(seed)) {
    if (!m_seed) m_seed = [](uint32_t* pWord) { return os::RandomBytes(pWord, sizeof *pWord); };
}

int64_t CTaskIdGenerator::NewTaskId() {
    if (!m_seeded) {
        uint32_t word = 0;
        // A failed seed is tried again at the next call.
        if (m_seed(&word)) {
            m_random = word;
            m_seeded = true;
        }
    }
    if (m_counter > kCounterLimit) m_counter = 1;
    const uint64_t id = m_counter * (kCounterLimit + 1) + (m_random & kRandomBits);
    ++m_random;
    ++m_counter;
    return static_cast<int64_t>(id);
}

void CTaskIdGenerator::Raise(uint64_t id) {
    if (id == kNoCounter) {
        if (m_counter == kNoCounter) m_counter = 1;
        return;
    }
    // A value up to the limit is the counter itself, so 5 makes the next one at least 6; a larger
    // value is a whole id.
    const uint64_t counter = id <= kCounterLimit ? id : (id >> 26) & kCounterLimit;
    if (m_counter == kNoCounter || m_counter <= counter) m_counter = counter + 1;
}

}  // namespace ZkTorvane
