#include "storage/sql/StatementSet.h"

#include <sqlite3.h>

#include <cassert>

#include "platform/file/SecretFile.h"
#include "platform/text/Text.h"
#include "storage/sql/SqliteDatabase.h"
#include "storage/sql/StatementObject.h"
#include "storage/sql/StorageStatement.h"

namespace ZkTorvane {

namespace {
// The key file beside the database file; empty for a database without a file.
std::u16string KeyFileBeside(sqlite3* handle) {
    const char* file = handle ? sqlite3_db_filename(handle, "main") : nullptr;
    if (!file || !*file) return {};
    std::u16string path = os::FromUtf8(file);
    path.resize(path.find_last_of(u'/') + 1);
    return path + u"TaskDb.key";
}
}  // namespace

CStatementSet::CStatementSet() : m_sealer(std::make_unique<CSecretSealer>()) {}

CStatementSet::~CStatementSet() { Close(); }

void CStatementSet::Open(sqlite3* handle, bool ownsHandle, const StatementTemplate* table,
                         const SqlMacro* macros) {
    os::SerialUseChecker::Scope use(m_use);
    Close();
    m_handle = handle;
    m_ownsHandle = ownsHandle;
    m_macros = macros;
    m_state = kNotVerified;
    const std::u16string keyFile = KeyFileBeside(handle);
    // A crash while a key file was being made leaves its temporary behind.
    if (!keyFile.empty()) os::RemoveStaleSecretTemporaries(keyFile);
    m_sealer->SetKeyFile(keyFile);
    CSqliteDatabase db(handle);
    db.Exec(u"PRAGMA journal_mode = PERSIST");
    db.SetBusyTimeout(kBusyTimeoutMs);
    for (const StatementTemplate* e = table; e && e->id != StatementId::kNone; ++e) {
        if (!e->sql) continue;
        const auto id = static_cast<size_t>(StatementIndex(e->id));
        if (id >= m_statements.size()) m_statements.resize(id + 1);
        if (e->resultColumns == 0) {
            m_statements[id] = std::make_unique<CNonQueryStatement>(this, e);
        } else {
            m_statements[id] = std::make_unique<CQueryStatement>(this, e);
        }
    }
    AssertValidState();
}

void CStatementSet::Close() {
    os::SerialUseChecker::Scope use(m_use);
    // A transaction whose commit never came (the worker ended first) keeps its
    // writes: closing the connection would roll them back.
    if (!m_transactions.empty()) {
        EndSavepoint(m_transactions.front().savepoint, true, true);
        m_transactions.clear();
    }
    m_sealer = std::make_unique<CSecretSealer>();
    m_keyResult = S_OK;
    m_macros = nullptr;
    // Every kept statement goes before its connection does.
    m_statements.clear();
    m_savepoints.Clear();
    // The mapped names belong to the file's schema check: a file opened next is
    // checked afresh and must not reach the tables of this one's numbered names.
    m_tableNames.clear();
    ++m_namesGeneration;
    if (m_handle && m_ownsHandle) {
        CSqliteDatabase db(m_handle);
        db.Close();
    }
    m_handle = nullptr;
    m_ownsHandle = false;
    m_fileDamaged = false;
    m_verifyBusy = false;
    m_lastEndFailure = 0;
    m_state = kNotVerified;
    AssertValidState();
}

void CStatementSet::AssertValidState() const {
    assert(m_state == kNotVerified || m_state == kVerified || m_state == kVerifyFailed);
    // Only an open connection is owned or found damaged.
    assert(m_handle || (!m_ownsHandle && !m_fileDamaged));
    // Storage transactions are savepoints of the open connection, each open once.
    assert(m_handle || m_transactions.empty());
    // Mapped names come from a check, and Close forgets them with the file.
    assert(m_tableNames.empty() || (m_handle && m_state != kNotVerified));
}

bool CStatementSet::Execute(CStorageStatement* statement, ISqlRowVisitor* visitor) {
    os::SerialUseChecker::Scope use(m_use);
    if (!statement) return false;
    statement->ClearResults();
    const int32_t id = StatementIndex(statement->GetId());
    if (id < 0 || static_cast<size_t>(id) >= m_statements.size() || !m_statements[id]) {
        return false;
    }
    // A sealed value may be written only once the file's key check has run.
    if ((visitor || statement->HasSecrets()) && m_state == kNotVerified) Verify();
    // A refused file takes no sealed value: its key may not be the one at hand.
    if (statement->HasSecrets() && (m_state == kVerifyFailed || !SealSecrets(statement))) {
        statement->SetResult(0);
        return false;
    }
    CStatementObject* object = m_statements[id].get();
    // One execution of an id at a time: a visitor that ran the id again while its
    // rows stream would reset (or finalise) the statement under them.
    if (object->IsRunning()) {
        statement->SetResult(0);
        statement->SetFailure(SQLITE_MISUSE);
        return false;
    }
    object->SetRunning(true);
    bool ok = object->Execute(statement, visitor);
    // A lock held elsewhere is no sign of a file without tables.
    if (!ok && m_state == kNotVerified && !IsLockHeldElsewhere(object->GetFailure())) {
        // A fresh file has no tables yet: check the schema, then try again from scratch.
        Verify();
        statement->ClearResults();
        ok = object->Execute(statement, visitor);
    }
    object->SetRunning(false);
    statement->SetResult(ok ? 1 : 0);
    statement->SetFailure(ok ? 0 : object->GetFailure());
    if (!ok && statement->MetDamagedFile()) m_fileDamaged = true;
    AssertValidState();
    return ok;
}

bool CStatementSet::ExecuteInList(CStorageStatement* statement, ISqlRowVisitor* visitor) {
    m_partsKeptByCaller = true;
    const bool ok = Execute(statement, visitor);
    m_partsKeptByCaller = false;
    return ok;
}

bool CStatementSet::SealSecrets(CStorageStatement* statement) {
    const HRESULT sealed = statement->SealSecrets(*m_sealer);
    if (FAILED(sealed)) return false;
    // The check goes first: a sealed value in the file always has its check.
    // It is stored (when missing) with every sealed value, never remembered: a
    // rolled-back savepoint may have taken an earlier one away.
    return sealed != S_OK || SUCCEEDED(StoreSecretCheck(m_handle, *m_sealer));
}

HRESULT CStatementSet::CheckSecretKey(const SealedTableNames& tables) {
    os::SerialUseChecker::Scope use(m_use);
    const HRESULT key = m_sealer->LoadKey();
    const HRESULT found = CheckSealedValues(m_handle, tables, *m_sealer);
    if (found == kSecretKeyRefused) m_keyResult = found;
    if (FAILED(found)) return found;
    m_keyResult = key;
    return S_OK;
}

HRESULT CStatementSet::MakeKeyAtFirstStart() {
    os::SerialUseChecker::Scope use(m_use);
    if (m_state != kVerified || m_keyResult != S_FALSE) return m_keyResult;
    const HRESULT stored = StoreSecretCheck(m_handle, *m_sealer);
    if (SUCCEEDED(stored)) m_keyResult = S_OK;
    return stored;
}

const std::u16string* CStatementSet::GetTableName(std::u16string_view name) const {
    const auto it = m_tableNames.find(name);
    return it == m_tableNames.end() ? nullptr : &it->second;
}

void CStatementSet::SetTableName(const std::u16string& name, std::u16string sqlName) {
    m_tableNames[name] = std::move(sqlName);
    ++m_namesGeneration;
}

bool CStatementSet::Verify() {
    os::SerialUseChecker::Scope use(m_use);
    m_verifyBusy = false;
    const bool loaded = Load();
    m_state = loaded ? kVerified : m_verifyBusy ? kNotVerified : kVerifyFailed;
    AssertValidState();
    return true;
}

uint32_t CStatementSet::AllocateSavepointId() {
    uint32_t cookie = 0;
    return m_savepointIds.Allocate(&cookie, 0) == 0 ? cookie : 0;
}

bool CStatementSet::FreeSavepointId(uint32_t n) { return n != 0 && m_savepointIds.Free(n) == 0; }

bool CStatementSet::BeginSavepoint(uint32_t n) {
    os::SerialUseChecker::Scope use(m_use);
    return CSqliteDatabase(m_handle, &m_savepoints).BeginSavepoint(n);
}

bool CStatementSet::ReleaseSavepoint(uint32_t n) {
    os::SerialUseChecker::Scope use(m_use);
    return CSqliteDatabase(m_handle, &m_savepoints).ReleaseSavepoint(n);
}

bool CStatementSet::RollbackSavepoint(uint32_t n) {
    os::SerialUseChecker::Scope use(m_use);
    return CSqliteDatabase(m_handle, &m_savepoints).RollbackSavepoint(n);
}

bool CStatementSet::CommitOutermostSavepoint(uint32_t n) {
    os::SerialUseChecker::Scope use(m_use);
    return CSqliteDatabase(m_handle, &m_savepoints).CommitOutermostSavepoint(SavepointName(n));
}

bool CStatementSet::EndSavepoint(uint32_t n, bool outermost, bool keep) {
    os::SerialUseChecker::Scope use(m_use);
    CSqliteDatabase db(m_handle, &m_savepoints);
    const bool kept = db.EndSavepoint(SavepointName(n), outermost, keep);
    m_lastEndFailure = kept ? 0 : db.GetLastResult();
    return kept;
}

bool CStatementSet::IsInTransaction() const {
    os::SerialUseChecker::Scope use(m_use);
    return CSqliteDatabase(m_handle).InTransaction();
}

int64_t CStatementSet::GetTotalChanges() const {
    return m_handle ? sqlite3_total_changes64(m_handle) : 0;
}

bool CStatementSet::BeginTransaction(uint32_t n) {
    if (!BeginSavepoint(n)) return false;
    m_transactions.push_back({n, false});
    AssertValidState();
    return true;
}

HRESULT CStatementSet::CommitTransaction(uint32_t n) {
    size_t i = 0;
    while (i < m_transactions.size() && m_transactions[i].savepoint != n) ++i;
    if (i == m_transactions.size()) return E_FAIL;
    // Committed or rolled back, n and every entry begun inside it are closed.
    const bool ok = EndSavepoint(n, i == 0, true);
    m_transactions.resize(i);
    AssertValidState();
    return ok ? S_OK : E_FAIL;
}

HRESULT CStatementSet::RollbackTransaction(uint32_t n) {
    size_t i = 0;
    while (i < m_transactions.size() && m_transactions[i].savepoint != n) ++i;
    if (i == m_transactions.size()) return E_FAIL;
    if (m_transactions[i].foreignWrites) {
        HRESULT hr = CommitTransaction(n);
        return FAILED(hr) ? hr : kRollbackRefused;
    }
    EndSavepoint(n, i == 0, false);
    m_transactions.resize(i);
    AssertValidState();
    return S_OK;
}

void CStatementSet::NoteCommandWrites(uint32_t transaction, bool wrote) {
    if (!wrote) return;
    for (OpenTransaction& open : m_transactions) {
        if (open.savepoint != transaction) open.foreignWrites = true;
    }
}

}  // namespace ZkTorvane
