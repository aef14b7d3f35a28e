/*
 * Answers questions about lists of property ids from TaskPropertyColumnTable. All three list
 * functions look ids up through FindTaskPropertyColumn and pass over an id it does not know.
 */
#include "category/filter/TaskPropertyColumns.h"

namespace ZkTorvane {

// The lookup uses the id as an index, so a row out of place must stop the build.
static_assert([] {
    for (uint32_t id = 0; id <= kLastTaskPropertyId; ++id)
        if (TaskPropertyColumnTable[id].propertyId != id) return false;
    return true;
}());

namespace {

bool HasColumn(const TaskPropertyColumn* entry) {
    return entry && entry->column.GetText()[0] != u'\0';
}

}  // namespace

const TaskPropertyColumn* FindTaskPropertyColumn(uint32_t id) {
    // 0x92 selects property 18, as 0x12 does.
    const uint32_t property = id & 0x7F;
    return property <= kLastTaskPropertyId ? &TaskPropertyColumnTable[property] : nullptr;
}

void BuildColumnList(std::span<const uint32_t> ids, CSqlFragment* pOut) {
    bool first = true;
    for (uint32_t id : ids) {
        const TaskPropertyColumn* entry = FindTaskPropertyColumn(id);
        if (!HasColumn(entry)) continue;
        // Repeats are kept: ids 18 and 21 together add four result columns, two of them twice.
        if (!first) pOut->Append(u",");
        pOut->Append(entry->column);
        first = false;
    }
}

bool PropertyIdsNeedNoColumn(std::span<const uint32_t> ids) {
    for (uint32_t id : ids)
        if (HasColumn(FindTaskPropertyColumn(id))) return false;
    return true;
}

bool GroupIdsDependOnChange(std::span<const uint32_t> ids, uint32_t changeMask) {
    for (uint32_t id : ids) {
        const TaskPropertyColumn* entry = FindTaskPropertyColumn(id);
        if (entry && (entry->changeMask & changeMask) != 0) return true;
    }
    return false;
}

}  // namespace ZkTorvane
