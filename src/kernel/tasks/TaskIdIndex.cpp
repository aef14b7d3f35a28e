#include "kernel/tasks/TaskIdIndex.h"

#include <utility>

namespace ZkTorvane {
namespace {

constexpr size_t kFirstSize = 64;

}  // namespace

size_t CTaskIdIndex::Home(int64_t id) const {
    // Fibonacci hashing: the counter bits of the ids spread over the table.
    return static_cast<size_t>((static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> m_shift);
}

size_t CTaskIdIndex::Probe(int64_t id) const {
    const size_t mask = m_slots.size() - 1;
    size_t i = Home(id);
    while (m_slots[i].basic && m_slots[i].id != id) i = (i + 1) & mask;
    return i;
}

void CTaskIdIndex::Set(int64_t id, CTaskBasic* basic) {
    if ((m_count + 1) * 2 > m_slots.size()) Grow();
    Slot& slot = m_slots[Probe(id)];
    if (!slot.basic) ++m_count;
    slot = {id, basic};
}

CTaskBasic* CTaskIdIndex::Find(int64_t id) const {
    if (m_count == 0) return nullptr;
    return m_slots[Probe(id)].basic;
}

void CTaskIdIndex::Remove(int64_t id) {
    if (m_count == 0) return;
    const size_t mask = m_slots.size() - 1;
    size_t hole = Probe(id);
    if (!m_slots[hole].basic) return;
    --m_count;
    // Each entry after the hole up to the next free slot moves into it when
    // its home does not lie between the hole and where it stands, so that
    // every probe still reaches its entry before a free slot.
    for (size_t j = (hole + 1) & mask; m_slots[j].basic; j = (j + 1) & mask) {
        const size_t home = Home(m_slots[j].id);
        const bool staysReachable = hole < j ? hole < home && home <= j : hole < home || home <= j;
        if (staysReachable) continue;
        m_slots[hole] = m_slots[j];
        hole = j;
    }
    m_slots[hole] = Slot{};
}

void CTaskIdIndex::Clear() {
    m_slots.clear();
    m_count = 0;
    m_shift = 64;
}

void CTaskIdIndex::Grow() {
    std::vector<Slot> old = std::move(m_slots);
    const size_t size = old.empty() ? kFirstSize : old.size() * 2;
    m_slots.assign(size, Slot{});
    m_shift = 64;
    for (size_t s = size; s > 1; s >>= 1) --m_shift;
    for (const Slot& slot : old) {
        if (slot.basic) m_slots[Probe(slot.id)] = slot;
    }
}

}  // namespace ZkTorvane
