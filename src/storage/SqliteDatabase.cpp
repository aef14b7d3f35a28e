/*
 * Wraps one SQLite connection, from Open until Close or Detach gives it up. SQL given to Exec and
 * the savepoint methods ends in ExecUtf8, which records SQLite's code in m_lastResult.
 */
#include "storage/SqliteDatabase.h"

#include <sqlite3.h>

#include <cstdio>

#include "platform/Text.h"

namespace ZkTorvane {

bool CSqliteDatabase::Open(const std::u16string& path) {
    sqlite3* handle = nullptr;
    m_lastResult = sqlite3_open16(path.c_str(), &handle);
    if (m_lastResult != SQLITE_OK) {
        // sqlite3_open16 hands out a connection even when it fails; it holds nothing.
        if (handle)
            sqlite3_close(handle);
        return false;
    }
    m_handle = handle;
    return true;
}

void CSqliteDatabase::Close() {
    if (!m_handle)
        return;
    // sqlite3_close refuses while prepared statements remain. Each pass asks for the first one
    // again, as the previous is gone; pointers to them held elsewhere are invalid afterwards.
    while (sqlite3_stmt* statement = sqlite3_next_stmt(m_handle, nullptr)) {
        sqlite3_finalize(statement);
    }
    m_lastResult = sqlite3_close(m_handle);
    m_handle = nullptr;
}

bool CSqliteDatabase::Exec(std::u16string_view sql, int* pChanged) {
    return ExecUtf8(os::ToUtf8(sql).c_str(), pChanged);
}

bool CSqliteDatabase::ExecUtf8(const char* sql, int* pChanged) {
    if (!m_handle) {
        m_lastResult = 0;
        return false;
    }
    m_lastResult = sqlite3_exec(m_handle, sql, nullptr, nullptr, nullptr);
    if (m_lastResult != SQLITE_OK)
        return false;
    // SQLite counts the latest INSERT, UPDATE or DELETE, so after a CREATE TABLE this is still the
    // earlier count.
    if (pChanged)
        *pChanged = sqlite3_changes(m_handle);
    return true;
}

bool CSqliteDatabase::ExecSavepoint(const char* verb, uint32_t n) {
    char text[100];
    // "SAVEPOINT" with 3 gives "SAVEPOINT Transaction3".
    std::snprintf(text, sizeof text, "%s Transaction%u", verb, n);
    return ExecUtf8(text);
}

bool CSqliteDatabase::BeginSavepoint(uint32_t n) {
    return ExecSavepoint("SAVEPOINT", n);
}

bool CSqliteDatabase::ReleaseSavepoint(uint32_t n) {
    return ExecSavepoint("RELEASE", n);
}

bool CSqliteDatabase::RollbackSavepoint(uint32_t n) {
    if (!ExecSavepoint("ROLLBACK TO", n))
        return false;
    // ROLLBACK TO undoes the changes but leaves the savepoint open; the release removes it.
    return ReleaseSavepoint(n);
}

// The caller must close the returned handle; Close then does nothing here.
sqlite3* CSqliteDatabase::Detach() {
    sqlite3* handle = m_handle;
    m_handle = nullptr;
    return handle;
}

std::u16string CSqliteDatabase::GetLastErrorText() const {
    return m_handle ? SqliteErrorText(m_handle) : std::u16string();
}

std::u16string SqliteErrorText(sqlite3* handle) {
    return os::FromUtf8(sqlite3_errmsg(handle));
}

}  // namespace ZkTorvane
