#include "storage/StorageCommand.h"

#include <sqlite3.h>

#include "foundation/KernelResults.h"
#include "foundation/command/CommandProcessor.h"
#include "storage/sql/RowBatchStream.h"
#include "storage/sql/StatementSet.h"

namespace ZkTorvane {

namespace {
// The command's savepoint number; nested savepoints of the same name resolve to
// the innermost, so this nests inside a storage transaction's own savepoint.
constexpr uint32_t kCommandSavepoint = 0;

// A write group as an outermost savepoint of its own number on the set.
class CStatementSetWriteGroup final : public CWriteGroup {
public:
    // Null when the set is not checked yet (the check runs in a transaction of
    // its own), a transaction is open, or the savepoint cannot begin.
    static std::unique_ptr<CWriteGroup> Open(CStatementSet* set) {
        if (!set || set->GetState() != CStatementSet::kVerified || set->IsInTransaction())
            return nullptr;
        const uint32_t savepoint = set->AllocateSavepointId();
        if (savepoint == 0) return nullptr;
        if (!set->BeginSavepoint(savepoint)) {
            (void)set->FreeSavepointId(savepoint);
            return nullptr;
        }
        return std::unique_ptr<CWriteGroup>(new CStatementSetWriteGroup(set, savepoint));
    }
    ~CStatementSetWriteGroup() override {
        if (m_open && m_set->IsInTransaction()) (void)m_set->EndSavepoint(m_savepoint, true, false);
        (void)m_set->FreeSavepointId(m_savepoint);
    }
    bool IsIntact() override { return m_open && m_set->IsInTransaction(); }
    bool Commit() override {
        if (!IsIntact()) return false;
        m_open = false;
        if (m_set->EndSavepoint(m_savepoint, true, true)) return true;
        m_failure = m_set->GetLastEndFailure();
        return false;
    }
    int GetFailure() const override { return m_failure; }
    bool IsOn(const CStatementSet* set) const { return m_open && set == m_set; }

private:
    CStatementSetWriteGroup(CStatementSet* set, uint32_t savepoint)
        : m_set(set), m_savepoint(savepoint) {}

    CStatementSet* const m_set;
    const uint32_t m_savepoint;
    bool m_open = true;
    // A transaction given up or ended under the members: aborted.
    int m_failure = SQLITE_ABORT;
};
}  // namespace

HRESULT StatementFailureResult(const CStorageStatement& statement) {
    if (statement.MetDamagedFile()) return kStorageFileCorrupt;
    if (statement.MetBusyFile()) return kStorageBusy;
    return E_FAIL;
}

int CStorageCommand::IsKindOf(const os::GUID& kind) {
    return kind == *GetTypeId() || kind == StorageCommandKind || kind == SerialCommandBaseKind ||
           kind == SerialCommandKind;
}

os::Event* CStorageCommand::GetStopEvent() const {
    CCommandProcessorBase* processor = GetProcessor();
    return processor && processor->GetOwner() ? processor->GetOwner()->GetStopEvent() : nullptr;
}

CStatementSet* CStorageCommand::GetStatementSet() const {
    CCommandProcessorBase* processor = GetProcessor();
    CCommandProcessor* owner = processor ? processor->GetOwner() : nullptr;
    return owner ? owner->GetStatementSet() : nullptr;
}

void CStorageCommand::AddStatement(std::unique_ptr<CStorageStatement> statement) {
    m_statements.push_back(std::move(statement));
}

HRESULT CStorageCommand::Execute() { return RunStatements(GetStatementSet()); }

std::unique_ptr<CWriteGroup> CStorageCommand::OpenWriteGroup() {
    return SharesWriteGroup() ? CStatementSetWriteGroup::Open(GetStatementSet()) : nullptr;
}

int CStorageCommand::JoinsWriteGroup(CWriteGroup& group) {
    const auto* own = dynamic_cast<const CStatementSetWriteGroup*>(&group);
    return SharesWriteGroup() && own && own->IsOn(GetStatementSet()) ? 1 : 0;
}

void CStorageCommand::OnWriteGroupLost(int failure) {
    m_rolledBack = true;
    for (const auto& statement : m_statements) {
        if (!statement || statement->GetResult() == 0) continue;
        statement->SetResult(0);
        statement->SetFailure(failure);
    }
}

HRESULT CStorageCommand::RunStatements(CStatementSet* set) {
    m_rolledBack = false;
    size_t count = 0;
    for (const auto& statement : m_statements) {
        if (!statement) continue;
        statement->ClearResults();
        ++count;
    }
    // Without a database nothing runs: every statement keeps result 0 and the
    // command fails on the interface thread.
    if (!set) return 1;
    // The check runs in its own transaction, before this command's savepoint.
    if (set->GetState() == CStatementSet::kNotVerified) set->Verify();
    if (set->GetState() == CStatementSet::kVerifyFailed) return 0;
    // A lock held elsewhere kept the check from running: nothing runs on a file
    // not checked, and the next command checks it again.
    if (set->GetState() == CStatementSet::kNotVerified) {
        DiscardResults(SQLITE_BUSY);
        return 1;
    }

    // Only another storage transaction hears of the writes (NoteCommandWrites).
    const bool watched = set->HasTransactionBesides(m_transaction);
    const int64_t changesBefore = watched ? set->GetTotalChanges() : 0;
    // One statement is atomic by itself; several need the savepoint to be all or nothing.
    const bool savepoint = count > 1 || AlwaysInSavepoint();
    const bool outermost = savepoint && !set->IsInTransaction();
    if (savepoint && !set->BeginSavepoint(kCommandSavepoint)) {
        m_rolledBack = true;
        return 1;
    }
    int outcome = 0;
    for (size_t i = 0; i < m_statements.size(); ++i) {
        CStorageStatement* statement = m_statements[i].get();
        if (!statement || !BeforeStatement(i)) continue;
        CRowBatchStream* stream = GetRowStream(i);
        // A stream's reader is waited for only until the processor stops.
        if (stream) stream->WatchStop(GetStopEvent());
        ISqlRowVisitor* visitor = stream ? stream : GetRowVisitor(i);
        // In the savepoint a failure rolls the list back, parts of one statement too.
        if (!(savepoint ? set->ExecuteInList(statement, visitor)
                        : set->Execute(statement, visitor))) {
            outcome = 2;
            break;
        }
        if (stream) stream->EndOfRows();
        outcome = AfterStatement(i);
        if (outcome != 0) break;
    }
    if (savepoint && !set->EndSavepoint(kCommandSavepoint, outermost, outcome != 2)) {
        // A commit that failed undid statements that had succeeded: none of them
        // stands. After a failed statement its own failure stays the one reported.
        if (outcome == 2) {
            m_rolledBack = true;
        } else {
            DiscardResults(set->GetLastEndFailure());
        }
    }
    if (watched) {
        set->NoteCommandWrites(m_transaction,
                               !m_rolledBack && set->GetTotalChanges() != changesBefore);
    }
    return 1;
}

HRESULT CStorageCommand::OnResult(HRESULT) {
    if (!ContinueUnlessCancelled()) return E_ABORT;
    if (m_statements.empty()) {
        OnCompleted(S_FALSE);
        return S_FALSE;
    }
    NotifySucceeded();
    for (const auto& statement : m_statements) {
        HRESULT hr = S_OK;
        if (!statement) {
            hr = E_UNEXPECTED;
        } else if (statement->GetResult() == 0) {
            hr = StatementFailureResult(*statement);
        } else if (!OnStatementDone(statement.get())) {
            hr = E_FAIL;
        }
        if (FAILED(hr)) {
            OnCompleted(hr);
            return hr;
        }
    }
    HRESULT result = S_OK;
    if (!Finish(&result)) return result;
    OnCompleted(result);
    return result;
}

void CStorageCommand::DiscardResults(int failure) {
    m_rolledBack = true;
    for (const auto& statement : m_statements) {
        if (!statement) continue;
        statement->SetResult(0);
        if (failure != 0) statement->SetFailure(failure);
    }
}

void CStorageCommand::NotifySucceeded() {
    if (m_rolledBack) return;
    for (const auto& statement : m_statements) {
        if (statement && statement->GetResult() == 1) statement->OnSucceeded();
    }
}

int CStorageCommand::ContinueUnlessCancelled() {
    if (!IsCancelled()) return 1;
    OnCompleted(E_ABORT);
    return 0;
}

}  // namespace ZkTorvane
