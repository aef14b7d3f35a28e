// Sort properties from the file (the SortProperty column of CategoryView) and
// from scripts (key lists): any value normalises to distinct keys followed by
// end markers, packs back to a value that restores the same property, and every
// table lookup of its keys stays inside the property table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "category/filter/TaskPropertyColumns.h"
#include "category/filter/TaskSortProperty.h"

using namespace ZkTorvane;

namespace {

void CheckNormalised(const CTaskSortProperty& property) {
    uint32_t keys[kSortKeyCount];
    uint32_t count = kSortKeyCount;
    property.GetKeys(keys, &count);
    if (count > kSortKeyCount) std::abort();
    bool seen[128] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = keys[i] & 0x7F;
        if (id == kSortKeyEnd || seen[id] || property.GetKeyId(i) != id) std::abort();
        seen[id] = true;
    }
    const uint64_t packed = property.Pack();
    for (uint32_t i = count; i < kSortKeyCount; ++i) {
        if (property.GetKeyId(i) != kSortKeyEnd || property.IsDescending(i)) std::abort();
        if (((packed >> (8 * i)) & 0xFF) != 0xFF) std::abort();
    }
    if (property.IsEmpty() != (count == 0)) std::abort();

    CTaskSortProperty restored;
    restored.SetPacked(packed);
    CTaskSortProperty rebuilt;
    rebuilt.FromKeys({keys, count});
    if (!restored.Equals(property) || !rebuilt.Equals(property)) std::abort();

    CSqlFragment columns;
    property.ColumnList(&columns);
    if (!columns.IsValid() || columns.GetText().empty() != property.NeedsNoColumn()) std::abort();
    (void)property.DependsOnChange(~0u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Eight bytes as the stored column, the rest as a key list of 32-bit keys.
    if (size < 8) return 0;
    uint64_t stored = 0;
    std::memcpy(&stored, data, sizeof(stored));
    CTaskSortProperty fromFile;
    fromFile.SetPacked(stored);
    CheckNormalised(fromFile);

    std::vector<uint32_t> keys((size - 8) / 4);
    if (!keys.empty()) std::memcpy(keys.data(), data + 8, keys.size() * 4);
    CTaskSortProperty fromKeys;
    fromKeys.FromKeys(keys);
    CheckNormalised(fromKeys);
    (void)GroupIdsDependOnChange(keys, ~0u);
    CSqlFragment columns;
    BuildColumnList(keys, &columns);
    if (columns.GetText().empty() != PropertyIdsNeedNoColumn(keys)) std::abort();
    return 0;
}
