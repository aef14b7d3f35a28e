// The open task database with one statement object per template of the
// statement table. It runs storage statements by id, hands out savepoint
// numbers and carries the verification state of the schema check. Opened and
// closed by the kernel on the interface thread while the serial worker is idle
// or stopped; everything else runs on the serial DB worker. So the connection
// is used by one thread at a time and runs without SQLite's per-call mutex;
// each method that touches it asserts that rule in debug builds.
//
// States, each transition checked by AssertValidState:
//   closed --Open--> 0 (not verified) --Verify: Load answers true--> 1 (verified)
//                                                        false--> 2 (failed)
//                                   false after NoteVerifyBusy--> 0 (busy)
//   0, 1, 2 --Close--> closed (0, no connection, no statement objects)
// A lock another connection holds past the busy time-out says nothing of the
// file: the check that met it leaves the set unverified, for the next command.
// State 1 or 2 lasts until Close. Verify runs before any command's savepoint,
// so the check's own transaction is never nested in a command's.
//
// Storage transactions (outer savepoints that span commands) are kept as a
// stack in begin order: BeginTransaction pushes, CommitTransaction and
// RollbackTransaction pop the entry and every one begun inside it. Each entry
// notes whether a command that is not its own kept writes inside it; such an
// entry refuses to roll back (it commits instead), since those writes were
// already reported as done. Close commits what is still open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CookieTable.h"
#include "foundation/crypto/SecretSealer.h"
#include "platform/base/Result.h"
#include "platform/sync/SerialUseChecker.h"
#include "storage/sql/SavepointStatements.h"
#include "storage/sql/SecretCheck.h"
#include "storage/sql/SqlTemplate.h"
#include "storage/sql/StatementTable.h"

struct sqlite3;

namespace ZkTorvane {

class CStatementObject;
class CStorageStatement;
class ISqlRowVisitor;

// Answered by RollbackTransaction when it committed instead.
constexpr HRESULT kRollbackRefused = E_ABORT;

class CStatementSet {
public:
    enum State : int { kNotVerified = 0, kVerified = 1, kVerifyFailed = 2 };

    CStatementSet();
    CStatementSet(const CStatementSet&) = delete;
    CStatementSet& operator=(const CStatementSet&) = delete;
    virtual ~CStatementSet();

    // How long a statement waits for a lock another connection holds (a backup
    // reading the file) before it fails: long enough to ride out a short reader,
    // short enough that the worker never stalls for good.
    static constexpr int kBusyTimeoutMs = 2000;

    // Runs "PRAGMA journal_mode = PERSIST" (unchecked), sets the busy time-out,
    // removes stale temporaries of the key file beside the database and makes
    // one statement
    // object per template (table ended by id -1; a null SQL leaves its id empty).
    // Nothing is prepared yet. With ownsHandle, Close closes the connection.
    // Interface thread.
    void Open(sqlite3* handle, bool ownsHandle, const StatementTemplate* table,
              const SqlMacro* macros);
    // Commits the storage transactions still open, deletes every statement
    // object, forgets the mapped table names and the sealing key, and closes the
    // connection when owned. Interface thread.
    void Close();

    // Runs the statement named by its id; its result (1 or 0), failure code,
    // changed rows and rows are set, the rows and counts of any earlier try
    // cleared. A failure while the set is still unverified verifies it and tries
    // once more. With a visitor, a query's rows stream to it and none is kept;
    // an unverified set is then verified first, so that no row is seen twice.
    // The id's statement serves one execution at a time: run again from inside
    // a visitor it fails with SQLITE_MISUSE and the streaming read goes on.
    bool Execute(CStorageStatement* statement, ISqlRowVisitor* visitor = nullptr);
    // Execute for one statement of a list that runs in the caller's savepoint,
    // which the caller rolls back when a statement fails: a statement of several
    // parts then runs them without a savepoint of its own.
    bool ExecuteInList(CStorageStatement* statement, ISqlRowVisitor* visitor = nullptr);
    // True while ExecuteInList runs.
    bool ArePartsKeptByCaller() const { return m_partsKeptByCaller; }
    // True once an execution met a damaged file; lasts until Close.
    bool IsFileDamaged() const { return m_fileDamaged; }

    // The mapped SQL name of a table, or null.
    const std::u16string* GetTableName(std::u16string_view name) const;
    int GetState() const { return m_state; }
    // State 1 when Load answers true, else 2, or 0 again when Load met a lock
    // held elsewhere (WasVerifyBusy). Always true.
    bool Verify();
    // Whether the last Verify met a lock another connection held past the busy
    // time-out. Serial DB worker.
    bool WasVerifyBusy() const { return m_verifyBusy; }

    // A non-zero savepoint number, 0 when none is left. Any thread.
    uint32_t AllocateSavepointId();
    // True when n was allocated (0 → false). Any thread.
    bool FreeSavepointId(uint32_t n);
    // "SAVEPOINT Transaction<n>", "RELEASE ...", "ROLLBACK TO ..." and release.
    bool BeginSavepoint(uint32_t n);
    bool ReleaseSavepoint(uint32_t n);
    bool RollbackSavepoint(uint32_t n);
    // Releases savepoint n, the outermost one, which commits; when the commit
    // fails the whole transaction is rolled back and no transaction stays open.
    // True only when the work was committed.
    bool CommitOutermostSavepoint(uint32_t n);
    // Ends savepoint n, begun by the caller (outermost: while IsInTransaction()
    // was false): keep releases it, otherwise it is rolled back; an outermost one
    // leaves no transaction open either way. True only when the work was kept.
    bool EndSavepoint(uint32_t n, bool outermost, bool keep);
    // SQLite's result for the last EndSavepoint that kept nothing, 0 after one
    // that kept its work. Serial DB worker.
    int GetLastEndFailure() const { return m_lastEndFailure; }
    bool IsInTransaction() const;
    // Rows changed by every statement so far on the connection.
    int64_t GetTotalChanges() const;

    // Storage transactions (see the top of the file). Serial DB worker.
    // Begins savepoint n and notes it open; false when it cannot begin.
    bool BeginTransaction(uint32_t n);
    // S_OK when n committed; E_FAIL when n is not open or its commit failed (then
    // rolled back as EndSavepoint does).
    HRESULT CommitTransaction(uint32_t n);
    // S_OK when n rolled back; E_FAIL when n is not open; kRollbackRefused when a
    // command not its own kept writes inside n, which is committed instead (or
    // E_FAIL when that commit fails).
    HRESULT RollbackTransaction(uint32_t n);
    // Called by every storage command after its statements ran: when it kept
    // writes, each open transaction other than `transaction` (0: none) notes
    // foreign writes.
    void NoteCommandWrites(uint32_t transaction, bool wrote);
    // Whether a transaction other than `transaction` is open, so that
    // NoteCommandWrites has something to note. Serial DB worker.
    bool HasTransactionBesides(uint32_t transaction) const {
        return m_transactions.size() > 1 ||
               (m_transactions.size() == 1 && m_transactions[0].savepoint != transaction);
    }

    // The sealing of secret values; its key file is "TaskDb.key" beside the
    // database, unless the host sets a key after Open (before the first storage
    // command, whose check tries the key; SetKey refuses one set later). Any
    // thread.
    CSecretSealer& GetSealer() { return *m_sealer; }
    // What the open file's check made of the key (CheckSecretKey): S_OK with a
    // key that opens the file's sealed values (or none needed yet and a key at
    // hand); S_FALSE when there is no key yet, made with the first sealed value;
    // kSecretUnavailable when the key file is not a key, which the file's
    // secrets cannot be stored without; kSecretKeyRefused when the file was
    // refused. S_OK before a check and after Close.
    HRESULT GetKeyResult() const { return m_keyResult; }
    // At a first start: when the check found no key and no sealed value
    // (GetKeyResult S_FALSE), makes the key file, storing the file's sealed check
    // with it, so that the key is there before any secret needs it and a later
    // start with another key is refused. S_OK with a key at hand (made now or
    // before), else the failure; the file is used either way. Serial DB worker.
    HRESULT MakeKeyAtFirstStart();

    sqlite3* GetHandle() const { return m_handle; }
    const SqlMacro* GetMacros() const { return m_macros; }
    const SqlTableNameMap& GetTableNames() const { return m_tableNames; }
    // Changes whenever a table name is mapped, so expanded SQL can be rebuilt.
    uint32_t GetTableNamesGeneration() const { return m_namesGeneration; }

protected:
    // Debug check of the invariants the states above rely on; nothing in release.
    void AssertValidState() const;
    // The verification hook; true in the base class. Serial DB worker.
    virtual bool Load() { return true; }
    // Called by Load before it answers false for a lock held elsewhere.
    void NoteVerifyBusy() { m_verifyBusy = true; }
    // The check of the key against the open file's sealed values (SecretCheck.h),
    // for a file whose tables are checked, before anything is written: S_OK
    // when the file may be used, kSecretKeyRefused when its sealed values do not
    // open under the key at hand, E_FAIL when they cannot be read. Sets
    // GetKeyResult. Serial DB worker.
    [[nodiscard]] HRESULT CheckSecretKey(const SealedTableNames& tables);
    void SetTableName(const std::u16string& name, std::u16string sqlName);

private:
    // Seals the statement's secrets and stores the key's check with them when
    // the file lacks it. False when either cannot be done.
    bool SealSecrets(CStorageStatement* statement);

    sqlite3* m_handle = nullptr;
    bool m_ownsHandle = false;
    const SqlMacro* m_macros = nullptr;
    SqlTableNameMap m_tableNames;
    uint32_t m_namesGeneration = 0;
    std::vector<std::unique_ptr<CStatementObject>> m_statements;  // by statement id
    CSavepointStatements m_savepoints;
    zk::win32::CCookieTable m_savepointIds;
    struct OpenTransaction {
        uint32_t savepoint;
        bool foreignWrites;
    };
    std::vector<OpenTransaction> m_transactions;  // begin order; serial DB worker
    std::unique_ptr<CSecretSealer> m_sealer;
    HRESULT m_keyResult = S_OK;
    int m_state = kNotVerified;
    int m_lastEndFailure = 0;
    bool m_verifyBusy = false;
    bool m_fileDamaged = false;
    bool m_partsKeptByCaller = false;
    // The connection runs without SQLite's own mutex: one thread at a time.
    mutable os::SerialUseChecker m_use;
};

}  // namespace ZkTorvane
