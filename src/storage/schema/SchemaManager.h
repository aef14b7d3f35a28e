// Runs the check of every schema entry, in schema order, for one verification
// of the statement set. Made and ended inside CTableVersionRegistry::Load.
// Serial DB worker.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/schema/Schema.h"
#include "storage/schema/TableSchema.h"
#include "storage/schema/TableVersionTable.h"

struct sqlite3;

namespace ZkTorvane {

class CSchemaManager {
public:
    CSchemaManager(const TableSchemaEntry* schemaList, sqlite3* db,
                   std::u16string versionTableName);
    CSchemaManager(const CSchemaManager&) = delete;
    CSchemaManager& operator=(const CSchemaManager&) = delete;

    // Reads "Module" and makes the table objects (an entry whose factory fails is
    // left out). False on a read error of "Module", and when "Module" is missing
    // from a file that already holds tables of the schema: their versions are then
    // unknown, and they may belong to a program whose data this one cannot read.
    bool Init();
    // Check of every table, stopping at the first failure.
    bool CheckAll();

    CTableVersionTable& GetVersionTable() { return m_versions; }
    sqlite3* GetDatabase() const { return m_db; }
    // The plain names of the tables placed under their numbered names.
    const std::vector<std::u16string>& GetNumberedNames() const { return m_numbered; }
    void AddNumberedName(const std::u16string& name);
    // Records the first failure; answers false so callers can return it.
    bool Fail(const std::u16string& text);
    const std::u16string& GetFailure() const { return m_failure; }

private:
    const TableSchemaEntry* m_schemaList;
    sqlite3* m_db;
    CTableVersionTable m_versions;
    std::vector<std::unique_ptr<CTableSchema>> m_tables;
    std::vector<std::u16string> m_numbered;
    std::u16string m_failure;
};

}  // namespace ZkTorvane
