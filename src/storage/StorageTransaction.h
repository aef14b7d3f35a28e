// A storage transaction groups the storage commands submitted over a stretch of
// time into one database transaction: an outer savepoint that serial commands
// open, commit or roll back on the serial DB worker, in queue order with the
// commands between them. Reference-counted; handed out by the kernel. Every
// method runs on the interface thread.
//
// Own commands: a command submitted through Submit belongs to the transaction.
// Every other storage command that runs between Begin and Commit still runs
// inside the savepoint (and commits with it), but its writes were reported as
// done: a transaction inside which such a command kept writes refuses to roll
// back, commits instead and completes its rollback with kRollbackRefused.
//
// States:  idle (no number) --Begin--> begun (number held)
//          begun --Commit / Rollback--> idle;  begun --last Release--> Commit
//          idle --Begin whose operation is refused--> idle (the number given back)
#pragma once

#include <cstdint>
#include <memory>

#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/TransactionOperation.h"

namespace ZkTorvane {

class CCommandProcessor;
class CStatementSet;
class CStorageCommand;

struct IStorageTransaction : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("C0FB9A37-12D0-495F-9E6B-0825158544BF");
    // Queues the opening of the outer savepoint. S_OK; E_FAIL when begun, without
    // an executor, with a number still held or none left; the executor's failure
    // when it refuses the operation, the transaction staying idle.
    virtual HRESULT Begin() = 0;
    // S_OK when begun, S_FALSE otherwise.
    virtual HRESULT IsBegun() = 0;
    // Queues the commit. S_OK (then idle); E_FAIL unless begun; the executor's
    // failure, the transaction staying begun.
    virtual HRESULT Commit() = 0;
    // Queues the roll-back. S_OK (then idle); E_FAIL unless begun; the executor's
    // failure, the transaction staying begun.
    virtual HRESULT Rollback() = 0;

protected:
    ~IStorageTransaction() = default;
};

class CStorageTransaction : public IStorageTransaction {
public:
    using Interfaces = os::InterfaceMap<IStorageTransaction>;

    // A new idle transaction with one reference in *ppOut. owner, when given,
    // is what keeps executor and set: the transaction holds it, so a caller
    // keeping the transaction past the owner's last other reference never
    // reaches a destroyed executor (its owner must not hold it in turn).
    // E_POINTER for a null ppOut, E_INVALIDARG when *ppOut is set or executor
    // or set is null, E_FAIL when it cannot be made.
    [[nodiscard]] static HRESULT CreateInstance(CCommandProcessor* executor, CStatementSet* set,
                                                IStorageTransaction** ppOut,
                                                os::IUnknown* owner = nullptr);

    HRESULT Begin() override;
    HRESULT IsBegun() override;
    HRESULT Commit() override;
    HRESULT Rollback() override;

    // Submits a storage command as the transaction's own (see the top of the
    // file); when not begun it is submitted as any other. The executor's answer.
    [[nodiscard]] HRESULT Submit(std::unique_ptr<CStorageCommand> command);
    // Told how each operation queued from now on ended on the worker (a failed
    // commit, a refused rollback). It must not hold the transaction.
    void SetOutcomeSink(TransactionOutcomeSink sink) { m_sink = std::move(sink); }

protected:
    CStorageTransaction(CCommandProcessor* executor, CStatementSet* set, os::IUnknown* owner);
    ~CStorageTransaction();
    CStorageTransaction(const CStorageTransaction&) = delete;
    CStorageTransaction& operator=(const CStorageTransaction&) = delete;

private:
    void AssertValidState() const;

    const os::ComPtr<os::IUnknown> m_owner;
    CCommandProcessor* const m_executor;
    CStatementSet* const m_set;
    uint32_t m_savepoint = 0;
    bool m_begun = false;
    TransactionOutcomeSink m_sink;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
