#include "RangeSet.h"

#include <algorithm>

namespace te {

void RangeSet::Add(uint64_t begin, uint64_t end) {
    if (begin >= end) return;
    // The first range that ends at or after begin: it and those after it that
    // start at or before end merge with the new one.
    auto first = std::lower_bound(m_ranges.begin(), m_ranges.end(), begin,
                                  [](const ByteRange& r, uint64_t at) { return r.end < at; });
    auto last = first;
    while (last != m_ranges.end() && last->begin <= end) {
        begin = std::min(begin, last->begin);
        end = std::max(end, last->end);
        ++last;
    }
    first = m_ranges.erase(first, last);
    m_ranges.insert(first, ByteRange{begin, end});
}

std::vector<ByteRange> RangeSet::Missing(uint64_t size) const {
    std::vector<ByteRange> missing;
    uint64_t at = 0;
    for (const ByteRange& r : m_ranges) {
        if (r.begin >= size) break;
        if (r.begin > at) missing.push_back({at, r.begin});
        at = std::max(at, r.end);
    }
    if (at < size) missing.push_back({at, size});
    return missing;
}

uint64_t RangeSet::Bytes() const {
    uint64_t bytes = 0;
    for (const ByteRange& r : m_ranges) bytes += r.end - r.begin;
    return bytes;
}

}  // namespace te
