// CTaskIdIndex: the task keeper's look-up of a basic (not counted) by its id,
// beside the keeper's id map, which keeps the ids' order. An open-addressing
// table (linear probing, removal by shifting the entries after it back): a
// look-up touches a cache line or two, where a search of the map walks some
// twenty nodes. Interface thread (the keeper's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZkTorvane {

class CTaskBasic;

class CTaskIdIndex final {
public:
    CTaskIdIndex() = default;
    CTaskIdIndex(const CTaskIdIndex&) = delete;
    CTaskIdIndex& operator=(const CTaskIdIndex&) = delete;

    // Puts basic under id, in place of any basic there. REQUIRES basic not null.
    void Set(int64_t id, CTaskBasic* basic);
    // The basic under id, null when none.
    CTaskBasic* Find(int64_t id) const;
    // Takes id's entry out, when it has one.
    void Remove(int64_t id);
    void Clear();
    size_t GetCount() const { return m_count; }

private:
    // A free slot has no basic.
    struct Slot {
        int64_t id = 0;
        CTaskBasic* basic = nullptr;
    };

    size_t Home(int64_t id) const;
    // The slot holding id, or the free slot where the probe from its home ends.
    size_t Probe(int64_t id) const;
    void Grow();

    // A power of two in size (or empty), at most half full.
    std::vector<Slot> m_slots;
    size_t m_count = 0;
    int m_shift = 64;
};

}  // namespace ZkTorvane
