/*
 * Judges ownership by reading the catalogue only: a count of objects beyond SQLite's own, then a
 * lookup of the version table.
 */
#include "storage/schema/ForeignDatabase.h"

#include "storage/schema/Schema.h"
#include "storage/schema/SchemaSql.h"
#include "storage/sql/PreparedStatement.h"

namespace ZkTorvane {

bool IsForeignDatabase(sqlite3* db) {
    CQueryCursor objects;
    // SQLite's own tables (sqlite_sequence, sqlite_stat1) say nothing of the owner.
    if (!objects.Open(db,
                      u"SELECT COUNT(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' "
                      u"ESCAPE '\\'") ||
        objects.IsDone())
        return false;
    int64_t count = 0;
    // An empty catalogue is a new database, so the schema check may fill it.
    if (!objects.GetInt64(0, &count) || count == 0) return false;
    CSchemaSql sql(db);
    return sql.TableExists(kVersionTableName) == 0;
}

}  // namespace ZkTorvane
