// The SQL the schema check runs against one connection: table lookups, column
// reads, creation, added columns and the copying migration that replaces a
// table whose declared types no longer fit without losing a row. Every name it
// writes into SQL comes from the schema list or the "Module" name, never from
// the file. Serial DB worker, inside the schema check's own savepoint.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/schema/Schema.h"

struct sqlite3;

namespace ZkTorvane {

// A table's columns as the file declares them, in the file's order: {name, declared type}.
using DeclaredColumns = std::vector<std::pair<std::u16string, std::u16string>>;

class CSchemaSql {
public:
    explicit CSchemaSql(sqlite3* db) : m_db(db) {}

    // PRAGMA quick_check: false, with GetError naming the first problems, for a
    // damaged file or one that cannot be read at all. It reads every page, so it
    // runs once, before anything is written.
    bool QuickCheck();
    // 1 present, 0 absent, -1 when the catalogue cannot be read.
    int TableExists(std::u16string_view name);
    // The table's columns; false when the table cannot be read (its first row is
    // read too, so a damaged table shows here).
    bool ReadColumns(std::u16string_view table, DeclaredColumns* pColumns);
    // "CREATE TABLE target(NAME TYPE[ PRIMARY KEY],...)" with the schema's columns
    // and then `extra` (columns only the file knows, kept by a migration).
    bool CreateTable(std::u16string_view target, const TableColumn* columns,
                     const DeclaredColumns* extra = nullptr);
    // "CREATE INDEX IF NOT EXISTS <target>Index ON target(<indexed columns>)";
    // true when the table has none.
    bool CreateIndex(std::u16string_view target, const TableColumn* columns);
    // "CREATE INDEX IF NOT EXISTS <target><column>Index ON target(column)".
    bool CreateLookupIndex(std::u16string_view target, std::u16string_view column);
    // Every schema column present with exactly its declared type; extra columns
    // in the file are ignored.
    static bool ColumnsMatch(const TableColumn* columns, const DeclaredColumns& declared);
    // Why the file's columns of a table look damaged rather than older or
    // extended; empty when they do not. Damage shows as a name or declared type
    // holding anything but the ASCII letters, digits, blanks, '_', ',' and
    // parentheses a CREATE TABLE of this system writes, or as a name the schema
    // does not know standing where the schema has a column of the same declared
    // type that the file lacks ("Url" read as "Trl"). Adding or migrating columns
    // around it would hide or shift every stored value.
    static std::u16string FindDamage(const TableColumn* columns, const DeclaredColumns& declared);
    // "ALTER TABLE target ADD NAME TYPE" for each schema column the file lacks.
    bool AddMissingColumns(std::u16string_view target, const TableColumn* columns,
                           const DeclaredColumns& declared);
    // Replaces target by a table of the schema's columns (and the file's extra
    // columns): new table, copy of every row's common columns, drop, rename,
    // index. Runs inside the caller's transaction, which undoes a failed step.
    bool Migrate(std::u16string_view target, const TableColumn* columns,
                 const DeclaredColumns& declared);

    // What the last failure was, with SQLite's message.
    const std::u16string& GetError() const { return m_error; }

private:
    bool Exec(const std::u16string& sql, std::u16string_view what);
    bool Fail(std::u16string_view what);

    sqlite3* m_db;
    std::u16string m_error;
};

}  // namespace ZkTorvane
