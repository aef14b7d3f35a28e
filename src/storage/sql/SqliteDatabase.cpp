#include "storage/sql/SqliteDatabase.h"

#include <sqlite3.h>

#include <charconv>
#include <string>
#include <string_view>

#include "platform/base/LastError.h"
#include "platform/text/Text.h"
#include "storage/sql/SavepointStatements.h"

namespace ZkTorvane {

bool CSqliteDatabase::Open(const std::u16string& path) {
    // The native name, not a UTF-8 rendering: a NUL would cut the path short and a
    // folder whose name is not UTF-8 could not be reached.
    const std::optional<std::string> native = os::ToNativePath(path);
    if (!native) {
        os::SetLastError(os::kErrorInvalidName);
        m_lastResult = SQLITE_CANTOPEN;
        return false;
    }
    sqlite3* handle = nullptr;
    m_lastResult =
        sqlite3_open_v2(native->c_str(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (m_lastResult != SQLITE_OK) {
        // SQLite hands out a connection even when the open fails; it holds nothing.
        if (handle) sqlite3_close(handle);
        return false;
    }
    m_handle = handle;
    // Takes effect only for a file that has no content yet.
    ExecUtf8("PRAGMA encoding = 'UTF-16'");
    return true;
}

void CSqliteDatabase::Close() {
    if (!m_handle) return;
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
    if (m_lastResult != SQLITE_OK) return false;
    if (pChanged) *pChanged = sqlite3_changes(m_handle);
    return true;
}

std::string SavepointName(uint32_t n) {
    // Every command's savepoint names itself: no formatted printing on that path.
    static constexpr std::string_view kPrefix = "Transaction";
    char text[32];
    kPrefix.copy(text, kPrefix.size());
    char* const end = std::to_chars(text + kPrefix.size(), text + sizeof text, n).ptr;
    return std::string(text, end);
}

bool CSqliteDatabase::ExecSavepoint(std::string_view verb, std::string_view name) {
    if (m_savepoints && m_handle) {
        m_lastResult = m_savepoints->Run(m_handle, verb, name);
        return m_lastResult == SQLITE_OK;
    }
    std::string text(verb);
    text.push_back(' ');
    text.append(name);
    return ExecUtf8(text.c_str());
}

bool CSqliteDatabase::BeginSavepoint(uint32_t n) {
    return ExecSavepoint("SAVEPOINT", SavepointName(n));
}

bool CSqliteDatabase::ReleaseSavepoint(uint32_t n) {
    return ExecSavepoint("RELEASE", SavepointName(n));
}

bool CSqliteDatabase::RollbackSavepoint(uint32_t n) {
    const std::string name = SavepointName(n);
    if (!ExecSavepoint("ROLLBACK TO", name)) return false;
    return ExecSavepoint("RELEASE", name);
}

bool CSqliteDatabase::CommitOutermostSavepoint(std::string_view name) {
    if (ExecSavepoint("RELEASE", name)) return true;
    const int failure = m_lastResult;
    // The transaction is still open, and a second RELEASE would meet the same
    // lock: drop the whole of it, so the next statement starts afresh in autocommit.
    if (InTransaction()) ExecUtf8("ROLLBACK");
    m_lastResult = failure;
    return false;
}

bool CSqliteDatabase::EndSavepoint(std::string_view name, bool outermost, bool keep) {
    if (outermost) {
        if (keep) return CommitOutermostSavepoint(name);
        if (InTransaction()) ExecUtf8("ROLLBACK");
        return false;
    }
    if (keep && ExecSavepoint("RELEASE", name)) return true;
    if (ExecSavepoint("ROLLBACK TO", name)) ExecSavepoint("RELEASE", name);
    return false;
}

bool CSqliteDatabase::ProbeWrite() {
    if (!m_handle || InTransaction()) {
        m_lastResult = SQLITE_MISUSE;
        return false;
    }
    sqlite3_stmt* read = nullptr;
    m_lastResult = sqlite3_prepare_v2(m_handle, "PRAGMA user_version", -1, &read, nullptr);
    int version = 0;
    if (m_lastResult == SQLITE_OK) {
        m_lastResult = sqlite3_step(read);
        if (m_lastResult == SQLITE_ROW) {
            version = sqlite3_column_int(read, 0);
            m_lastResult = SQLITE_OK;
        }
    }
    sqlite3_finalize(read);
    if (m_lastResult != SQLITE_OK) return false;
    const std::string write = "PRAGMA user_version = " + std::to_string(version);
    if (!ExecUtf8("SAVEPOINT WriteProbe")) return false;
    const bool written = ExecUtf8(write.c_str());
    const int result = m_lastResult;
    // A rollback of the whole transaction leaves the file untouched; a release would commit.
    ExecUtf8("ROLLBACK");
    m_lastResult = result;
    return written;
}

bool CSqliteDatabase::InTransaction() const {
    return m_handle && sqlite3_get_autocommit(m_handle) == 0;
}

bool CSqliteDatabase::SetBusyTimeout(int milliseconds) {
    if (!m_handle) return false;
    m_lastResult = sqlite3_busy_timeout(m_handle, milliseconds);
    return m_lastResult == SQLITE_OK;
}

sqlite3* CSqliteDatabase::Detach() {
    sqlite3* handle = m_handle;
    m_handle = nullptr;
    return handle;
}

std::u16string CSqliteDatabase::GetLastErrorText() const {
    return m_handle ? SqliteErrorText(m_handle) : std::u16string();
}

std::u16string CSqliteDatabase::GetLastResultText() const {
    return os::FromUtf8(sqlite3_errstr(m_lastResult));
}

bool IsLockHeldElsewhere(int sqliteResult) {
    const int primary = sqliteResult & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::u16string SqliteErrorText(sqlite3* handle) { return os::FromUtf8(sqlite3_errmsg(handle)); }

}  // namespace ZkTorvane
