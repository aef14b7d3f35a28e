/*
 * Builds and runs the SQL of the schema check as text, and compares a file's declared columns with
 * the schema's. ReadColumns supplies the declared columns that ColumnsMatch, FindDamage,
 * AddMissingColumns and Migrate work on; they are a snapshot, so the caller must read them again
 * after a statement that changed the table. Failures leave their reason in m_error, which the
 * caller fetches with GetError. Target names go into the SQL unquoted and must come from the
 * schema list, while column names read from the file pass through AppendQuoted.
 */
#include "storage/schema/SchemaSql.h"

#include "platform/text/Text.h"
#include "storage/sql/PreparedStatement.h"
#include "storage/sql/SqliteDatabase.h"

namespace ZkTorvane {

namespace {

// Column names compare as SQLite compares them: ASCII letters without case.
const std::u16string* FindDeclared(const DeclaredColumns& declared, std::u16string_view name) {
    // The result points into the caller's vector and holds only while that vector is unchanged.
    for (const auto& [columnName, type] : declared) {
        if (os::EqualsIgnoreCaseAscii(columnName, name)) return &type;
    }
    return nullptr;
}

bool InSchema(const TableColumn* columns, std::u16string_view name) {
    for (const TableColumn* c = columns; c && c->name; ++c) {
        if (os::EqualsIgnoreCaseAscii(name, c->name)) return true;
    }
    return false;
}

// A name read from the file, as a quoted identifier: whatever it holds stays a name.
void AppendQuoted(std::u16string_view name, std::u16string* pSql) {
    pSql->push_back(u'"');
    for (char16_t c : name) {
        // SQL escapes a quote inside a quoted identifier by doubling it: a"b becomes "a""b".
        if (c == u'"') pSql->push_back(u'"');
        pSql->push_back(c);
    }
    pSql->push_back(u'"');
}

// A declared type read from the file, reduced to the words that decide its
// affinity ("VARCHAR(10)" keeps "VARCHAR"); anything else is dropped, so the
// file's text cannot reach the statement's syntax.
std::u16string SafeDeclaredType(std::u16string_view type) {
    // Without a parenthesis find gives npos and the whole type stays. "DECIMAL(10,2)" becomes
    // "DECIMAL".
    type = type.substr(0, type.find(u'('));
    for (char16_t c : type) {
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                        (c >= u'0' && c <= u'9') || c == u' ' || c == u'_';
        // One odd character drops the whole type, and CreateTable then declares the column by name
        // alone.
        if (!ok) return std::u16string();
    }
    return std::u16string(type);
}

}  // namespace

// Takes SQLite's message from the connection, so it must be called before another statement runs
// there and replaces it.
bool CSchemaSql::Fail(std::u16string_view what) {
    m_error.assign(what);
    m_error.append(u": ");
    m_error.append(SqliteErrorText(m_db));
    return false;
}

bool CSchemaSql::Exec(const std::u16string& sql, std::u16string_view what) {
    CSqliteDatabase db(m_db);
    if (db.Exec(sql)) return true;
    return Fail(what);
}

bool CSchemaSql::QuickCheck() {
    CQueryCursor cursor;
    // A few problems name the damage; the full list can run to thousands of lines.
    if (!cursor.Open(m_db, u"PRAGMA quick_check(3)")) return Fail(u"cannot check the file");
    std::u16string problems;
    while (!cursor.IsDone()) {
        std::u16string_view line;
        if (cursor.GetText(0, &line)) {
            // A sound file gives the single row "ok"; other rows each describe a problem.
            if (line == u"ok") return true;
            if (!problems.empty()) problems.append(u"; ");
            problems.append(line);
        }
        if (!cursor.Next()) return Fail(u"cannot check the file");
    }
    // Here SQLite reported damage as ordinary rows and no call failed, so the text is set directly
    // and not through Fail.
    m_error = problems.empty() ? std::u16string(u"the integrity check found problems") : problems;
    return false;
}

// The comparison ignores ASCII case as SQLite does for table names, so a file's "taskbase" counts
// as TaskBase. Callers must test for -1 separately: read as absent, it would lead to creating a
// table that may exist.
int CSchemaSql::TableExists(std::u16string_view name) {
    CQueryCursor cursor;
    // Catalogue names are stored as written, so the name is bound without a NUL.
    if (!cursor.Prepare(m_db,
                        u"SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND "
                        u"name=?1 COLLATE NOCASE") ||
        !cursor.BindExactText(1, name) || !cursor.Step() || cursor.IsDone()) {
        Fail(u"cannot read the table list");
        return -1;
    }
    int64_t count = 0;
    cursor.GetInt64(0, &count);
    return count > 0 ? 1 : 0;
}

// Names and types come from the prepared SELECT and not from a row, so an empty table reports its
// columns as well. The output is cleared first and stays empty on failure.
bool CSchemaSql::ReadColumns(std::u16string_view table, DeclaredColumns* pColumns) {
    pColumns->clear();
    CQueryCursor cursor;
    std::u16string sql = u"SELECT * FROM ";
    sql.append(table);
    if (!cursor.Open(m_db, sql)) {
        std::u16string what = u"cannot read table ";
        what.append(table);
        return Fail(what);
    }
    for (int i = 0; i < cursor.GetColumnCount(); ++i) {
        const char16_t* name = cursor.GetColumnName(i);
        const char16_t* type = cursor.GetColumnDeclType(i);
        // A column declared without a type has a null type here, which becomes an empty string.
        pColumns->emplace_back(name ? name : u"", type ? type : u"");
    }
    return true;
}

// There is no IF NOT EXISTS, so an existing target is an error and is not taken for the new table.
bool CSchemaSql::CreateTable(std::u16string_view target, const TableColumn* columns,
                             const DeclaredColumns* extra) {
    std::u16string sql = u"CREATE TABLE ";
    sql.append(target);
    sql.push_back(u'(');
    bool first = true;
    for (const TableColumn* c = columns; c && c->name; ++c) {
        if (!first) sql.push_back(u',');
        first = false;
        sql.append(c->name).append(u" ").append(c->type);
        if (c->primaryKey == 1) sql.append(u" PRIMARY KEY");
    }
    if (extra) {
        for (const auto& [name, type] : *extra) {
            // declared columns passed as extra include the schema's own; repeating one would make
            // SQLite reject the statement as a duplicate column.
            if (InSchema(columns, name)) continue;
            // The comma needs no test because the schema's columns, at least one, already stand
            // before it.
            sql.push_back(u',');
            AppendQuoted(name, &sql);
            const std::u16string safeType = SafeDeclaredType(type);
            if (!safeType.empty()) sql.append(u" ").append(safeType);
        }
    }
    sql.push_back(u')');
    std::u16string what = u"cannot create table ";
    what.append(target);
    return Exec(sql, what);
}

// Makes one index over all marked columns in schema order. For TaskBase that is TaskBaseIndex on
// TaskBase(TaskId, Type, Status, CategoryId).
bool CSchemaSql::CreateIndex(std::u16string_view target, const TableColumn* columns) {
    std::u16string list;
    for (const TableColumn* c = columns; c && c->name; ++c) {
        if (c->indexed != 1) continue;
        if (!list.empty()) list.append(u", ");
        list.append(c->name);
    }
    if (list.empty()) return true;
    std::u16string sql = u"CREATE INDEX IF NOT EXISTS ";
    sql.append(target).append(u"Index ON ").append(target).append(u"(").append(list).append(u")");
    std::u16string what = u"cannot index table ";
    what.append(target);
    return Exec(sql, what);
}

// IF NOT EXISTS looks at the index name only, so running this on each check costs nothing once the
// index is there.
bool CSchemaSql::CreateLookupIndex(std::u16string_view target, std::u16string_view column) {
    std::u16string sql = u"CREATE INDEX IF NOT EXISTS ";
    sql.append(target).append(column).append(u"Index ON ").append(target);
    sql.append(u"(").append(column).append(u")");
    std::u16string what = u"cannot index table ";
    what.append(target);
    return Exec(sql, what);
}

// Order plays no part, and names ignore case while types do not: a file's INTEGER fails against
// INT although both have the same affinity.
bool CSchemaSql::ColumnsMatch(const TableColumn* columns, const DeclaredColumns& declared) {
    for (const TableColumn* c = columns; c && c->name; ++c) {
        const std::u16string* type = FindDeclared(declared, c->name);
        if (!type || *type != c->type) return false;  // types compare as text
    }
    return true;
}

std::u16string CSchemaSql::FindDamage(const TableColumn* columns, const DeclaredColumns& declared) {
    for (const auto& [name, type] : declared) {
        for (std::u16string_view text : {std::u16string_view(name), std::u16string_view(type)}) {
            for (char16_t c : text) {
                const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                                   (c >= u'0' && c <= u'9') || c == u' ' || c == u'_' ||
                                   c == u',' || c == u'(' || c == u')';
                if (!plain) return u"column " + name + u" has a damaged name or type";
            }
        }
    }
    // Walks both lists side by side until the shorter one ends.
    size_t position = 0;
    for (const TableColumn* c = columns; c && c->name && position < declared.size();
         ++c, ++position) {
        const auto& [name, type] = declared[position];
        // Three things clear a position: the schema's column is elsewhere in the file, the file's
        // name is one the schema knows, or the types differ. In a CategoryView without Visible,
        // OperationFlag stands fourth; the schema knows that name, so the table counts as older
        // and not as damaged.
        if (FindDeclared(declared, c->name) || InSchema(columns, name) || type != c->type) continue;
        return u"column " + name + u" stands where column " + c->name + u" belongs";
    }
    return std::u16string();
}

bool CSchemaSql::AddMissingColumns(std::u16string_view target, const TableColumn* columns,
                                   const DeclaredColumns& declared) {
    // SQLite appends the new column and existing rows read NULL in it. A failure stops the loop
    // but keeps the columns already added.
    for (const TableColumn* c = columns; c && c->name; ++c) {
        if (FindDeclared(declared, c->name)) continue;
        std::u16string sql = u"ALTER TABLE ";
        sql.append(target).append(u" ADD ").append(c->name).append(u" ").append(c->type);
        std::u16string what = u"cannot add column ";
        what.append(c->name).append(u" to ").append(target);
        if (!Exec(sql, what)) return false;
    }
    return true;
}

bool CSchemaSql::Migrate(std::u16string_view target, const TableColumn* columns,
                         const DeclaredColumns& declared) {
    std::u16string temporary(target);
    temporary.append(u"_Migrating");
    const int leftover = TableExists(temporary);
    if (leftover != 0) {
        // On -1 TableExists has already set the error, so only a real leftover needs a text.
        if (leftover > 0) m_error = temporary + u" already exists";
        return false;
    }
    // Passing the declared columns as extra gives the new table each column that the copy below
    // names.
    if (!CreateTable(temporary, columns, &declared)) return false;
    // Every column the file has that the new table also has: the schema's common
    // columns and the file's own extra ones.
    std::u16string list;
    for (const auto& [name, type] : declared) {
        if (!list.empty()) list.push_back(u',');
        AppendQuoted(name, &list);
    }
    std::u16string what = u"cannot migrate table ";
    what.append(target);
    // The same list names both sides, so values pair up by name whatever the column order; schema
    // columns the file lacks are left NULL.
    std::u16string copy = u"INSERT INTO ";
    copy.append(temporary).append(u"(").append(list).append(u") SELECT ").append(list);
    copy.append(u" FROM ").append(target);
    if (!Exec(copy, what)) return false;
    // Dropped only after the copy succeeded. This also removes the old table's indexes, which
    // frees the name <target>Index.
    std::u16string drop = u"DROP TABLE ";
    drop.append(target);
    if (!Exec(drop, what)) return false;
    std::u16string rename = u"ALTER TABLE ";
    rename.append(temporary).append(u" RENAME TO ").append(target);
    if (!Exec(rename, what)) return false;
    // Must come after the drop and the rename: while the old index existed, IF NOT EXISTS would
    // skip creation without an error and the new table would end up with none.
    return CreateIndex(target, columns);
}

}  // namespace ZkTorvane
