#include "storage/task/TaskStorageCommand.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <utility>

#include "foundation/command/CommandProcessor.h"
#include "platform/DebugOutput.h"
#include "storage/sql/StatementSet.h"

namespace ZkTorvane {

CTaskStorageCommand::CTaskStorageCommand(uint32_t kind, uint32_t replacesSameKind)
    : m_kind(kind), m_replacesSameKind(replacesSameKind) {}

CTaskStorageCommand::~CTaskStorageCommand() = default;

int CTaskStorageCommand::IsKindOf(const os::GUID& kind) {
    return kind == TaskStorageCommandKind || CStorageCommand::IsKindOf(kind);
}

int CTaskStorageCommand::GetAbsorptionKey(uint64_t* pKey) {
    *pKey = static_cast<uint64_t>(m_taskId);
    return 1;
}

int CTaskStorageCommand::TryAbsorb(CCommand* command) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    if (m_absorbed) return 0;
    // Only a task storage command is taken over: a storage command of another
    // class also answers the storage kinds, but has no task id to compare.
    auto* other = dynamic_cast<CTaskStorageCommand*>(command);
    if (!other || !SupportsKind(*other->GetTypeId()) || other->m_taskId != m_taskId) return 0;
    if (other->m_replacesSameKind == 1) {
        for (auto it = m_absorbedCommands.rbegin(); it != m_absorbedCommands.rend(); ++it) {
            CTaskStorageCommand& earlier = **it;
            if (earlier.m_kind == other->m_kind && earlier.IsSameTarget(*other))
                earlier.m_superseded = true;
        }
    }
    m_absorbedCommands.emplace_back(other);
    other->m_absorbed = true;
    return 1;
}

HRESULT CTaskStorageCommand::Execute() {
    CStatementSet* set = GetStatementSet();
    uint32_t outer = 0;
    bool outermost = false;
    if (set && !m_absorbedCommands.empty()) {
        // The schema check runs in its own transaction, never inside the outer savepoint.
        if (set->GetState() == CStatementSet::kNotVerified) set->Verify();
        if (set->GetState() == CStatementSet::kVerifyFailed) return 0;
        // A lock held elsewhere kept the check from running: every list fails
        // busy, without one more wait each.
        if (set->GetState() == CStatementSet::kNotVerified) {
            const auto fail = [](CTaskStorageCommand& command) {
                command.m_ran = !command.m_superseded;
                command.DiscardResults(SQLITE_BUSY);
            };
            fail(*this);
            for (const auto& absorbed : m_absorbedCommands) fail(*absorbed);
            return 1;
        }
        outermost = !set->IsInTransaction();
        outer = set->AllocateSavepointId();
        if (outer && !set->BeginSavepoint(outer)) {
            set->FreeSavepointId(outer);
            outer = 0;
        }
    }
    HRESULT result = 1;
    if (!m_superseded) result = RunOwnStatements(set);
    if (m_absorbedCommands.empty()) return result;
    os::Event* stop = GetStopEvent();
    const bool stopping = stop && stop->IsSet();
    for (const auto& absorbed : m_absorbedCommands) {
        if (absorbed->m_superseded) continue;
        if (stopping && !(absorbed->GetAbsorbedRunFlags() & 64)) continue;
        if (!absorbed->RunOwnStatements(set)) result = 0;
    }
    if (outer) {
        // Outside any storage transaction this release is the commit; when it
        // fails, nothing of this command or of those it absorbed was kept.
        if (!set->EndSavepoint(outer, outermost, true)) {
            const int failure = set->GetLastEndFailure();
            DiscardResults(failure);
            for (const auto& absorbed : m_absorbedCommands) absorbed->DiscardResults(failure);
        }
        set->FreeSavepointId(outer);
    }
    return result;
}

void CTaskStorageCommand::OnWriteGroupLost(int failure) {
    CStorageCommand::OnWriteGroupLost(failure);
    for (const auto& absorbed : m_absorbedCommands) absorbed->OnWriteGroupLost(failure);
}

void TraceLostWrite(const char* command, int64_t taskId, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(result));
    os::DebugOutput(std::string(command) + " : the write of task " + std::to_string(taskId) +
                    " was not kept : " + code);
}

HRESULT CTaskStorageCommand::RunOwnStatements(CStatementSet* set) {
    m_ran = true;
    return RunStatements(set);
}

HRESULT CTaskStorageCommand::OnResult(HRESULT result) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    for (const auto& absorbed : m_absorbedCommands) absorbed->NotifySucceeded();
    // In submission order: an observer that tracks what the file holds ends with
    // the last write that was kept.
    ReportWritten();
    for (const auto& absorbed : m_absorbedCommands) absorbed->ReportWritten();
    // Its own completion hears its own statements; the listener hears a write of
    // an absorbed command that ran and was not kept too.
    HRESULT hr = CStorageCommand::OnResult(result);
    if (FAILED(hr)) {
        TraceLostWrite("CTaskStorageCommand", m_taskId, hr);
        return hr;
    }
    for (const auto& absorbed : m_absorbedCommands) {
        const HRESULT lost = absorbed->RunFailure();
        if (FAILED(lost)) {
            TraceLostWrite("CTaskStorageCommand", absorbed->m_taskId, lost);
            return lost;
        }
    }
    return hr;
}

HRESULT CTaskStorageCommand::RunFailure() const {
    ZK_ASSERT_THREAD(m_interfaceThread);
    // Superseded, or skipped while stopping: nothing was meant to be written.
    if (!m_ran) return S_OK;
    for (const auto& statement : GetStatements()) {
        if (!statement) return E_UNEXPECTED;
        if (statement->GetResult() == 0) return StatementFailureResult(*statement);
    }
    return WasRolledBack() ? E_FAIL : S_OK;
}

void CTaskStorageCommand::ReportWritten() {
    ZK_ASSERT_THREAD(m_interfaceThread);
    if (!m_onWritten) return;
    bool kept = m_ran && !WasRolledBack();
    for (const auto& statement : GetStatements()) {
        if (!statement || statement->GetResult() != 1) kept = false;
    }
    // Once: the observer may submit writes of its own.
    std::exchange(m_onWritten, nullptr)(kept);
}

}  // namespace ZkTorvane
