/*
 * Loads the stored task list with one select and turns its rows into task basics for the task
 * manager and the caller's callback. QueueStatements either completes at once or queues the select
 * with a row stream. Streamed rows pass through BasicMaker, OnStatementDone picks up what is left,
 * and OnCompleted reports the end. A list absorbed through TryAbsorb reads nothing itself and
 * takes its result from the shared outcome in OnResult.
 */
#include "storage/task/TaskListLoadCommand.h"

#include <memory>

#include "storage/task/LoadedTaskBasics.h"

namespace ZkTorvane {

CTaskListLoadCommand::~CTaskListLoadCommand() {
    // A command that found the list already loaded has no statements and has completed, so it
    // stays silent here.
    if (!m_completed && !GetStatements().empty()) m_callback.Complete(E_ABORT);
    m_taskMgr = nullptr;
    m_callback.Release();
}

int CTaskListLoadCommand::QueueStatements(ITaskListLoadTarget* taskMgr) {
    ZK_ASSERT_THREAD(m_threadChecker);
    m_taskMgr = os::ComPtr<ITaskListLoadTarget>(taskMgr);
    if (m_taskMgr && m_taskMgr->IsLoadedInitially()) {
        OnCompleted(S_OK);
        return 1;
    }
    AddStatement(std::make_unique<CStorageStatement>(StatementId::kSelectTaskList));
    m_stream = std::make_unique<CRowBatchStream>(&m_maker);
    // Without a started stream, m_stream stays null and OnStatementDone takes the rows from the
    // statement instead.
    if (!m_stream->Start()) m_stream.reset();
    return 0;
}

CRowBatchStream* CTaskListLoadCommand::GetRowStream(size_t position) {
    return position == 0 ? m_stream.get() : nullptr;
}

void CTaskListLoadCommand::BasicMaker::ReadRow(const CSqlRow& row) {
    CTaskListLoadCommand* command = m_command;
    // The callback is looked up for each basic; without one the row is still handed to the task
    // manager and only the report is skipped.
    AddLoadedTaskBasic(command->m_taskMgr.Get(), row, [command](os::IUnknown* basic) {
        if (auto callback = command->m_callback.GetCallback())
            callback->ItemLoaded(command->m_callback.GetSource(), command->m_callback.GetCookie(),
                                 basic);
    });
}

int CTaskListLoadCommand::TryAbsorb(CCommand* command) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // Asked also while this command runs on the worker: it only marks the new one.
    if (m_absorbed || !command || *command->GetTypeId() != kTypeId) return 0;
    auto* absorbed = static_cast<CTaskListLoadCommand*>(command);
    // An absorbed command refuses to absorb in turn, so a third list can only join the outcome of
    // one that was not absorbed itself.
    absorbed->m_absorbed = true;
    // The worker never reads it: set also while this command runs there.
    if (!m_outcome) m_outcome = std::make_shared<HRESULT>(S_OK);
    absorbed->m_outcome = m_outcome;
    return 1;
}

int CTaskListLoadCommand::IsCancelled() { return m_absorbed ? 1 : 0; }

HRESULT CTaskListLoadCommand::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                          uint32_t cookie) {
    ZK_ASSERT_THREAD(m_threadChecker);
    return m_callback.Set(callback, source, cookie);
}

HRESULT CTaskListLoadCommand::OnResult(HRESULT result) {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (!m_absorbed) return CStorageCommand::OnResult(result);
    // The first one completed before: its result is in the shared outcome.
    const HRESULT first = m_outcome ? *m_outcome : S_OK;
    OnCompleted(first);
    return first;
}

bool CTaskListLoadCommand::OnStatementDone(CStorageStatement* statement) {
    ZK_ASSERT_THREAD(m_threadChecker);
    if (statement->GetId() != StatementId::kSelectTaskList) return true;
    // What the loop has not read yet (a reader that stalled) is read now.
    if (m_stream) {
        // Draining here delivers the last items ahead of Complete.
        m_stream->ReadRemaining();
        return true;
    }
    AddLoadedTaskBasics(m_taskMgr.Get(), *statement, [this](os::IUnknown* basic) {
        if (auto callback = m_callback.GetCallback())
            callback->ItemLoaded(m_callback.GetSource(), m_callback.GetCookie(), basic);
    });
    return true;
}

void CTaskListLoadCommand::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_threadChecker);
    // Set before the callbacks, so the destructor does not send a second Complete with E_ABORT.
    m_completed = true;
    if (m_outcome) *m_outcome = result;
    m_callback.Complete(result);
    if (m_taskMgr) m_taskMgr->OnLoadedInitially(result);
}

}  // namespace ZkTorvane
