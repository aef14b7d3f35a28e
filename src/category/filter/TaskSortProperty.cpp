/*
 * Keeps a view's sort order as a short array of byte keys, each a property id in the low 7 bits
 * plus a direction bit. Every way of filling the array ends with distinct ids at the front and
 * kSortKeyEnd in all the rest, and the readers rely on that. Column and change questions are
 * passed to the TaskPropertyColumns functions with the direction bits removed.
 */
#include "category/filter/TaskSortProperty.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "category/filter/TaskPropertyColumns.h"

namespace ZkTorvane {

namespace {

constexpr uint8_t kIdBits = 0x7F;

bool IsEnd(uint8_t key) { return (key & kIdBits) == kSortKeyEnd; }

}  // namespace

CTaskSortProperty::CTaskSortProperty() {
    std::fill(std::begin(m_keys), std::end(m_keys), kSortKeyEnd);
}

// Only the low byte of a key counts, and the first use of an id wins with its direction: 0x01,
// 0x81, 0x05 is stored as 0x01, 0x05.
void CTaskSortProperty::FromKeys(std::span<const uint32_t> keys) {
    bool seen[kSortKeyEnd] = {};
    uint32_t stored = 0;
    for (uint32_t key : keys) {
        if (stored == kSortKeyCount) break;
        const auto byte = static_cast<uint8_t>(key);
        if (IsEnd(byte)) break;
        if (std::exchange(seen[byte & kIdBits], true)) continue;
        m_keys[stored++] = byte;
    }
    std::fill(m_keys + stored, std::end(m_keys), kSortKeyEnd);
}

// A view type without a preset ends up with no keys.
void CTaskSortProperty::InitFromPreset(uint32_t viewType) {
    Clear();
    for (const SortPropertyPreset& preset : SortPropertyPresetTable) {
        if (preset.viewType != viewType) continue;
        std::copy(std::begin(preset.keys), std::end(preset.keys), m_keys);
        Normalise();
    }
}

// The first key goes in the lowest byte and unused bytes stay 0xFF, so keys 0x92 and 0x01 give
// 0xFFFFFFFFFFFF0192.
uint64_t CTaskSortProperty::Pack() const {
    uint64_t packed = ~uint64_t(0);
    for (uint32_t i = 0; i < KeyCount(); ++i) {
        packed &= ~(uint64_t(0xFF) << (8 * i));
        packed |= uint64_t(m_keys[i]) << (8 * i);
    }
    return packed;
}

void CTaskSortProperty::SetPacked(uint64_t packed) {
    for (uint32_t i = 0; i < kSortKeyCount; ++i)
        m_keys[i] = static_cast<uint8_t>(packed >> (8 * i));
    Normalise();
}

void CTaskSortProperty::Clear() { SetPacked(~uint64_t(0)); }

bool CTaskSortProperty::IsEmpty() const { return IsEnd(m_keys[0]); }

// Comparing whole arrays works because the unused tail always holds the same value.
bool CTaskSortProperty::Equals(const CTaskSortProperty& other) const {
    return std::equal(std::begin(m_keys), std::end(m_keys), std::begin(other.m_keys));
}

// With null pKeys only the count is reported. Otherwise *pCount is the room in pKeys on entry and
// the number copied on return, and keys that do not fit are left out.
void CTaskSortProperty::GetKeys(uint32_t* pKeys, uint32_t* pCount) const {
    const uint32_t count = KeyCount();
    if (!pKeys) {
        *pCount = count;
        return;
    }
    const uint32_t copied = std::min(count, *pCount);
    std::copy(m_keys, m_keys + copied, pKeys);
    *pCount = copied;
}

uint32_t CTaskSortProperty::GetKeyId(uint32_t i) const {
    return i < kSortKeyCount ? m_keys[i] & kIdBits : kSortKeyEnd;
}

bool CTaskSortProperty::IsDescending(uint32_t i) const {
    return i < kSortKeyCount && (m_keys[i] & kSortKeyDescending) != 0;
}

bool CTaskSortProperty::DependsOnChange(uint32_t changeMask) const {
    uint32_t ids[kSortKeyCount];
    // KeyIds fills ids while giving the span its length, so no unset element is read.
    return GroupIdsDependOnChange(std::span(ids, KeyIds(ids)), changeMask);
}

bool CTaskSortProperty::NeedsNoColumn() const {
    uint32_t ids[kSortKeyCount];
    return PropertyIdsNeedNoColumn(std::span(ids, KeyIds(ids)));
}

void CTaskSortProperty::ColumnList(CSqlFragment* pOut) const {
    uint32_t ids[kSortKeyCount];
    BuildColumnList(std::span(ids, KeyIds(ids)), pOut);
}

uint32_t CTaskSortProperty::KeyCount() const {
    uint32_t count = 0;
    while (count < kSortKeyCount && !IsEnd(m_keys[count])) ++count;
    return count;
}

// Works in place: kept never passes i, so no key is overwritten before it is read.
void CTaskSortProperty::Normalise() {
    bool seen[kSortKeyEnd] = {};
    uint32_t kept = 0;
    for (uint32_t i = 0; i < kSortKeyCount && !IsEnd(m_keys[i]); ++i) {
        if (std::exchange(seen[m_keys[i] & kIdBits], true)) continue;
        m_keys[kept++] = m_keys[i];
    }
    std::fill(m_keys + kept, std::end(m_keys), kSortKeyEnd);
}

uint32_t CTaskSortProperty::KeyIds(uint32_t (&ids)[kSortKeyCount]) const {
    const uint32_t count = KeyCount();
    for (uint32_t i = 0; i < count; ++i) ids[i] = m_keys[i] & kIdBits;
    return count;
}

}  // namespace ZkTorvane
