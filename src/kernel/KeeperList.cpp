/*
 * Links live entries both ways inside one vector and chains the free slots through the same next
 * field, so PushFront reuses a slot before the vector grows, and Remove gives one back at once or
 * queues it while a walk runs.
 */
#include "kernel/KeeperList.h"

namespace ZkTorvane {

uint32_t CKeeperList::PushFront(CTaskBasic* basic) {
    uint32_t position = m_free;
    if (position != 0) {
        m_free = m_slots[position - 1].next;
    } else {
        m_slots.emplace_back();
        position = static_cast<uint32_t>(m_slots.size());
    }
    m_slots[position - 1] = Slot{basic, 0, m_head};
    if (m_head != 0) m_slots[m_head - 1].previous = position;
    m_head = position;
    // An empty list has no tail yet, so its first entry becomes both ends.
    if (m_tail == 0) m_tail = position;
    ++m_count;
    return position;
}

void CKeeperList::Remove(uint32_t position) {
    Slot& slot = m_slots[position - 1];
    if (slot.previous != 0) {
        m_slots[slot.previous - 1].next = slot.next;
    } else {
        m_head = slot.next;
    }
    if (slot.next != 0) {
        m_slots[slot.next - 1].previous = slot.previous;
    } else {
        m_tail = slot.previous;
    }
    --m_count;
    if (m_walks == 0) {
        Free(position);
        return;
    }
    // A walk may stand on this slot: it keeps its next link and waits.
    slot.basic = nullptr;
    m_removedDuringWalks.push_back(position);
}

void CKeeperList::Free(uint32_t position) {
    m_slots[position - 1] = Slot{nullptr, 0, m_free};
    m_free = position;
}

void CKeeperList::FreeRemovedDuringWalks() {
    for (uint32_t position : m_removedDuringWalks) Free(position);
    m_removedDuringWalks.clear();
}

void CKeeperList::Clear() {
    // A running walk still reads m_slots, so the entries go one by one and their slots stay as
    // null steps to the end.
    if (m_walks != 0) {
        while (m_head != 0) Remove(m_head);
        return;
    }
    m_slots.clear();
    m_head = m_tail = m_free = m_count = 0;
}

}  // namespace ZkTorvane
