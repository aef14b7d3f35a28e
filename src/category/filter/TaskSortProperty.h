// CTaskSortProperty: the sort order of a category view, up to eight keys, each a
// task property id (TaskPropertyColumns.h) with a direction, first key most
// significant; stored packed in the SortProperty column of CategoryView. A value
// type, copied freely; interface thread.
//
// A key is one byte: the low 7 bits the property id, bit 7 descending; 127 in
// the low 7 bits ends the keys. Every way in keeps the bytes normalised: the
// keys come first, no property id twice (its first key wins), every byte after
// them the end marker 0x7F, so that equal orders are equal bytes.
#pragma once

#include <cstdint>
#include <span>

#include "storage/sql/SqlFragment.h"

namespace ZkTorvane {

constexpr uint32_t kSortKeyCount = 8;
constexpr uint8_t kSortKeyEnd = 0x7F;
constexpr uint8_t kSortKeyDescending = 0x80;

// The default sort of each view type: its keys, the rest 0xFF as packed.
struct SortPropertyPreset {
    uint32_t viewType;
    uint8_t keys[kSortKeyCount];
};

inline constexpr SortPropertyPreset SortPropertyPresetTable[] = {
    {0, {0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // CreationTime ascending
    {1, {0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {2, {0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {3, {0x93, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // CompletionTime descending
    {4, {0x94, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // RemovingToRecycleTime descending
};

class CTaskSortProperty {
public:
    // The empty property: no key, the view's manual order applies.
    CTaskSortProperty();

    // The low byte of each key in order, up to eight kept keys: a key whose
    // property id came before is skipped, an end marker ends the input.
    void FromKeys(std::span<const uint32_t> keys);
    // The default of viewType (0 to 4); the empty property for another type.
    void InitFromPreset(uint32_t viewType);
    // Byte i is key i for each key, every other byte 0xFF (the empty property
    // packs to -1 as a signed value).
    uint64_t Pack() const;
    // The eight bytes of packed, byte 0 first, normalised: whatever follows the
    // first end marker is dropped, and so is a repeated property id.
    void SetPacked(uint64_t packed);
    void Clear();

    bool IsEmpty() const;
    bool Equals(const CTaskSortProperty& other) const;
    // Copies the keys (0 to 255 each) into pKeys, at most *pCount of them, and
    // sets *pCount to the number copied; with null pKeys only sets *pCount to
    // the number of keys.
    void GetKeys(uint32_t* pKeys, uint32_t* pCount) const;
    // The property id of key i; 127 past the keys.
    uint32_t GetKeyId(uint32_t i) const;
    // Bit 7 of key i; false past the keys.
    bool IsDescending(uint32_t i) const;

    // True when the change mask of some key's property meets changeMask.
    bool DependsOnChange(uint32_t changeMask) const;
    // True when no key's property has a TaskBase column.
    bool NeedsNoColumn() const;
    // Appends BuildColumnList of the keys' property ids.
    void ColumnList(CSqlFragment* pOut) const;

private:
    uint32_t KeyCount() const;
    // Keeps the first key of each property id before the first end marker and
    // fills the bytes after them with the end marker.
    void Normalise();
    // The keys' property ids.
    uint32_t KeyIds(uint32_t (&ids)[kSortKeyCount]) const;

    uint8_t m_keys[kSortKeyCount];
};

}  // namespace ZkTorvane
