/*
 * Wraps one SQLite statement: it is prepared from UTF-16 text, given its values, then run to its
 * end or walked row by row by the cursor. Calls on an absent statement fail without reaching
 * SQLite, and m_lastResult holds the code of the latest SQLite call whose result was kept.
 * Non-empty text is stored either with its terminating NUL or exactly as given, and reading
 * removes one trailing NUL, so both forms read back alike. Values bound without a copy stay the
 * caller's memory and must outlive their use by the statement.
 */
#include "storage/sql/PreparedStatement.h"

#include <sqlite3.h>

#include <limits>

#include "platform/text/Text.h"

namespace ZkTorvane {

namespace {
// SQLite binds NULL when it is given a null pointer, and an empty view may have one. These
// constants provide an address, so empty values stay distinct from NULL.
const char16_t kEmptyText[] = u"";
const uint8_t kEmptyBlob[1] = {0};
}  // namespace

const unsigned CPreparedStatement::kKeptFlags = SQLITE_PREPARE_PERSISTENT;

bool CPreparedStatement::PrepareWith(unsigned flags, sqlite3* db, std::u16string_view sql,
                                     size_t* pConsumed) {
    Finalize();
    m_db = db;
    if (!db) {
        // This is also the value of SQLITE_OK, so for a null db only the return value tells of the
        // failure.
        m_lastResult = 0;
        return false;
    }
    // SQLite takes the length as an int: a longer text is refused, not cut short.
    if (sql.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 2)) {
        // The limit is half the int range because each character takes two bytes: 1,073,741,823
        // characters make 2,147,483,646 bytes, which still fits.
        m_lastResult = SQLITE_TOOBIG;
        return false;
    }
    const void* tail = nullptr;
    // The exact byte length: the text need not be terminated.
    m_lastResult = sqlite3_prepare16_v3(db, sql.data(), static_cast<int>(sql.size() * 2), flags,
                                        &m_statement, &tail);
    if (m_lastResult != SQLITE_OK) {
        m_statement = nullptr;
        return false;
    }
    // The tail points behind the first statement: "SELECT 1;SELECT 2" gives 9, where the next
    // prepare can start.
    if (pConsumed) {
        *pConsumed = tail ? static_cast<size_t>(static_cast<const char16_t*>(tail) - sql.data())
                          : sql.size();
    }
    // Success does not promise a statement: text of only spaces or comments leaves m_statement
    // null, which is why CQueryCursor::Open tests it as well.
    return true;
}

bool CPreparedStatement::BindInt32(int index, int32_t value) {
    if (!m_statement) return false;
    m_lastResult = sqlite3_bind_int(m_statement, index, value);
    return m_lastResult == SQLITE_OK;
}

bool CPreparedStatement::BindInt64(int index, int64_t value) {
    if (!m_statement) return false;
    m_lastResult = sqlite3_bind_int64(m_statement, index, value);
    return m_lastResult == SQLITE_OK;
}

bool CPreparedStatement::BindDouble(int index, double value) {
    if (!m_statement) return false;
    m_lastResult = sqlite3_bind_double(m_statement, index, value);
    return m_lastResult == SQLITE_OK;
}

bool CPreparedStatement::BindNull(int index) {
    if (!m_statement) return false;
    m_lastResult = sqlite3_bind_null(m_statement, index);
    return m_lastResult == SQLITE_OK;
}

bool CPreparedStatement::BindText(int index, const char16_t* text, int length) {
    if (!m_statement) return false;
    if (!text) return BindNull(index);
    // This path stores no terminator, while a positive length stores one: three characters take 6
    // bytes here and 8 there.
    if (length < 0) return BindExactText(index, os::TextView(text));
    if (length == 0) return BindExactText(index, std::u16string_view());
    // Only the given characters are read: the NUL is ours, not the caller's next one.
    m_scratch.assign(text, static_cast<size_t>(length));
    return BindText(index, m_scratch);
}

// Without copy, the string must stay alive and unchanged until the parameter is bound again or
// cleared, or the statement is finalized.
bool CPreparedStatement::BindText(int index, const std::u16string& text, bool copy) {
    if (!m_statement) return false;
    // c_str() is terminated, so the stored form is the characters and that terminator.
    m_lastResult =
        BindStoredText(m_statement, index, text, copy ? SQLITE_TRANSIENT : SQLITE_STATIC);
    return m_lastResult == SQLITE_OK;
}

// A non-empty view must be followed in memory by a NUL, because BindStoredText passes one
// character more than its size. The text is bound in place and must outlive the binding.
bool CPreparedStatement::BindTerminatedText(int index, std::u16string_view text) {
    if (!m_statement) return false;
    m_lastResult = BindTerminatedTextTo(m_statement, index, text);
    return m_lastResult == SQLITE_OK;
}

int CPreparedStatement::BindTerminatedTextTo(sqlite3_stmt* statement, int index,
                                             std::u16string_view text) {
    return BindStoredText(statement, index, text, SQLITE_STATIC);
}

int CPreparedStatement::BindStoredText(sqlite3_stmt* statement, int index, std::u16string_view text,
                                       void (*destructor)(void*)) {
    // The empty text is a constant, stored without a NUL.
    if (text.empty()) {
        return sqlite3_bind_text64(statement, index, reinterpret_cast<const char*>(kEmptyText), 0,
                                   SQLITE_STATIC, SQLITE_UTF16);
    }
    // The terminator counts as part of the value, so "ab" is stored as 6 bytes.
    return sqlite3_bind_text64(statement, index, reinterpret_cast<const char*>(text.data()),
                               (text.size() + 1) * 2, destructor, SQLITE_UTF16);
}

bool CPreparedStatement::BindExactText(int index, std::u16string_view text) {
    if (!m_statement) return false;
    // The empty text is a constant: nothing to copy.
    const bool empty = text.empty();
    // Only the view's own characters are read and they are copied, so it needs neither a
    // terminator nor a longer life.
    m_lastResult = sqlite3_bind_text64(
        m_statement, index, reinterpret_cast<const char*>(empty ? kEmptyText : text.data()),
        text.size() * 2, empty ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF16);
    return m_lastResult == SQLITE_OK;
}

bool CPreparedStatement::BindBlob(int index, const void* bytes, size_t count, bool copy) {
    if (!m_statement) return false;
    // A null pointer means NULL whatever the count; a valid pointer with count 0 gives an empty
    // blob.
    if (!bytes) return BindNull(index);
    m_lastResult =
        BindBlobTo(m_statement, index, bytes, count, copy ? SQLITE_TRANSIENT : SQLITE_STATIC);
    return m_lastResult == SQLITE_OK;
}

int CPreparedStatement::BindBlobInPlaceTo(sqlite3_stmt* statement, int index, const void* bytes,
                                          size_t count) {
    return BindBlobTo(statement, index, bytes, count, SQLITE_STATIC);
}

int CPreparedStatement::BindBlobTo(sqlite3_stmt* statement, int index, const void* bytes,
                                   size_t count, void (*destructor)(void*)) {
    // An empty blob, not NULL, whatever the pointer.
    return sqlite3_bind_blob64(statement, index, count ? bytes : kEmptyBlob, count, destructor);
}

// A reset keeps the bound values. This sets them all to NULL, after which memory bound in place is
// no longer used.
void CPreparedStatement::ClearBindings() {
    if (m_statement) sqlite3_clear_bindings(m_statement);
}

bool CPreparedStatement::ExecuteNonQuery(int* pChanged) {
    if (!m_statement) return false;
    m_lastResult = sqlite3_step(m_statement);
    if (m_lastResult != SQLITE_DONE) {
        // The result of this reset is dropped so that m_lastResult keeps the code of the step. A
        // statement that returns a row ends here too, with SQLITE_ROW.
        sqlite3_reset(m_statement);
        return false;
    }
    // SQLite updates this count only for INSERT, UPDATE and DELETE; after another kind of
    // statement it is still the previous one's.
    if (pChanged) *pChanged = sqlite3_changes(m_db);
    return Reset();
}

bool CPreparedStatement::Reset() {
    if (!m_statement) return false;
    // SQLite repeats the error of a failed step here, so false may report that earlier failure
    // although the statement has been reset.
    m_lastResult = sqlite3_reset(m_statement);
    return m_lastResult == SQLITE_OK;
}

void CPreparedStatement::Finalize() {
    if (m_statement) sqlite3_finalize(m_statement);
    m_statement = nullptr;
}

int CPreparedStatement::GetParameterCount() const {
    return m_statement ? sqlite3_bind_parameter_count(m_statement) : 0;
}

bool CQueryCursor::Open(sqlite3* db, std::u16string_view sql) {
    // A count of -1 means that no step has succeeded: HasColumn then refuses every index and Next
    // does not step.
    m_columnCount = -1;
    m_done = false;
    if (!Prepare(db, sql) || !m_statement) return false;
    return Step();
}

bool CQueryCursor::Step() {
    if (!m_statement) return false;
    m_lastResult = sqlite3_step(m_statement);
    if (m_lastResult == SQLITE_ROW || m_lastResult == SQLITE_DONE) {
        // A row and the end of the result both return true, and m_done tells them apart. A query
        // without matching rows therefore opens successfully with m_done set.
        m_done = m_lastResult == SQLITE_DONE;
        m_columnCount = sqlite3_column_count(m_statement);
        return true;
    }
    sqlite3_reset(m_statement);
    // Keeps Next from stepping the statement just reset, which would run the query again from its
    // first row.
    m_columnCount = -1;
    return false;
}

bool CQueryCursor::Next() {
    if (!m_statement || m_columnCount < 0) return false;
    return Step();
}

bool CQueryCursor::Reset() {
    const bool ok = CPreparedStatement::Reset();
    m_columnCount = -1;
    m_done = false;
    return ok;
}

bool CQueryCursor::HasColumn(int i) const { return m_statement && i >= 0 && i < m_columnCount; }

int CQueryCursor::GetColumnType(int i) const {
    return HasColumn(i) ? sqlite3_column_type(m_statement, i) : -1;
}

bool CQueryCursor::GetInt64(int i, int64_t* pValue) const {
    // The type is taken before the value because SQLite leaves it undefined once a read has
    // converted the column.
    const int type = GetColumnType(i);
    if (type < 0 || type == SQLITE_NULL) return false;
    *pValue = sqlite3_column_int64(m_statement, i);
    return true;
}

bool ReadValueText16(sqlite3_value* value, std::u16string_view* pText) {
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(value));
    if (!text) return false;
    // Asked for after the text, since that call may convert the value to UTF-16 and change its
    // size. A stored "abc" with its NUL has 8 bytes, 4 units, and comes out with length 3.
    size_t length = static_cast<size_t>(sqlite3_value_bytes16(value)) / 2;
    if (length > 0 && text[length - 1] == u'\0') --length;  // the stored terminator
    *pText = std::u16string_view(text, length);
    return true;
}

// The view points into SQLite's memory and ends with the next step, reset or finalize, so a caller
// that needs the text longer copies it.
bool CQueryCursor::GetText(int i, std::u16string_view* pText) const {
    const int type = GetColumnType(i);
    if (type < 0 || type == SQLITE_NULL) return false;
    if (!ReadValueText16(sqlite3_column_value(m_statement, i), pText)) {
        *pText = std::u16string_view(kEmptyText, 0);
    }
    return true;
}

bool CQueryCursor::GetBlob(int i, const void** pBytes, size_t* pCount) const {
    const int type = GetColumnType(i);
    if (type < 0 || type == SQLITE_NULL) return false;
    *pBytes = sqlite3_column_blob(m_statement, i);
    *pCount = static_cast<size_t>(sqlite3_column_bytes(m_statement, i));
    // An empty blob also returns true, with a null pointer and count 0.
    return true;
}

const char16_t* CQueryCursor::GetColumnName(int i) const {
    // Checked against the statement's own column count, not m_columnCount, so names can be read
    // before a step and after Reset.
    if (!m_statement || i < 0 || i >= sqlite3_column_count(m_statement)) return nullptr;
    return static_cast<const char16_t*>(sqlite3_column_name16(m_statement, i));
}

const char16_t* CQueryCursor::GetColumnDeclType(int i) const {
    if (!m_statement || i < 0 || i >= sqlite3_column_count(m_statement)) return nullptr;
    // SQLite gives null for a result column that is an expression and not a table column.
    return static_cast<const char16_t*>(sqlite3_column_decltype16(m_statement, i));
}

}  // namespace ZkTorvane
