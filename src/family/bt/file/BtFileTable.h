// CBtFileTable: the per-file table of a BitTorrent task, one 8-byte entry per
// torrent file by position: the selection bit and the file's primitive index
// (its index in the torrent, 0xFFFFFFFF when not set). Entries are made in
// torrent order, so the table ascends by primitive index and the lookup by
// primitive index is an interpolation search. A plain value of its task;
// interface thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ZkTorvane {

class CBtFileTable {
public:
    static constexpr uint32_t kNoIndex = 0xFFFFFFFF;

    uint32_t Size() const { return static_cast<uint32_t>(m_entries.size()); }
    void Reserve(uint32_t count) { m_entries.reserve(count); }

    // 0 out of range.
    bool IsSelected(uint32_t position) const {
        return position < Size() && (m_entries[position].flags & kSelected) != 0;
    }
    // Out of range: grow 0 changes nothing (0); grow 1 first grows the table to
    // position + 1. 1 when the bit changed.
    int SetSelected(uint32_t position, bool on, bool grow);
    // 1 when stored; 0 out of range or unchanged.
    int SetPrimitiveIndex(uint32_t position, uint32_t index);
    // kNoIndex out of range.
    uint32_t GetPrimitiveIndex(uint32_t position) const;
    // The position whose primitive index is key, or kNoIndex. The hints only
    // speed the search up. Each probe narrows the range, so a table that is not
    // ascending (a damaged load) ends the search too, possibly without a hit.
    uint32_t FindByPrimitiveIndex(uint32_t key, uint32_t lowHint, uint32_t highHint) const;
    // Appends the primitive index of each position in range.
    void MapPositionsToPrimitiveIndices(std::span<const uint32_t> positions,
                                        std::vector<uint32_t>* pIndices) const;
    // Appends the position of each primitive index found (the previous hit + 1
    // as both hints).
    void MapPrimitiveIndicesToPositions(std::span<const uint32_t> indices,
                                        std::vector<uint32_t>* pPositions) const;
    // The selected positions, ascending.
    std::vector<uint32_t> SelectedPositions() const;

private:
    struct Entry {
        uint32_t flags = 0;
        uint32_t primitiveIndex = kNoIndex;
    };
    static constexpr uint32_t kSelected = 0x1;

    std::vector<Entry> m_entries;
};

}  // namespace ZkTorvane
