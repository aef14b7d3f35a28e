/*
 * Finds the statement kept for a verb and name, preparing it on a miss, then steps and resets it
 * so the next call can reuse it.
 */
#include "storage/sql/SavepointStatements.h"

#include <sqlite3.h>

namespace ZkTorvane {

int CSavepointStatements::Run(sqlite3* handle, std::string_view verb, std::string_view name) {
    sqlite3_stmt* statement = nullptr;
    for (const Kept& kept : m_statements) {
        if (kept.verb == verb && kept.name == name) {
            statement = kept.statement;
            break;
        }
    }
    if (!statement) {
        std::string sql(verb);
        sql.push_back(' ');
        sql.append(name);
        const int prepared = sqlite3_prepare_v3(handle, sql.c_str(), static_cast<int>(sql.size()),
                                                SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        // Nothing is kept on failure, so a later call prepares afresh.
        if (prepared != SQLITE_OK) return prepared;
        if (!statement) return SQLITE_MISUSE;
        m_statements.push_back({std::string(verb), std::string(name), statement});
    }
    const int stepped = sqlite3_step(statement);
    // After a failed step the reset only repeats its error, so the step's code is the one
    // returned.
    sqlite3_reset(statement);
    return stepped == SQLITE_DONE ? SQLITE_OK : stepped;
}

void CSavepointStatements::Clear() {
    for (const Kept& kept : m_statements) sqlite3_finalize(kept.statement);
    m_statements.clear();
}

}  // namespace ZkTorvane
