// The rows a query statement returned, kept in two flat arenas (cells and
// payload) so that reading a result costs no heap allocation per value: the
// arenas grow geometrically and are reused when the statement runs again.
// Filled on the serial worker, read on the interface thread after the command
// has been handed back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/sql/SqlValue.h"

namespace ZkTorvane {

class CSqlResultSet;

// One cell of a result row.
struct SqlCell {
    SqlValueType type;
    uint32_t length;  // characters of text, bytes of a blob
    union {
        int64_t integer;
        double real;
        size_t offset;  // into the text or blob arena
    };
};

// A view of one result row; valid while its result set is neither cleared nor
// refilled. A default or out-of-range row is false and answers nothing.
class CSqlRow {
public:
    CSqlRow() = default;
    explicit operator bool() const { return m_set != nullptr; }

    int GetColumnCount() const;
    // Result values come as Empty (NULL), Int64, Double, Text or Blob; Empty also
    // for a column outside the row.
    SqlValueType GetType(int column) const;
    bool IsNull(int column) const { return GetType(column) == SqlValueType::Empty; }
    // True with the value for an integer (or a float, truncated and clamped to the
    // 64-bit range as SQLite does); false and *pValue untouched for NULL, text,
    // blob or a column outside the row.
    bool GetInt64(int column, int64_t* pValue) const;
    bool GetInt32(int column, int32_t* pValue) const;
    bool GetDouble(int column, double* pValue) const;
    // True with the text for a text column (the stored trailing NUL is not part of it).
    bool GetText(int column, std::u16string_view* pText) const;
    // The terminated text of a text column, null otherwise.
    const char16_t* GetString(int column) const;
    // True with the bytes for a blob column (pointer may be null for an empty blob).
    bool GetBlob(int column, const uint8_t** pBytes, size_t* pCount) const;
    // An owning copy of the column (empty outside the row).
    CSqlValue GetValue(int column) const;

private:
    friend class CSqlResultSet;
    CSqlRow(const CSqlResultSet* set, size_t firstCell) : m_set(set), m_firstCell(firstCell) {}
    const SqlCell* Cell(int column) const;
    // GetInt64 of a cell that is not an integer.
    static bool GetInt64OfOther(const SqlCell& cell, int64_t* pValue);

    const CSqlResultSet* m_set = nullptr;
    size_t m_firstCell = 0;
};

class CSqlResultSet {
public:
    CSqlResultSet() = default;
    CSqlResultSet(const CSqlResultSet&) = delete;
    CSqlResultSet& operator=(const CSqlResultSet&) = delete;

    // Forgets every row, keeping the arenas' capacity. Serial DB worker.
    void Clear() {
        m_cells.clear();
        m_text.clear();
        m_bytes.clear();
        m_columns = 0;
    }
    // Sets the width of every row that follows; only while empty. Serial DB worker.
    void SetColumnCount(int columns) { m_columns = columns; }
    // Appends the cells of one row, in column order; a row is complete after
    // exactly GetColumnCount() cells. Serial DB worker.
    void AddNull();
    void AddInt64(int64_t value);
    void AddDouble(double value);
    void AddText(const char16_t* text, size_t length);
    void AddBlob(const void* bytes, size_t count);

    int GetColumnCount() const { return m_columns; }
    size_t GetRowCount() const {
        return m_columns > 0 ? m_cells.size() / static_cast<size_t>(m_columns) : 0;
    }
    // Row i, or a false row outside [0, count).
    CSqlRow GetRow(size_t i) const;

private:
    friend class CSqlRow;
    std::vector<SqlCell> m_cells;
    std::vector<char16_t> m_text;  // each text followed by a terminator
    std::vector<uint8_t> m_bytes;
    int m_columns = 0;
};

// The accessors every row reader calls per column, inline: a load reads
// millions of cells.
inline int CSqlRow::GetColumnCount() const { return m_set ? m_set->m_columns : 0; }

inline const SqlCell* CSqlRow::Cell(int column) const {
    if (!m_set || column < 0 || column >= m_set->m_columns) return nullptr;
    return &m_set->m_cells[m_firstCell + static_cast<size_t>(column)];
}

inline SqlValueType CSqlRow::GetType(int column) const {
    const SqlCell* cell = Cell(column);
    return cell ? cell->type : SqlValueType::Empty;
}

inline bool CSqlRow::GetInt64(int column, int64_t* pValue) const {
    const SqlCell* cell = Cell(column);
    if (!cell) return false;
    if (cell->type != SqlValueType::Int64) return GetInt64OfOther(*cell, pValue);
    *pValue = cell->integer;
    return true;
}

}  // namespace ZkTorvane
