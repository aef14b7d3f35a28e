/*
 * Keeps each resource type's byte total across engine tasks and converts the totals to and from a
 * versioned blob. Update passes a record's entries to Apply, which replaces the type's current
 * count rather than adding to it. FoldCurrentIntoSaved therefore has to run before a new engine
 * task's counts arrive, or they overwrite the old ones. A save merges both parts into one total,
 * which a load restores as the saved part.
 */
#include "task/bytes/ResourceByteCounts.h"

#include "engine/DownloadInterfaceQueryClass.h"

namespace ZkTorvane {
namespace {

constexpr size_t kEntrySize = 12;

template <class T>
void Put(T value, std::vector<uint8_t>* out) {
    for (size_t i = 0; i < sizeof(T); ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

template <class T>
T Take(const uint8_t* p) {
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(p[i]) << (8 * i);
    return value;
}

}  // namespace

bool CResourceByteCounts::Apply(uint32_t resourceType, uint64_t bytes) {
    // A new type starts at kNoCount, so even a first count of 0 is a change.
    Count& count = m_counts[resourceType];
    if (count.current == bytes) return false;
    count.current = bytes;
    return true;
}

bool CResourceByteCounts::Update(CFamilyResultInfoProcesser& record) {
    uint32_t entries = 0;
    if (record.GetByteCountEntryCount(&entries) != kRecordFieldValid) return false;
    bool changed = false;
    for (uint32_t i = 0; i < entries; ++i) {
        const te_byte_count_entry* entry = nullptr;
        if (record.GetByteCountEntry(i, &entry) != kRecordFieldValid || !entry) continue;
        // Apply stands left of || so that it still runs once changed is true.
        changed = Apply(entry->resource_type, entry->bytes) || changed;
    }
    return changed;
}

uint64_t CResourceByteCounts::GetResourceTypeBytes(uint32_t resourceType) const {
    const auto it = m_counts.find(resourceType);
    if (it == m_counts.end()) return kNoCount;
    const Count& count = it->second;
    return count.current == kNoCount ? count.saved : count.saved + count.current;
}

void CResourceByteCounts::FoldCurrentIntoSaved() {
    for (auto& [type, count] : m_counts) {
        // Adding kNoCount would wrap and turn a saved 100 into 99.
        if (count.current == kNoCount) continue;
        count.saved += count.current;
        count.current = kNoCount;
    }
}

std::vector<uint8_t> CResourceByteCounts::SaveOptionalChannelDataSize() const {
    std::vector<uint8_t> blob;
    blob.reserve(4 + kEntrySize * m_counts.size());
    Put(kBlobVersion, &blob);
    for (const auto& [type, count] : m_counts) {
        Put(type, &blob);
        Put(GetResourceTypeBytes(type), &blob);
    }
    return blob;
}

void CResourceByteCounts::LoadOptionalChannelDataSize(std::span<const uint8_t> blob) {
    m_counts.clear();
    if (blob.size() <= 3 || Take<uint32_t>(blob.data()) != kBlobVersion) return;
    // The division drops a partial entry: 21 bytes give 17 / 12 = 1.
    const size_t entries = (blob.size() - 4) / kEntrySize;
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* entry = blob.data() + 4 + kEntrySize * i;
        m_counts[Take<uint32_t>(entry)] = Count{Take<uint64_t>(entry + 4), kNoCount};
    }
}

}  // namespace ZkTorvane
