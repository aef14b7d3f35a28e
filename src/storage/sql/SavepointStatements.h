// The savepoint statements of one connection ("SAVEPOINT Transaction0",
// "RELEASE ...", "ROLLBACK TO ..."), each prepared the first time it runs and
// kept, so that a command's savepoint costs a step rather than a parse. Owned by
// the statement set, which clears it before its connection closes. Serial DB
// worker, like the connection.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ZkTorvane {

class CSavepointStatements {
public:
    CSavepointStatements() = default;
    CSavepointStatements(const CSavepointStatements&) = delete;
    CSavepointStatements& operator=(const CSavepointStatements&) = delete;
    ~CSavepointStatements() { Clear(); }

    // Runs "<verb> <name>" on handle, which must be the connection of every
    // earlier Run since the last Clear. SQLITE_OK when it finished, else
    // SQLite's code; the statement is reset either way.
    int Run(sqlite3* handle, std::string_view verb, std::string_view name);
    // Finalises every kept statement.
    void Clear();

private:
    struct Kept {
        std::string verb;
        std::string name;
        sqlite3_stmt* statement;
    };
    // A handful: a verb or three for each savepoint name in use.
    std::vector<Kept> m_statements;
};

}  // namespace ZkTorvane
