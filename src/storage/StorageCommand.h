// A command that owns an ordered list of storage statements, runs them on the
// serial DB worker inside one savepoint and processes their results on the
// interface thread. Owned by the executor from submission until it is deleted
// after completion; the command deletes its statements.
//
// On the worker (Execute): an unverified statement set is verified first, in the
// check's own transaction; a failed check (state 2) answers 0 and fails the
// serial processor for good. A check kept from running by a lock another
// connection held past the busy time-out fails this command only (kStorageBusy)
// and leaves the set to be checked by the next one. Several statements run inside "Transaction0":
// when that savepoint cannot begin nothing runs and the command fails; a failed
// statement rolls the whole list back. The worker always carries on otherwise.
//
// A command that shares write groups (SharesWriteGroup) runs, with the ones of
// its kind queued behind it, in one durable transaction on the same set (see
// foundation/command/WriteGroup.h): its savepoint nests inside, and it completes
// once that transaction has committed. None opens while a storage transaction
// or the schema check is under way.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "foundation/KernelResults.h"
#include "foundation/command/Command.h"
#include "storage/StorageStatementList.h"
#include "storage/sql/StorageStatement.h"

namespace ZkTorvane {

class CRowBatchStream;
class ISqlRowVisitor;
class CStatementSet;

// The code a failed statement completes its command with: kStorageFileCorrupt
// for a damaged file, kStorageBusy for a lock held elsewhere past the busy
// time-out, E_FAIL otherwise.
HRESULT StatementFailureResult(const CStorageStatement& statement);

class CStorageCommand : public CCommand {
public:
    CStorageCommand() = default;
    ~CStorageCommand() override = default;

    const os::GUID* GetTypeId() override { return &StorageCommandKind; }
    int IsKindOf(const os::GUID& kind) override;
    // Runs the list against the executor's statement set. Serial DB worker.
    HRESULT Execute() override;
    // A write group on the executor's set for the work queued behind, when this
    // command shares them. Serial DB worker.
    std::unique_ptr<CWriteGroup> OpenWriteGroup() override;
    int JoinsWriteGroup(CWriteGroup& group) override;
    // The statements that had succeeded lost their work (their result 0, their
    // failure `failure`); one that failed keeps its own. Serial DB worker.
    void OnWriteGroupLost(int failure) override;
    // Completes the command: E_ABORT when cancelled, the first failing statement's
    // code (E_UNEXPECTED for a null entry, StatementFailureResult for a failed
    // one, E_FAIL for a refused OnStatementDone), else what Finish gives.
    // Interface thread.
    HRESULT OnResult(HRESULT result) override;

    // Non-zero to run the statement at that position. Serial DB worker.
    virtual int BeforeStatement(size_t /*position*/) { return 1; }
    // The stream the rows of the statement at that position go to while it
    // runs (its EndOfRows follows a success), or null to keep them in the
    // statement. Serial DB worker.
    virtual CRowBatchStream* GetRowStream(size_t /*position*/) { return nullptr; }
    // Without a stream: the visitor the rows of the statement at that position
    // go to while it runs, which keeps what it wants of them (the statement
    // keeps none), or null to keep them all. Serial DB worker.
    virtual ISqlRowVisitor* GetRowVisitor(size_t /*position*/) { return nullptr; }
    // 0 goes on; non-zero ends the batch, 2 also rolls it back. Serial DB worker.
    virtual int AfterStatement(size_t /*position*/) { return 0; }
    // False fails the command with E_FAIL. Interface thread.
    virtual bool OnStatementDone(CStorageStatement* /*statement*/) { return true; }
    // Non-zero completes the command now with *pResult; 0 leaves it to the
    // subclass. Interface thread.
    virtual int Finish(HRESULT* pResult) {
        *pResult = S_OK;
        return 1;
    }
    // The caller's completion. Interface thread.
    virtual void OnCompleted(HRESULT /*result*/) {}
    // True for a command whose AfterStatement appends statements: its list runs in
    // the savepoint even when it starts with one statement, so that what it reads
    // later is of the same moment. Serial DB worker.
    virtual bool AlwaysInSavepoint() const { return false; }
    // True for a command whose work may share a durable transaction with the
    // storage commands next to it: a write whose caller waits for its outcome,
    // that neither streams rows nor opens savepoints beyond its own.
    virtual bool SharesWriteGroup() const { return false; }

    // Appends a statement (taking it over); a null entry fails the command.
    // Interface thread, before submission.
    void AddStatement(std::unique_ptr<CStorageStatement> statement);
    // Appends a new statement (a plain one of an id, by default) and answers it;
    // the first is made inside the command when it fits. Interface thread,
    // before submission.
    template <class Statement = CStorageStatement, class... Args>
    Statement* EmplaceStatement(Args&&... args) {
        return m_statements.Emplace<Statement>(std::forward<Args>(args)...);
    }
    const CStorageStatementList& GetStatements() const { return m_statements; }
    // 1 when not cancelled; otherwise completes the command with E_ABORT and
    // answers 0. Interface thread.
    int ContinueUnlessCancelled();
    // True when the list was rolled back (or never ran because its savepoint
    // could not begin): nothing it wrote was kept.
    bool WasRolledBack() const { return m_rolledBack; }
    // The storage transaction (its savepoint number) this command belongs to, 0
    // for none: a transaction may roll back only its own commands' writes.
    // Interface thread, before submission.
    void SetTransaction(uint32_t savepoint) { m_transaction = savepoint; }

protected:
    // The Execute body on a given set: 1, or 0 when the schema check failed.
    // Subclasses that run several lists (absorbed commands) call it per list; one
    // that opens an outer savepoint first verifies the set before it, so that the
    // check never runs inside that savepoint.
    HRESULT RunStatements(CStatementSet* set);
    CStatementSet* GetStatementSet() const;
    // The processor's stop event, or null. Serial DB worker.
    os::Event* GetStopEvent() const;
    // Marks the list as undone: rolled back, every statement's result 0 and its
    // failure `failure` (an SQLite result; 0 keeps none). Serial DB worker.
    void DiscardResults(int failure = 0);
    // Tells each statement that succeeded, unless the list was rolled back.
    // Interface thread.
    void NotifySucceeded();

private:
    CStorageStatementList m_statements;
    bool m_rolledBack = false;
    uint32_t m_transaction = 0;
};

}  // namespace ZkTorvane
