// One row of a query while SQLite steps through it, and the visitor rows are
// streamed to: nothing is collected, so reading a result costs memory for one
// row, not for all of them. Each value is read with one column call; a value
// is valid only during the visitor's call. Serial DB worker, inside the
// statement set's execution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/sql/SqlResultSet.h"
#include "storage/sql/SqlValue.h"

struct sqlite3_stmt;

namespace ZkTorvane {

class CSqlRowReader {
public:
    CSqlRowReader(sqlite3_stmt* statement, int columns)
        : m_statement(statement), m_columns(columns) {}

    int GetColumnCount() const { return m_columns; }
    // Empty (NULL), Int64, Double, Text or Blob; Empty for a column outside the row.
    SqlValueType GetType(int column) const;
    // The getters answer as CSqlRow's do: true with SQLite's value, false with
    // *pValue untouched for NULL, a type the getter does not read, or a column
    // outside the row. A REAL reads as an integer the way SQLite clamps it.
    bool GetInt64(int column, int64_t* pValue) const;
    // The text without the stored trailing NUL; false also when SQLite cannot
    // give it (memory ran out converting).
    bool GetText(int column, std::u16string_view* pText) const;
    // The bytes (null for an empty blob).
    bool GetBlob(int column, const uint8_t** pBytes, size_t* pCount) const;
    // Appends every value of the row to the result set, each read with one call;
    // false when a text cannot be converted.
    bool AppendTo(CSqlResultSet* pRows) const;

private:
    sqlite3_stmt* m_statement;
    int m_columns;
};

class ISqlRowVisitor {
public:
    // Called once per row, in SQLite's order; false stops the read, and the
    // execution fails. Serial DB worker.
    virtual bool OnRow(const CSqlRowReader& row) = 0;

protected:
    ~ISqlRowVisitor() = default;
};

}  // namespace ZkTorvane
