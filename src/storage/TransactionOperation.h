// The three serial commands of a storage transaction: they open, commit or roll
// back its outer savepoint on the serial DB worker, in queue order with the
// storage commands between them. Each holds its savepoint number and the
// statement set; created and submitted by CStorageTransaction on the interface
// thread, owned by the executor from then on.
//
// Commit and rollback still run while the executor stops (flag 64), so writes
// of flag-64 commands queued inside are never left to the roll-back of close.
// Each completes with the real outcome: S_OK; E_FAIL for a savepoint that was
// not open or a commit that failed (rolled back, no transaction left open);
// kRollbackRefused for a rollback that committed instead, because commands not
// of the transaction kept writes inside it. The outcome is the command's answer,
// which the executor's listener hears, and goes to the transaction's outcome
// sink as well.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/command/Command.h"

namespace ZkTorvane {

class CStatementSet;

inline constexpr os::GUID BeginTransactionKind =
    os::MakeGuid("8599F358-E665-4275-9A39-38A9D30F2427");
inline constexpr os::GUID CommitTransactionKind =
    os::MakeGuid("F1B90588-E632-4A8D-B31E-654751B28B65");
inline constexpr os::GUID RollbackTransactionKind =
    os::MakeGuid("ECF48034-A221-4769-9B71-BB9CDD44B83F");

// Told each operation's kind and outcome on the interface thread.
using TransactionOutcomeSink = std::function<void(const os::GUID& kind, HRESULT outcome)>;

class CTransactionOperation : public CCommand {
public:
    CTransactionOperation(CStatementSet* set, uint32_t savepoint, TransactionOutcomeSink sink = {})
        : m_set(set), m_savepoint(savepoint), m_sink(std::move(sink)) {}

    int IsKindOf(const os::GUID& kind) override {
        return kind == *GetTypeId() || kind == SerialCommandKind;
    }
    // Runs the body once handed to a processor; always carries on. Serial DB worker.
    HRESULT Execute() override;
    // Tells the sink the outcome of the body (see the top of the file) and
    // answers it. Interface thread.
    HRESULT OnResult(HRESULT) override;

protected:
    // The work on the set's savepoint. Serial DB worker.
    virtual HRESULT Run(CStatementSet* set, uint32_t savepoint) = 0;

private:
    CStatementSet* const m_set;
    const uint32_t m_savepoint;
    TransactionOutcomeSink m_sink;
    HRESULT m_outcome = E_FAIL;
};

class CBeginTransactionOperation final : public CTransactionOperation {
public:
    using CTransactionOperation::CTransactionOperation;
    const os::GUID* GetTypeId() override { return &BeginTransactionKind; }

protected:
    HRESULT Run(CStatementSet* set, uint32_t savepoint) override;
};

class CCommitTransactionOperation final : public CTransactionOperation {
public:
    using CTransactionOperation::CTransactionOperation;
    uint32_t GetFlags() override { return kCommandRunsWhileStopping; }
    const os::GUID* GetTypeId() override { return &CommitTransactionKind; }

protected:
    HRESULT Run(CStatementSet* set, uint32_t savepoint) override;
};

class CRollbackTransactionOperation final : public CTransactionOperation {
public:
    using CTransactionOperation::CTransactionOperation;
    uint32_t GetFlags() override { return kCommandRunsWhileStopping; }
    const os::GUID* GetTypeId() override { return &RollbackTransactionKind; }

protected:
    HRESULT Run(CStatementSet* set, uint32_t savepoint) override;
};

}  // namespace ZkTorvane
