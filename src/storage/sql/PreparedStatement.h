// A prepared SQLite statement for binding and stepping (CPreparedStatement) and
// the same statement used to read rows (CQueryCursor). Each object owns its
// statement handle and finalises it. Serial DB worker only, like the connection.
//
// Text forms: BindText stores the characters followed by one NUL character
// (the form the task database's rows have always had), built from exactly the
// given characters, never from what lies past them; the empty text stores as
// the empty string. BindExactText stores the characters alone, the form of the
// "Module" rows and of SQLite's own catalogue. A comparison against stored text
// must bind its operand in the same form as the stored value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace ZkTorvane {
// The text of a value of the current row, without the terminator stored texts
// carry; false when SQLite cannot give it (memory ran out while converting).
bool ReadValueText16(sqlite3_value* value, std::u16string_view* pText);
}  // namespace ZkTorvane

namespace ZkTorvane {

class CPreparedStatement {
public:
    CPreparedStatement() = default;
    CPreparedStatement(const CPreparedStatement&) = delete;
    CPreparedStatement& operator=(const CPreparedStatement&) = delete;
    virtual ~CPreparedStatement() { Finalize(); }

    // Prepares the first statement of sql (any previous one is finalised). With
    // pTail, the characters of sql it did not consume are counted from its end.
    // True on SQLITE_OK; a text of blanks only prepares to no statement and is
    // true with IsPrepared() false. False without a database (result 0).
    bool Prepare(sqlite3* db, std::u16string_view sql, size_t* pConsumed = nullptr) {
        return PrepareWith(0, db, sql, pConsumed);
    }
    // The same for a statement kept for the connection's life and run again and
    // again: SQLite keeps it out of its small per-connection memory.
    bool PrepareKept(sqlite3* db, std::u16string_view sql, size_t* pConsumed = nullptr) {
        return PrepareWith(kKeptFlags, db, sql, pConsumed);
    }

    // Each false without a statement or when SQLite refuses (1-based index).
    bool BindInt32(int index, int32_t value);
    bool BindInt64(int index, int64_t value);
    bool BindDouble(int index, double value);
    bool BindNull(int index);
    // length > 0: the length characters and one NUL; 0: the empty text; < 0: the
    // text up to its terminator, without a NUL. A null text binds NULL.
    bool BindText(int index, const char16_t* text, int length);
    // The string's characters and one NUL (the empty string stays empty). With
    // copy false SQLite reads the characters in place: they must stay as they
    // are until the parameter is bound again or the bindings are cleared.
    bool BindText(int index, const std::u16string& text, bool copy = true);
    // As BindText with copy false, for characters followed by a NUL.
    // REQUIRES: text.data()[text.size()] is NUL.
    bool BindTerminatedText(int index, std::u16string_view text);
    // Exactly the characters, no NUL.
    bool BindExactText(int index, std::u16string_view text);
    // A null pointer binds NULL; a non-null one with 0 bytes an empty blob.
    // Lengths go to SQLite whole (64-bit binds): one past its limit is refused
    // (SQLITE_TOOBIG), never cut short. copy as for BindText.
    bool BindBlob(int index, const void* bytes, size_t count, bool copy = true);
    // Every parameter back to NULL, so that no binding points into values
    // that are about to go.
    void ClearBindings();

    // Steps once, which must finish (SQLITE_DONE); writes the changed rows when
    // asked and resets. False (and reset) when the step fails or the reset does.
    bool ExecuteNonQuery(int* pChanged = nullptr);
    bool Reset();
    void Finalize();

    bool IsPrepared() const { return m_statement != nullptr; }
    int GetParameterCount() const;
    int GetLastResult() const { return m_lastResult; }
    sqlite3_stmt* GetHandle() const { return m_statement; }

    // The in-place binds of BindTerminatedText and of BindBlob with copy false,
    // on a statement handle: SQLite's result code. For a caller that keeps the
    // handle of a one-part statement. REQUIRES: statement is not null.
    static int BindTerminatedTextTo(sqlite3_stmt* statement, int index, std::u16string_view text);
    static int BindBlobInPlaceTo(sqlite3_stmt* statement, int index, const void* bytes,
                                 size_t count);

protected:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    int m_lastResult = 0;

private:
    static const unsigned kKeptFlags;
    // The characters and the NUL after them, with SQLite's destructor for them.
    static int BindStoredText(sqlite3_stmt* statement, int index, std::u16string_view text,
                              void (*destructor)(void*));
    static int BindBlobTo(sqlite3_stmt* statement, int index, const void* bytes, size_t count,
                          void (*destructor)(void*));
    bool PrepareWith(unsigned flags, sqlite3* db, std::u16string_view sql, size_t* pConsumed);

    std::u16string m_scratch;  // the stored form of a bounded text, reused
};

class CQueryCursor : public CPreparedStatement {
public:
    // Prepare, first step and column count.
    bool Open(sqlite3* db, std::u16string_view sql);
    // SQLITE_ROW or SQLITE_DONE → true (done on DONE); anything else resets,
    // forgets the column count and answers false.
    bool Step();
    // Steps only once the statement has been stepped; false otherwise.
    bool Next();
    bool Reset();
    bool IsDone() const { return m_done; }
    // -1 until the first step.
    int GetColumnCount() const { return m_columnCount; }

    // SQLite's type code (1 INTEGER, 2 FLOAT, 3 TEXT, 4 BLOB, 5 NULL), -1 without a
    // statement or for an index outside [0, column count).
    int GetColumnType(int i) const;
    // False, *pValue untouched, for type -1 or NULL; else SQLite's conversion.
    bool GetInt64(int i, int64_t* pValue) const;
    // The text without the stored trailing NUL, valid until the next step.
    bool GetText(int i, std::u16string_view* pText) const;
    // The bytes (null for an empty blob), valid until the next step.
    bool GetBlob(int i, const void** pBytes, size_t* pCount) const;
    // Null for an index outside the statement's columns.
    const char16_t* GetColumnName(int i) const;
    const char16_t* GetColumnDeclType(int i) const;

private:
    bool HasColumn(int i) const;

    int m_columnCount = -1;
    bool m_done = false;
};

}  // namespace ZkTorvane
