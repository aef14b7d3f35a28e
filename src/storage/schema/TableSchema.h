// The check of one schema entry against the file: create a missing table, add
// missing columns, migrate a table whose declared types differ (rows kept), and
// record its version in "Module". Made by the entry's factory for one schema
// check and owned by the schema manager. Serial DB worker.
//
// A file written by a program whose data this one cannot read (this version
// below the stored compatible version) is not touched: the table lives beside
// it under its numbered name ("TaskBase5"), created only when it is missing.
#pragma once

#include <memory>
#include <string>

#include "storage/schema/Schema.h"

namespace ZkTorvane {

class CSchemaManager;

class CTableSchema {
public:
    CTableSchema(CSchemaManager* manager, const TableSchemaEntry* entry)
        : m_manager(manager), m_entry(entry) {}
    CTableSchema(const CTableSchema&) = delete;
    CTableSchema& operator=(const CTableSchema&) = delete;
    virtual ~CTableSchema() = default;

    // Brings the table in line with the schema and records its version; false,
    // with the manager's failure text set, when any step fails.
    bool Check();

    const TableSchemaEntry* GetEntry() const { return m_entry; }

protected:
    // *pExisted false when the table had to be made; *pWrite when its version
    // is to be recorded.
    virtual bool EnsureExists(bool* pExisted, bool* pWrite) = 0;
    // The schema is newer than the stored version: add what is missing;
    // *pRebuild asks Upgrade to migrate.
    virtual bool OnCodeNewer(bool* pExisted, bool* pWrite, bool* pRebuild) = 0;
    virtual bool Upgrade(bool rebuild, bool* pWrite) = 0;

    CSchemaManager* m_manager;
    const TableSchemaEntry* m_entry;
    bool m_numbered = false;
};

// The eight real tables.
std::unique_ptr<CTableSchema> CreateGenericTableSchema(CSchemaManager* manager,
                                                       const TableSchemaEntry* entry);
// The two version markers: no SQL table, only their "Module" row.
std::unique_ptr<CTableSchema> CreateVersionMarkerSchema(CSchemaManager* manager,
                                                        const TableSchemaEntry* entry);

}  // namespace ZkTorvane
