// Reads the columns of one task-load row in order with one running column
// index, so that each column map is a list of reads. A NULL value, or one of
// another SQLite type (rows of TaskDb.dat are outside data), leaves the field
// as it was and still moves on. Interface thread (a view of a result row).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "storage/sql/SqlResultSet.h"

namespace ZkTorvane {

class CTaskRowReader {
public:
    // Starts at column first (1: after TaskId).
    explicit CTaskRowReader(const CSqlRow& row, int first = 1) : m_row(row), m_column(first) {}

    const CSqlRow& GetRow() const { return m_row; }
    // The column the next read takes.
    int GetColumn() const { return m_column; }
    void Skip(int columns) { m_column += columns; }

    // True with the value; false (field untouched) for NULL or another type.
    bool ReadText(std::u16string* pText);
    bool ReadInt64(int64_t* pValue);
    bool ReadUInt64(uint64_t* pValue);
    bool ReadUInt32(uint32_t* pValue);
    bool ReadInt32(int32_t* pValue);
    // The bytes stay valid while the row's result set does.
    bool ReadBlob(std::span<const uint8_t>* pBytes);

private:
    const CSqlRow& m_row;
    int m_column;
};

}  // namespace ZkTorvane
