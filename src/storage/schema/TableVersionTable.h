// The "Module" table: one row {Name, Version, CompatibleVersion} per schema
// entry, recording the version each table of the file was written with. Owned by
// the schema manager for the length of one schema check. Serial DB worker.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "storage/schema/Schema.h"
#include "storage/sql/PreparedStatement.h"

struct sqlite3;

namespace ZkTorvane {

class CSchemaSql;

class CTableVersionTable {
public:
    CTableVersionTable(const TableSchemaEntry* schemaList, sqlite3* db, std::u16string name);
    CTableVersionTable(const CTableVersionTable&) = delete;
    CTableVersionTable& operator=(const CTableVersionTable&) = delete;

    // Reads the stored rows of the schema's tables. A table with too few columns
    // or other declared types is brought to its three columns with its rows kept.
    // False, with GetError, when the table exists but cannot be read: it is never
    // dropped for that.
    bool Load();
    // After Load: whether the file has the table at all.
    bool Exists() const { return m_created; }

    // The stored version (or compatible version); -1 without a stored row or for
    // a removed one. *pCode receives the schema's, -1 for a name outside it.
    int32_t GetVersion(std::u16string_view name, int32_t* pCode) const;
    int32_t GetCompatibleVersion(std::u16string_view name, int32_t* pCode) const;
    // Records the schema's version of the table (creating "Module" when needed);
    // after success the record holds what was written.
    bool Write(std::u16string_view name);

    const std::u16string& GetError() const { return m_error; }

private:
    struct Record {
        int32_t version;
        int32_t compatibleVersion;
        bool removed;
    };

    const TableSchemaEntry* FindEntry(std::u16string_view name) const;
    // GetVersion and GetCompatibleVersion, for the field pair they read.
    int32_t Lookup(std::u16string_view name, int32_t* pCode, int32_t TableSchemaEntry::*schemaField,
                   int32_t Record::*storedField) const;
    bool EnsureTable();
    bool Run(CPreparedStatement* statement, const std::u16string& sql, std::u16string_view name,
             const TableSchemaEntry* entry, bool bindVersion, bool bindCompatible);
    bool Fail(std::u16string_view what);
    // Takes the schema helper's error; answers false.
    bool FailFrom(const CSchemaSql& sql);

    const TableSchemaEntry* m_schemaList;
    sqlite3* m_db;
    std::u16string m_name;
    std::map<std::u16string, Record, std::less<>> m_records;
    CPreparedStatement m_insert;
    CPreparedStatement m_delete;
    CPreparedStatement m_updateBoth;
    CPreparedStatement m_updateVersion;
    CPreparedStatement m_updateCompatible;
    bool m_created = false;
    std::u16string m_error;
};

}  // namespace ZkTorvane
