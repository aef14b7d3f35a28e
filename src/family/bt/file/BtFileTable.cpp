/*
 * Keeps the selection bit and primitive index of each file by position and translates between the
 * two numberings. SetSelected is the call that grows the table, so an entry has to exist before
 * SetPrimitiveIndex can fill it. The lookup by primitive index relies on ascending entries, and
 * the bulk mapping feeds each hit back to it as the next hint.
 */
#include "family/bt/file/BtFileTable.h"

#include <algorithm>

namespace ZkTorvane {

int CBtFileTable::SetSelected(uint32_t position, bool on, bool grow) {
    if (position >= Size()) {
        if (!grow) return 0;
        m_entries.resize(static_cast<size_t>(position) + 1);
    }
    uint32_t& flags = m_entries[position].flags;
    const uint32_t next = on ? (flags | kSelected) : (flags & ~kSelected);
    if (next == flags) return 0;
    flags = next;
    return 1;
}

int CBtFileTable::SetPrimitiveIndex(uint32_t position, uint32_t index) {
    if (position >= Size() || m_entries[position].primitiveIndex == index) return 0;
    m_entries[position].primitiveIndex = index;
    return 1;
}

uint32_t CBtFileTable::GetPrimitiveIndex(uint32_t position) const {
    return position < Size() ? m_entries[position].primitiveIndex : kNoIndex;
}

uint32_t CBtFileTable::FindByPrimitiveIndex(uint32_t key, uint32_t lowHint,
                                            uint32_t highHint) const {
    if (m_entries.empty()) return kNoIndex;
    // The refresh's hint (the previous hit + 1) is the answer for records in table order.
    if (lowHint < Size() && m_entries[lowHint].primitiveIndex == key) return lowHint;
    const uint32_t last = Size() - 1;
    // Positions ascend at most as fast as unique primitive indices.
    uint64_t low = std::min(lowHint, last);
    uint64_t high = std::min({highHint, last, key});
    // Hints may be wrong: a bound that would shut the key out is moved back to the widest one
    // possible.
    if (m_entries[low].primitiveIndex > key) low = 0;
    if (m_entries[high].primitiveIndex < key) high = std::min(last, key);
    while (low <= high) {
        const uint64_t lowKey = m_entries[low].primitiveIndex;
        const uint64_t highKey = m_entries[high].primitiveIndex;
        uint64_t probe = low;
        // The guard avoids a division by zero and unsigned differences below zero; without
        // interpolation the probe is simply low. With entries {0, 5, 9, 40, 41}, key 40 and bounds
        // 0 and 4, the probe is 40 * 4 / 41 = 3, a hit at once. Both factors fit in 32 bits, so
        // the 64-bit product cannot overflow.
        if (highKey > lowKey && key >= lowKey && key <= highKey)
            probe = low + (key - lowKey) * (high - low) / (highKey - lowKey);
        const uint32_t found = m_entries[probe].primitiveIndex;
        if (found == key) return static_cast<uint32_t>(probe);
        if (found < key) {
            low = probe + 1;
        } else {
            // high is unsigned: 0 - 1 would wrap to a huge value and the loop would read past the
            // table.
            if (probe == 0) break;
            high = probe - 1;
        }
    }
    return kNoIndex;
}

void CBtFileTable::MapPositionsToPrimitiveIndices(std::span<const uint32_t> positions,
                                                  std::vector<uint32_t>* pIndices) const {
    for (uint32_t position : positions)
        if (position < Size()) pIndices->push_back(m_entries[position].primitiveIndex);
}

void CBtFileTable::MapPrimitiveIndicesToPositions(std::span<const uint32_t> indices,
                                                  std::vector<uint32_t>* pPositions) const {
    uint32_t hint = 0;
    for (uint32_t index : indices) {
        const uint32_t position = FindByPrimitiveIndex(index, hint, hint);
        // A miss leaves the hint where it was, so the next index is still tried right after the
        // last hit.
        if (position == kNoIndex) continue;
        pPositions->push_back(position);
        hint = position + 1;
    }
}

std::vector<uint32_t> CBtFileTable::SelectedPositions() const {
    std::vector<uint32_t> positions;
    for (uint32_t i = 0; i < Size(); ++i)
        if (m_entries[i].flags & kSelected) positions.push_back(i);
    return positions;
}

}  // namespace ZkTorvane
