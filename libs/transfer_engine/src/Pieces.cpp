/*
 * Tracks which bytes of a file are written, which are reserved by a connection and which are free
 * to hand out. Take reserves a range, Advance moves its write position and End turns the written
 * part into done bytes, leaving the rest free again. Slots are named by index, and an inactive
 * slot's index is reused.
 */
#include "Pieces.h"

#include <algorithm>

namespace te {

void Pieces::Reset(uint64_t size, RangeSet done) {
    m_size = size;
    m_known = size > 0;
    m_done = std::move(done);
    m_slots.clear();
}

void Pieces::SetSize(uint64_t size) {
    for (Slot& s : m_slots) {
        // The end never drops below next, so the unsigned end - next used elsewhere cannot wrap.
        if (s.end == kOpenEnd || s.end == m_size || s.end > size) s.end = std::max(size, s.next);
    }
    m_size = size;
    m_known = true;
}

void Pieces::Restart(size_t slot, uint64_t size) {
    m_done = RangeSet{};
    m_size = size;
    m_known = size > 0;
    // The other slots are dropped without End, so the bytes they wrote do not count as done.
    for (Slot& s : m_slots) s.active = false;
    m_slots[slot] = {0, 0, size ? size : kOpenEnd, true};
}

std::optional<size_t> Pieces::Take(bool* split) {
    if (split) *split = false;
    RangeSet covered = m_done;
    for (const Slot& s : m_slots) {
        // The whole reservation counts here, including bytes not yet written, so two connections
        // do not fetch the same gap.
        if (s.active) covered.Add(s.begin, s.end);
    }
    Slot slot;
    const std::vector<ByteRange> gaps = covered.Missing(m_known ? m_size : kOpenEnd);
    if (!gaps.empty()) {
        slot = {gaps.front().begin, gaps.front().begin, gaps.front().end, true};
    } else if (split) {
        Slot* victim = nullptr;
        for (Slot& s : m_slots) {
            if (s.active && s.end != kOpenEnd &&
                (!victim || s.end - s.next > victim->end - victim->next))
                victim = &s;
        }
        if (!victim || victim->end - victim->next < 2 * kBlockBytes) return std::nullopt;
        // The far half, starting on the block boundary below the middle when
        // the victim keeps at least a block before it.
        uint64_t middle = victim->next + (victim->end - victim->next) / 2;
        const uint64_t aligned = middle / kBlockBytes * kBlockBytes;
        // A slot with 0 to 5 MiB left has its middle at 2.5 MiB and splits at 2 MiB. With 0.5 to
        // 2.5 MiB left, the boundary at 1 MiB would leave the victim half a block, so the split
        // stays at 1.5 MiB.
        if (aligned >= victim->next + kBlockBytes) middle = aligned;
        slot = {middle, middle, victim->end, true};
        victim->end = middle;
        *split = true;
    } else {
        return std::nullopt;
    }
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i].active) {
            m_slots[i] = slot;
            return i;
        }
    }
    m_slots.push_back(slot);
    return m_slots.size() - 1;
}

bool Pieces::Advance(size_t slot, uint64_t bytes) {
    Slot& s = m_slots[slot];
    // Comparing with the remainder avoids the overflow that next + bytes could have.
    if (bytes > s.end - s.next) return false;
    s.next += bytes;
    return true;
}

void Pieces::End(size_t slot) {
    Slot& s = m_slots[slot];
    m_done.Add(s.begin, s.next);
    s.active = false;
}

RangeSet Pieces::Written() const {
    RangeSet written = m_done;
    for (const Slot& s : m_slots) {
        if (s.active) written.Add(s.begin, s.next);
    }
    return written;
}

uint32_t Pieces::Active() const {
    return uint32_t(
        std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.active; }));
}

bool Pieces::Complete() const { return m_known && m_done.Missing(m_size).empty() && !Active(); }

}  // namespace te
