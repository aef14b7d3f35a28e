/*
 * Reads the row a SQLite statement currently stands on, either column by column or copied whole
 * into a result set. The getters fetch the value, check its stored type and then extract it, so
 * SQLite's own conversions between types do not turn a mismatch into an answer. Text and blob
 * pointers belong to SQLite and end when the statement steps on or is reset.
 */
#include "storage/sql/SqlRowReader.h"

#include <sqlite3.h>

#include "storage/sql/PreparedStatement.h"

namespace ZkTorvane {

namespace {

// The value of a column, read with the one column call; null outside the row.
// The connection is used by one thread at a time, so the unprotected value is
// read safely.
sqlite3_value* Value(sqlite3_stmt* statement, int columns, int column) {
    // SQLite leaves a column index out of range undefined, so it is stopped here; TypeOf reads the
    // null as Empty and the getters then refuse it.
    if (column < 0 || column >= columns) return nullptr;
    return sqlite3_column_value(statement, column);
}

SqlValueType TypeOf(sqlite3_value* value) {
    switch (value ? sqlite3_value_type(value) : SQLITE_NULL) {
        case SQLITE_INTEGER:
            return SqlValueType::Int64;
        case SQLITE_FLOAT:
            return SqlValueType::Double;
        case SQLITE_TEXT:
            return SqlValueType::Text;
        case SQLITE_BLOB:
            return SqlValueType::Blob;
        default:
            return SqlValueType::Empty;
    }
}

}  // namespace

SqlValueType CSqlRowReader::GetType(int column) const {
    return TypeOf(Value(m_statement, m_columns, column));
}

bool CSqlRowReader::GetInt64(int column, int64_t* pValue) const {
    sqlite3_value* value = Value(m_statement, m_columns, column);
    const SqlValueType type = TypeOf(value);
    // Without this test SQLite would convert: the text "12" would read as 12 and NULL as 0.
    if (type != SqlValueType::Int64 && type != SqlValueType::Double) return false;
    *pValue = sqlite3_value_int64(value);  // SQLite clamps a REAL itself
    return true;
}

bool CSqlRowReader::GetText(int column, std::u16string_view* pText) const {
    sqlite3_value* value = Value(m_statement, m_columns, column);
    if (TypeOf(value) != SqlValueType::Text) return false;
    return ReadValueText16(value, pText);
}

bool CSqlRowReader::AppendTo(CSqlResultSet* pRows) const {
    for (int i = 0; i < m_columns; ++i) {
        sqlite3_value* value = sqlite3_column_value(m_statement, i);
        switch (sqlite3_value_type(value)) {
            case SQLITE_INTEGER:
                pRows->AddInt64(sqlite3_value_int64(value));
                break;
            case SQLITE_FLOAT:
                pRows->AddDouble(sqlite3_value_double(value));
                break;
            case SQLITE_TEXT: {
                std::u16string_view text;
                // Cells already appended for this row stay behind. A failure in the second of 3
                // columns leaves one stray cell that would shift later rows, so the set has to be
                // cleared before further use.
                if (!ReadValueText16(value, &text)) return false;
                pRows->AddText(text.data(), text.size());
                break;
            }
            case SQLITE_BLOB:
                pRows->AddBlob(sqlite3_value_blob(value),
                               static_cast<size_t>(sqlite3_value_bytes(value)));
                break;
            default:
                // NULL takes a cell too, or the columns after it would move one place left.
                pRows->AddNull();
                break;
        }
    }
    return true;
}

bool CSqlRowReader::GetBlob(int column, const uint8_t** pBytes, size_t* pCount) const {
    sqlite3_value* value = Value(m_statement, m_columns, column);
    if (TypeOf(value) != SqlValueType::Blob) return false;
    *pBytes = static_cast<const uint8_t*>(sqlite3_value_blob(value));
    *pCount = static_cast<size_t>(sqlite3_value_bytes(value));
    return true;
}

}  // namespace ZkTorvane
