// The byte ranges of a file that hold data: [begin, end) pairs kept sorted and
// apart, touching or overlapping ranges merged. A plain value; its owner locks.
#pragma once

#include <cstdint>
#include <vector>

namespace te {

struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;  // one past the last byte
    bool operator==(const ByteRange&) const = default;
};

class RangeSet final {
public:
    // Adds [begin, end); an empty range adds nothing.
    void Add(uint64_t begin, uint64_t end);
    // The ranges of [0, size) the set lacks, in order.
    std::vector<ByteRange> Missing(uint64_t size) const;
    // The bytes the set holds.
    uint64_t Bytes() const;
    const std::vector<ByteRange>& Ranges() const { return m_ranges; }
    bool operator==(const RangeSet&) const = default;

private:
    std::vector<ByteRange> m_ranges;
};

}  // namespace te
