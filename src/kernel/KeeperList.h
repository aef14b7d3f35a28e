// CKeeperList: an ordered list of task basics (not counted) whose entries are
// addressed by positions 1, 2, ... that stay valid while the entry stands, so
// that the objects holding their own position leave the list in constant time.
// Position 0 means none. Freed positions are reused, except during a walk:
// a slot removed then keeps its link to the next one until the outermost walk
// ends, so that a walk goes on from an entry that left the list while it was
// on it. Interface thread (the task keeper's).
#pragma once

#include <cstdint>
#include <vector>

namespace ZkTorvane {

class CTaskBasic;

class CKeeperList final {
public:
    CKeeperList() = default;
    CKeeperList(const CKeeperList&) = delete;
    CKeeperList& operator=(const CKeeperList&) = delete;

    // Puts basic in front and answers its position.
    uint32_t PushFront(CTaskBasic* basic);
    // Takes the entry at position off; REQUIRES: a position PushFront answered
    // and not removed since.
    void Remove(uint32_t position);
    // The back entry's position, and the positions in front of and behind
    // the entry at position; 0 when there is none. REQUIRES: position stands.
    uint32_t Back() const { return m_tail; }
    uint32_t Previous(uint32_t position) const { return m_slots[position - 1].previous; }
    uint32_t Next(uint32_t position) const { return m_slots[position - 1].next; }
    CTaskBasic* At(uint32_t position) const { return m_slots[position - 1].basic; }
    bool IsEmpty() const { return m_count == 0; }
    uint32_t GetCount() const { return m_count; }
    // Calls visit(CTaskBasic*) front first; visit must not change the list.
    template <class Visit>
    void ForEach(Visit&& visit) const {
        for (uint32_t p = m_head; p != 0; p = m_slots[p - 1].next) visit(m_slots[p - 1].basic);
    }
    // Calls visit(CTaskBasic*) front first on the list as it changes: visit may
    // remove entries (its own among them), which are then not visited, push
    // new ones, which this walk does not reach either, and clear the list.
    // Walks may nest.
    template <class Visit>
    void Walk(Visit&& visit) {
        WalkScope scope(this);
        for (uint32_t p = m_head; p != 0; p = m_slots[p - 1].next) {
            if (CTaskBasic* basic = m_slots[p - 1].basic) visit(basic);
        }
    }
    void Clear();

private:
    struct Slot {
        CTaskBasic* basic = nullptr;  // null once removed
        uint32_t previous = 0;
        uint32_t next = 0;  // also the free list's link
    };
    // Counts a walk in; the last one out frees the slots removed meanwhile.
    class WalkScope {
    public:
        explicit WalkScope(CKeeperList* list) : m_list(list) { ++list->m_walks; }
        ~WalkScope() {
            if (--m_list->m_walks == 0) m_list->FreeRemovedDuringWalks();
        }
        WalkScope(const WalkScope&) = delete;
        WalkScope& operator=(const WalkScope&) = delete;

    private:
        CKeeperList* m_list;
    };

    void Free(uint32_t position);
    void FreeRemovedDuringWalks();

    std::vector<Slot> m_slots;
    uint32_t m_head = 0;
    uint32_t m_tail = 0;
    uint32_t m_free = 0;
    uint32_t m_count = 0;
    uint32_t m_walks = 0;
    // Removed while a walk ran: freed when the last walk ends.
    std::vector<uint32_t> m_removedDuringWalks;
};

}  // namespace ZkTorvane
