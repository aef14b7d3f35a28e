#include "storage/sql/SavepointStatements.h"

#include <sqlite3.h>

namespace ZkTorvane {

int CSavepointStatements::Run(sqlite3* handle, const std::string& sql) {
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        sqlite3_stmt* statement = nullptr;
        const int prepared = sqlite3_prepare_v3(handle, sql.c_str(), static_cast<int>(sql.size()),
                                                SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (prepared != SQLITE_OK) return prepared;
        if (!statement) return SQLITE_MISUSE;
        it = m_statements.emplace(sql, statement).first;
    }
    const int stepped = sqlite3_step(it->second);
    sqlite3_reset(it->second);
    return stepped == SQLITE_DONE ? SQLITE_OK : stepped;
}

void CSavepointStatements::Clear() {
    for (const auto& [sql, statement] : m_statements) sqlite3_finalize(statement);
    m_statements.clear();
}

}  // namespace ZkTorvane
