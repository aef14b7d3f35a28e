// The task database's own description of its tables: ten entries, each with a
// version, a compatible version and its columns. Constant data; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "storage/sql/SqlFragment.h"

namespace ZkTorvane {

class CSchemaManager;
class CTableSchema;
struct TableSchemaEntry;

struct TableColumn {
    const char16_t* name;  // a null name ends a column list
    const char16_t* type;
    uint32_t primaryKey;  // 1 = yes
    uint32_t indexed;     // 1 = yes
};

// Makes the check object of one entry; null when it cannot be made.
using TableSchemaFactory = std::unique_ptr<CTableSchema> (*)(CSchemaManager* manager,
                                                             const TableSchemaEntry* entry);

struct TableSchemaInfo {
    TableSchemaFactory factory;
    const TableColumn* columns;  // null for a version marker
};

// Entry flags.
enum TableSchemaFlags : uint32_t {
    kTableNotLoaded = 1,  // not read from "Module"
    kTableVersionNotWritten = 2,
    kTableRemoved = 4,  // its "Module" row is deleted
};

struct TableSchemaEntry {
    const char16_t* name;  // a null name ends the list
    int32_t version;
    int32_t compatibleVersion;
    uint32_t flags;
    const TableSchemaInfo* info;
};

// The ten tables of "TaskDb.dat", ended by {null, -1, -1, 0, null}.
extern const TableSchemaEntry TableSchemaList[];

// An index the kernel's lookups need beside the given schema (an index is no
// change of the file's format): the check creates it wherever it is missing,
// on a new file and an older one alike, named <table><column>Index.
struct LookupIndex {
    const char16_t* table;  // a null table ends the list
    const char16_t* column;
};
// The BitTorrent file rows by their task, ended by {null, null}.
extern const LookupIndex LookupIndexList[];

// The name of the table that records every table's version.
inline constexpr char16_t kVersionTableName[] = u"Module";

// True when name is a column of some table of the schema (the only column
// names that may be spliced into SQL).
bool IsSchemaColumnName(std::u16string_view name);
// A fragment of the one column name, invalid unless it is a column of the
// schema.
CSqlFragment SchemaColumn(std::u16string_view name);

}  // namespace ZkTorvane
