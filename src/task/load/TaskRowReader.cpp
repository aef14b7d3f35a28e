/*
 * Turns the cells of one result row into typed values, the narrower integer reads going through
 * the 64-bit one so that they share its failure result.
 */
#include "task/load/TaskRowReader.h"

#include <string_view>

namespace ZkTorvane {

bool CTaskRowReader::ReadText(std::u16string* pText) {
    std::u16string_view text;
    // The index advances before the call, so a failed read still uses up its column.
    if (!m_row.GetText(m_column++, &text)) return false;
    pText->assign(text);
    return true;
}

bool CTaskRowReader::ReadInt64(int64_t* pValue) { return m_row.GetInt64(m_column++, pValue); }

// The bits are kept, not the sign: a stored -1 reads as 18446744073709551615.
bool CTaskRowReader::ReadUInt64(uint64_t* pValue) {
    int64_t value = 0;
    if (!ReadInt64(&value)) return false;
    *pValue = static_cast<uint64_t>(value);
    return true;
}

// 32-bit columns are stored as SQLite integers; the low 32 bits are the value,
// as the writer bound them.
bool CTaskRowReader::ReadUInt32(uint32_t* pValue) {
    int64_t value = 0;
    if (!ReadInt64(&value)) return false;
    *pValue = static_cast<uint32_t>(value);
    return true;
}

// Going through the unsigned read makes a stored 4294967295 and a stored -1 both come out as -1.
bool CTaskRowReader::ReadInt32(int32_t* pValue) {
    uint32_t value = 0;
    if (!ReadUInt32(&value)) return false;
    *pValue = static_cast<int32_t>(value);
    return true;
}

bool CTaskRowReader::ReadBlob(std::span<const uint8_t>* pBytes) {
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    if (!m_row.GetBlob(m_column++, &bytes, &count)) return false;
    *pBytes = std::span<const uint8_t>(bytes, count);
    return true;
}

}  // namespace ZkTorvane
