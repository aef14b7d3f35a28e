// The per-resource-type byte counts of one file operator: for each resource type
// the total saved over earlier engine tasks and the engine's count for the
// current one. The engine starts its counts again with every new engine task, so
// the current count is folded into the saved total when the engine task goes
// away. The totals are stored as the OptionalChannelDataSize blob. Interface
// thread.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace ZkTorvane {

class CFamilyResultInfoProcesser;

class CResourceByteCounts {
public:
    // The current count of a type the engine has not counted yet, and the total
    // of a type that is not in the table.
    static constexpr uint64_t kNoCount = ~uint64_t{0};
    static constexpr uint32_t kBlobVersion = 1;

    // Takes the engine's count of one type: a new type starts with saved 0. True
    // when the current count changed.
    bool Apply(uint32_t resourceType, uint64_t bytes);
    // Applies every byte-count entry of the record's family interface. True when
    // a current count changed.
    bool Update(CFamilyResultInfoProcesser& record);
    // Saved plus current (the current part only when counted); kNoCount for a
    // type not in the table.
    uint64_t GetResourceTypeBytes(uint32_t resourceType) const;
    // saved += current for every counted type, which then has no current count.
    void FoldCurrentIntoSaved();

    // Version 1, then per type in ascending order u32 type, u64 total; little-endian.
    std::vector<uint8_t> SaveOptionalChannelDataSize() const;
    // Replaces the table by the blob's totals (a later entry of a type wins). A
    // blob of 3 bytes or less or of another version leaves the table empty;
    // bytes after the last whole entry are ignored.
    void LoadOptionalChannelDataSize(std::span<const uint8_t> blob);

    bool IsEmpty() const { return m_counts.empty(); }

private:
    struct Count {
        uint64_t saved = 0;
        uint64_t current = kNoCount;
    };
    std::map<uint32_t, Count> m_counts;
};

}  // namespace ZkTorvane
