// A thin wrapper over one SQLite connection for ad-hoc statements and savepoints.
// A small value object: it does not own the handle unless Open made it, and even
// then only Close ends the connection. Every call runs on the serial DB worker,
// except Open and Close, which the kernel calls on the interface thread while
// the worker is idle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

namespace ZkTorvane {

class CSavepointStatements;

class CSqliteDatabase {
public:
    explicit CSqliteDatabase(sqlite3* handle = nullptr) : m_handle(handle) {}
    // Runs its savepoint statements through savepoints, kept for handle.
    CSqliteDatabase(sqlite3* handle, CSavepointStatements* savepoints)
        : m_handle(handle), m_savepoints(savepoints) {}

    // Opens (or creates) the file; true on SQLITE_OK. On failure no connection
    // is kept (a half-made one is closed) and the result code stays readable.
    // The connection has no per-call mutex of SQLite's: it must be used by one
    // thread at a time, as the statement set uses it. A new file stores its
    // text as UTF-16, as sqlite3_open16 would make it.
    bool Open(const std::u16string& path);
    // Finalises every statement still prepared on the connection, closes it and
    // forgets the handle; nothing without a connection.
    void Close();

    // Runs the SQL (UTF-8 converted) with sqlite3_exec; on success writes the
    // changed-row count when asked. False without a handle (last result 0).
    bool Exec(std::u16string_view sql, int* pChanged = nullptr);
    // "SAVEPOINT Transaction<n>", "RELEASE Transaction<n>".
    bool BeginSavepoint(uint32_t n);
    bool ReleaseSavepoint(uint32_t n);
    // "ROLLBACK TO Transaction<n>", then on success the release; false when the
    // rollback fails. For a nested savepoint: an outermost one ends the
    // transaction, which EndSavepoint does.
    bool RollbackSavepoint(uint32_t n);

    // Releases the outermost savepoint, which commits the transaction. When the
    // commit fails (a reader holds its lock past the busy time-out, the disk is
    // full) the whole transaction is rolled back. Either way no transaction is
    // open afterwards. True only when the work was committed.
    bool CommitOutermostSavepoint(std::string_view name);
    // Ends a savepoint the caller began: keep releases it, otherwise it is rolled
    // back. An outermost one (begun while no transaction was open) ends the
    // transaction either way, as CommitOutermostSavepoint does; its rollback is
    // "ROLLBACK", since undoing it with "ROLLBACK TO" and "RELEASE" would still
    // have to commit, which a reader can block. True only when the work was kept.
    bool EndSavepoint(std::string_view name, bool outermost, bool keep);
    // Whether the connection can write the file: the header's user version is
    // written with its own value and rolled back at once, so the file stays as
    // it was. The write needs the rollback journal beside the file, which a
    // folder that cannot be written refuses even when the file itself can be.
    // False with the result code kept. Outside a transaction only.
    bool ProbeWrite();
    // Whether a transaction is open (the connection is out of autocommit).
    bool InTransaction() const;
    // How long a statement waits for another connection's lock before it fails.
    bool SetBusyTimeout(int milliseconds);

    sqlite3* GetHandle() const { return m_handle; }
    // Hands the handle to a new owner and forgets it.
    sqlite3* Detach();
    int GetLastResult() const { return m_lastResult; }
    // SQLite's text for the connection's last error, empty without a connection.
    std::u16string GetLastErrorText() const;
    // SQLite's text for GetLastResult(), which a later statement (the rollback
    // after a failed commit) does not overwrite.
    std::u16string GetLastResultText() const;

private:
    bool ExecSavepoint(std::string_view verb, std::string_view name);
    bool ExecUtf8(const char* sql, int* pChanged = nullptr);

    sqlite3* m_handle;
    CSavepointStatements* m_savepoints = nullptr;
    int m_lastResult = 0;
};

// "Transaction<n>", the name of numbered savepoint n.
std::string SavepointName(uint32_t n);

// Whether an SQLite result is a lock another connection holds (SQLITE_BUSY,
// SQLITE_LOCKED, with any extended code): no judgement on the file.
bool IsLockHeldElsewhere(int sqliteResult);

// SQLite's message for the connection's most recent failure ("out of memory"
// without a connection), for reports.
std::u16string SqliteErrorText(sqlite3* handle);

}  // namespace ZkTorvane
