/*
 * Keeps query rows as one run of fixed-size cells and reads them back by column. A number lives in
 * its cell, while text and blobs go to separate arenas that the cell refers to by offset, so an
 * arena may move as it grows without breaking earlier cells. Rows have no marker of their own:
 * GetRow multiplies its index by the column count, which therefore has to be set before rows are
 * read. Pointers and views given out by the getters end with the next append to their arena or
 * with Clear.
 */
#include "storage/sql/SqlResultSet.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace ZkTorvane {

namespace {

// A stored REAL as SQLite reads it as an integer: truncated toward zero, clamped
// to the 64-bit range, NaN as 0. A plain cast of a value out of range is
// undefined, and the file is outside data.
int64_t RealToInt64(double real) {
    constexpr double kMin = -9223372036854775808.0;  // -2^63, exact
    if (std::isnan(real)) return 0;
    if (real <= kMin) return std::numeric_limits<int64_t>::min();
    // The bound is 2^63, because the largest int64_t, 2^63 - 1, has no exact double. 1e19 gives
    // the maximum, and -2.9 passes both tests and becomes -2.
    if (real >= -kMin) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(real);
}

}  // namespace

bool CSqlRow::GetInt64OfOther(const SqlCell& cell, int64_t* pValue) {
    if (cell.type != SqlValueType::Double) return false;
    *pValue = RealToInt64(cell.real);
    return true;
}

bool CSqlRow::GetInt32(int column, int32_t* pValue) const {
    int64_t value = 0;
    // The 64-bit value is narrowed to its low 32 bits, not clamped: 4294967295 reads as -1.
    if (!GetInt64(column, &value)) return false;
    *pValue = static_cast<int32_t>(value);
    return true;
}

bool CSqlRow::GetDouble(int column, double* pValue) const {
    const SqlCell* cell = Cell(column);
    if (!cell) return false;
    if (cell->type == SqlValueType::Double) {
        *pValue = cell->real;
        return true;
    }
    // An integer beyond 2^53 may be rounded here, as a double holds 53 significant bits.
    if (cell->type == SqlValueType::Int64) {
        *pValue = static_cast<double>(cell->integer);
        return true;
    }
    return false;
}

bool CSqlRow::GetText(int column, std::u16string_view* pText) const {
    const SqlCell* cell = Cell(column);
    if (!cell || cell->type != SqlValueType::Text) return false;
    *pText = std::u16string_view(m_set->m_text.data() + cell->offset, cell->length);
    return true;
}

const char16_t* CSqlRow::GetString(int column) const {
    const SqlCell* cell = Cell(column);
    if (!cell || cell->type != SqlValueType::Text) return nullptr;
    return m_set->m_text.data() + cell->offset;
}

bool CSqlRow::GetBlob(int column, const uint8_t** pBytes, size_t* pCount) const {
    const SqlCell* cell = Cell(column);
    if (!cell || cell->type != SqlValueType::Blob) return false;
    *pBytes = cell->length ? m_set->m_bytes.data() + cell->offset : nullptr;
    *pCount = cell->length;
    return true;
}

CSqlValue CSqlRow::GetValue(int column) const {
    const SqlCell* cell = Cell(column);
    if (!cell) return CSqlValue();
    switch (cell->type) {
        case SqlValueType::Int64:
            return CSqlValue(cell->integer);
        case SqlValueType::Double:
            return CSqlValue(cell->real);
        case SqlValueType::Text:
            return CSqlValue(std::u16string(m_set->m_text.data() + cell->offset, cell->length));
        case SqlValueType::Blob: {
            const uint8_t* bytes = m_set->m_bytes.data() + cell->offset;
            return CSqlValue(std::vector<uint8_t>(bytes, bytes + cell->length));
        }
        default:
            return CSqlValue();
    }
}

void CSqlResultSet::AddNull() {
    SqlCell cell{SqlValueType::Empty, 0, {}};
    cell.integer = 0;
    m_cells.push_back(cell);
}

void CSqlResultSet::AddInt64(int64_t value) {
    SqlCell cell{SqlValueType::Int64, 0, {}};
    cell.integer = value;
    m_cells.push_back(cell);
}

void CSqlResultSet::AddDouble(double value) {
    SqlCell cell{SqlValueType::Double, 0, {}};
    cell.real = value;
    m_cells.push_back(cell);
}

void CSqlResultSet::AddText(const char16_t* text, size_t length) {
    SqlCell cell{SqlValueType::Text, static_cast<uint32_t>(length), {}};
    // Taken before the insert, so it is where this text starts. "ab" and then "c" get offsets 0
    // and 3, since the terminator fills a slot that length leaves out.
    cell.offset = m_text.size();
    m_text.insert(m_text.end(), text, text + length);
    m_text.push_back(u'\0');
    m_cells.push_back(cell);
}

void CSqlResultSet::AddBlob(const void* bytes, size_t count) {
    SqlCell cell{SqlValueType::Blob, static_cast<uint32_t>(count), {}};
    cell.offset = m_bytes.size();
    const auto* first = static_cast<const uint8_t*>(bytes);
    if (count) m_bytes.insert(m_bytes.end(), first, first + count);
    m_cells.push_back(cell);
}

CSqlRow CSqlResultSet::GetRow(size_t i) const {
    // An unfinished last row is not counted: 7 cells in 3 columns make two rows, and row 1 starts
    // at cell 3.
    if (i >= GetRowCount()) return CSqlRow();
    return CSqlRow(this, i * static_cast<size_t>(m_columns));
}

}  // namespace ZkTorvane
