// Splits the bytes a download lacks among its connections. Each connection
// fetches one slot, [next, end), in order; a connection without one takes a
// missing range no slot covers, else the far half of the slot with the most
// left (never less than a block each). A plain value under its transfer's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "RangeSet.h"

namespace te {

class Pieces final {
public:
    static constexpr uint64_t kBlockBytes = 1 << 20;
    // The end of a slot while the file's size is not known.
    static constexpr uint64_t kOpenEnd = UINT64_MAX;

    struct Slot {
        uint64_t begin = 0;  // where this slot's connection started
        uint64_t next = 0;   // the next byte it writes
        uint64_t end = 0;
        bool active = false;
    };

    // Starts over: size 0 when not known yet, done the bytes the data file holds.
    void Reset(uint64_t size, RangeSet done);
    // The size became known (or the server told another for the whole file):
    // slots that ran to the old end run to this one.
    void SetSize(uint64_t size);
    uint64_t Size() const { return m_size; }
    // False while the size is not known (an empty file's is known, and 0).
    bool Known() const { return m_known; }
    // A slot for a connection, or nullopt when nothing is left worth taking.
    // *split is set when it is half of another slot's rest; a null split
    // takes only missing ranges.
    std::optional<size_t> Take(bool* split);
    // The download starts over on this slot alone: nothing is done, the slot
    // runs from byte 0 to size (0 not known).
    void Restart(size_t slot, uint64_t size);
    const Slot& Get(size_t slot) const { return m_slots[slot]; }
    // The slot's connection wrote bytes at its next; false (nothing moved) when
    // they would pass its end.
    bool Advance(size_t slot, uint64_t bytes);
    // The slot's connection is done with it: what it wrote counts as done, the
    // rest goes back to be taken again.
    void End(size_t slot);
    // The data file holds these: the done bytes and every slot's written ones.
    RangeSet Written() const;
    uint32_t Active() const;
    // True when the size is known and every byte is written.
    bool Complete() const;

private:
    uint64_t m_size = 0;
    bool m_known = false;
    RangeSet m_done;
    std::vector<Slot> m_slots;
};

}  // namespace te
