// CDataByteCounter: one of the engine's byte counters (upload or download) as
// the kernel totals it across engine runs. The first reading becomes the
// baseline; later readings only raise the count; a restarted engine, which
// counts from zero again, continues the total. Interface thread, through its
// owner.
#pragma once

#include <cstdint>

namespace ZkTorvane {

class CDataByteCounter final {
public:
    // A reading of the engine's counter.
    void Update(uint64_t bytes) {
        if (m_baseline == kNoBaseline) m_baseline = bytes;
        // A reading not above baseline + count changes nothing, so the count
        // never falls; compared as a difference so that no sum wraps.
        if (bytes >= m_baseline && bytes - m_baseline > m_current) m_current = bytes - m_baseline;
    }
    // The engine restarted: what it counted joins the total, and its new counter
    // starts from zero.
    void Fold() {
        m_total += m_current;
        m_current = 0;
        m_baseline = 0;
    }
    uint64_t Total() const { return m_total + m_current; }

private:
    static constexpr uint64_t kNoBaseline = ~uint64_t(0);
    uint64_t m_baseline = kNoBaseline;
    uint64_t m_total = 0;
    uint64_t m_current = 0;
};

}  // namespace ZkTorvane
