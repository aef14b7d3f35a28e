#include "task/request/TaskReDownloadCommand.h"

#include <array>
#include <span>

#include "foundation/KernelResults.h"
#include "storage/sql/KeyListStatement.h"
#include "storage/sql/SqlFragment.h"
#include "task/core/TaskT.h"

namespace ZkTorvane {

namespace {

// Per family: the reset statement and the file-row statements (one-key, list)
// that fill a remover the task in memory could not fill.
struct FamilyStatements {
    StatementId reset;
    std::array<std::pair<StatementId, StatementId>, 2> rows;
    size_t rowCount;
};

const FamilyStatements* StatementsOf(uint32_t type) {
    static const FamilyStatements kP2sp{
        StatementId::kResetP2spTaskList,
        {{{StatementId::kSelectP2spFileRow, StatementId::kSelectP2spFileRowList}, {}}},
        1};
    static const FamilyStatements kBt{
        StatementId::kResetBtFilesList,
        {{{StatementId::kSelectBtTaskFileRow, StatementId::kSelectBtTaskFileRowList},
          {StatementId::kSelectBtFileRows, StatementId::kSelectBtFileRowsList}}},
        2};
    static const FamilyStatements kEmule{
        StatementId::kResetEmuleTaskList,
        {{{StatementId::kSelectEmuleFileRow, StatementId::kSelectEmuleFileRowList}, {}}},
        1};
    switch (type) {
        case kTaskTypeP2sp:
            return &kP2sp;
        case kTaskTypeBt:
            return &kBt;
        case kTaskTypeEmule:
            return &kEmule;
        default:
            return nullptr;
    }
}

bool IsFileRowStatement(StatementId id) {
    return id >= StatementId::kSelectP2spFileRow && id <= StatementId::kSelectBtFileRowsList;
}

std::unique_ptr<CStorageStatement> ResetStatement(StatementId id, uint64_t taskId) {
    auto statement = std::make_unique<CStorageStatement>(id);
    CSqlFragment ids;
    ids.AppendIdList(std::span<const uint64_t>(&taskId, 1));
    if (!statement->SetTextParam(1, ids)) return nullptr;
    return statement;
}

}  // namespace

CTaskReDownloadCommand::CTaskReDownloadCommand(CTaskBasic* basic,
                                               IReDownloadFileRemoverFactory* removers)
    : m_basic(basic), m_removers(removers) {}

int CTaskReDownloadCommand::IsKindOf(const os::GUID& kind) {
    return kind == kTaskReDownloadCommandId || CStorageCommand::IsKindOf(kind);
}

HRESULT CTaskReDownloadCommand::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                            uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return m_callback.Set(callback, ITaskStartCallback::kIid, source, nullptr, cookie);
}

HRESULT CTaskReDownloadCommand::Prepare() {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_basic) return E_INVALIDARG;
    if (CTaskT* task = m_basic->GetTaskObject()) task->DestroyEngineTask();
    const FamilyStatements* family = StatementsOf(m_basic->GetTypeValue());
    if (!family || !m_removers) return E_FAIL;
    m_remover = m_removers->CreateRemover(m_basic.Get());
    if (!m_remover) return E_FAIL;
    m_filled = m_remover->FillFromTask() ? 1 : 0;

    m_taskId = m_basic->GetTaskId();
    const uint64_t taskId = static_cast<uint64_t>(m_taskId);
    if (!m_filled) {
        for (size_t i = 0; i < family->rowCount; ++i) {
            auto rows = std::make_unique<CTaskIdListStatement>(family->rows[i].first,
                                                               family->rows[i].second);
            if (!rows->BindKeys(1, 1, std::span<const uint64_t>(&taskId, 1))) return E_FAIL;
            AddStatement(std::move(rows));
        }
    }
    // A null entry (a refused fragment) fails the whole command before it writes.
    AddStatement(ResetStatement(family->reset, taskId));
    AddStatement(ResetStatement(StatementId::kResetTaskBaseList, taskId));
    return S_OK;
}

HRESULT CTaskReDownloadCommand::Execute() {
    const HRESULT hr = CStorageCommand::Execute();
    bool kept = !WasRolledBack();
    for (const auto& statement : GetStatements())
        kept = kept && statement && statement->GetResult();
    // The files go only once the rows say the download starts again.
    if (kept && m_remover) m_deleteResult = m_remover->DeleteFiles();
    return hr;
}

int CTaskReDownloadCommand::AfterStatement(size_t position) {
    CStorageStatement* statement = GetStatements()[position].get();
    if (!IsFileRowStatement(statement->GetId()) || !m_remover) return 0;
    for (size_t i = 0; i < statement->GetRowCount(); ++i) {
        const CSqlRow row = statement->GetRow(i);
        int64_t rowTask = 0;
        if (row.GetInt64(0, &rowTask) && rowTask == m_taskId)
            m_remover->FillFromRow(statement->GetId(), row);
    }
    m_filled = 1;
    return 0;
}

void CTaskReDownloadCommand::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    if (FAILED(result)) {
        m_callback.Complete(result);
        return;
    }
    // Destroyed while queued: StandBy would undo the destroy's mark, and a start
    // would download again for a task whose rows and files are going.
    if (m_basic->IsBeingDestroyed()) {
        m_callback.Complete(kEngineRequestTaskGone);
        return;
    }
    m_basic->ResetForRedownload();
    // Restarting over files that could not go would continue from them.
    if (FAILED(m_deleteResult)) {
        m_callback.Complete(m_deleteResult);
        return;
    }
    const HRESULT hr =
        m_basic->QueueStart(false, m_callback.GetCallback(), m_callback.GetCookie(), NoEngineTask);
    // A start refused at its preparation tells nobody: the caller hears it here.
    if (FAILED(hr)) m_callback.Complete(hr);
}

}  // namespace ZkTorvane
