/*
 * Drives one schema check: Init loads the version table, refuses a file whose tables have no
 * versions, and makes the check objects; CheckAll then runs them in schema order. The objects
 * reach back into this class for the connection, the versions and the failure text. Init must
 * succeed before CheckAll, and runs once, since a second call would append the objects again.
 */
#include "storage/schema/SchemaManager.h"

#include <algorithm>

#include "storage/schema/SchemaSql.h"

namespace ZkTorvane {

CSchemaManager::CSchemaManager(const TableSchemaEntry* schemaList, sqlite3* db,
                               std::u16string versionTableName)
    : m_schemaList(schemaList), m_db(db), m_versions(schemaList, db, std::move(versionTableName)) {}

bool CSchemaManager::Init() {
    if (!m_versions.Load()) return Fail(m_versions.GetError());
    if (!m_versions.Exists()) {
        CSchemaSql sql(m_db);
        // Version markers have no columns and no table to find, so they are passed over.
        for (const TableSchemaEntry* e = m_schemaList; e && e->name; ++e) {
            if (!e->info || !e->info->columns) continue;
            const int exists = sql.TableExists(e->name);
            if (exists < 0) return Fail(sql.GetError());
            if (exists > 0) {
                return Fail(std::u16string(u"table ") + e->name +
                            u" exists but the version table Module is missing");
            }
        }
    }
    for (const TableSchemaEntry* e = m_schemaList; e && e->name; ++e) {
        if (!e->info || !e->info->factory) continue;
        if (auto table = e->info->factory(this, e)) m_tables.push_back(std::move(table));
    }
    return true;
}

bool CSchemaManager::CheckAll() {
    for (const auto& table : m_tables) {
        if (!table->Check()) {
            // A check that recorded its own reason keeps it; this text only fills the gap.
            if (m_failure.empty()) Fail(std::u16string(u"check of ") + table->GetEntry()->name);
            return false;
        }
    }
    return true;
}

void CSchemaManager::AddNumberedName(const std::u16string& name) {
    if (std::find(m_numbered.begin(), m_numbered.end(), name) == m_numbered.end()) {
        m_numbered.push_back(name);
    }
}

bool CSchemaManager::Fail(const std::u16string& text) {
    // The first text wins, because later failures tend to follow from it.
    if (m_failure.empty()) m_failure = text;
    return false;
}

}  // namespace ZkTorvane
