#include "kernel/taskmgr/TaskDestroyCommand.h"

#include <span>
#include <utility>

#include "family/bt/BtTaskFileRemover.h"
#include "foundation/KernelResults.h"
#include "foundation/command/CommandProcessor.h"
#include "kernel/taskmgr/TaskMgr.h"
#include "storage/sql/KeyListStatement.h"
#include "storage/sql/StatementSet.h"
#include "task/basic/TaskBasic.h"
#include "task/core/TaskT.h"

namespace ZkTorvane {

namespace {

// The status of a task being destroyed: outside TaskStatus, so no view or
// scheduler takes it for a live one.
constexpr uint32_t kStatusBeingDestroyed = 11;

bool IsFileRowStatement(StatementId id) {
    return id >= StatementId::kSelectP2spFileRow && id <= StatementId::kSelectBtFileRowsList;
}

bool IsBtRowStatement(StatementId id) {
    return id >= StatementId::kSelectBtTaskFileRow && id <= StatementId::kSelectBtFileRowsList;
}

}  // namespace

CTaskDestroyCommand::CTaskDestroyCommand(CTaskMgr* manager, const DestroyRemoverSettings& settings)
    : m_manager(manager), m_settings(settings) {}

CTaskDestroyCommand::~CTaskDestroyCommand() {
    // Deleted before its completion (refused at submission, or dropped by a
    // stop): its rows stay, so its tasks are put back.
    if (!m_tasks.empty()) Restore(E_ABORT);
    m_callback.Release();
}

int CTaskDestroyCommand::IsKindOf(const os::GUID& kind) {
    return kind == TaskDestroyCommandKind || CStorageCommand::IsKindOf(kind);
}

HRESULT CTaskDestroyCommand::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                         uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return m_callback.Set(callback, source, cookie);
}

void CTaskDestroyCommand::Report(ITaskBasic* basic, HRESULT result) {
    if (auto callback = m_callback.GetCallback())
        (void)callback->ItemDestroyed(m_callback.GetSource(), basic, result,
                                      m_callback.GetCookie());
}

int CTaskDestroyCommand::Prepare(std::span<ITaskBasic* const> faces,
                                 std::span<CTaskBasic* const> basics) {
    ZK_ASSERT_THREAD(m_thread);
    for (size_t i = 0; i < basics.size(); ++i) {
        CTaskBasic* basic = basics[i];
        if (!basic || basic->IsDestroyed() == S_OK) {
            Report(faces[i], S_OK);
            continue;
        }
        // Named again in the same array: reported with the first copy's result.
        auto accepted = m_tasks.find(basic->GetTaskId());
        if (accepted != m_tasks.end() && accepted->second.basic.Get() == basic) {
            ++accepted->second.reports;
            continue;
        }
        if (!basic->IsIdleStatus()) {
            Report(static_cast<ITaskBasic*>(basic), kRefusedInStatus);
            continue;
        }
        const int32_t pinCount = m_manager->GetPinCount(basic);
        if (pinCount > 0 && (m_settings.mode == 3 || m_settings.mode == 4)) {
            Report(static_cast<ITaskBasic*>(basic), kTaskDataFileInUse);
            continue;
        }
        (void)Accept(basic, pinCount);
    }
    if (m_tasks.empty()) {
        m_callback.Complete(m_allDone ? S_OK : S_FALSE);
        return 1;
    }
    AddStatements();
    return 0;
}

bool CTaskDestroyCommand::Accept(CTaskBasic* basic, int32_t pinCount) {
    const uint32_t type = basic->GetTypeValue();
    // A bad stored row: refused before anything is announced.
    if (type != kTaskTypeP2sp && type != kTaskTypeBt && type != kTaskTypeEmule) {
        Report(static_cast<ITaskBasic*>(basic), E_UNEXPECTED);
        return false;
    }
    const uint32_t status = basic->GetStatusValue();
    // Marked before any listener hears of it: a listener that deletes or starts
    // the task again finds it being destroyed, not idle.
    MarkBeingDestroyed(basic);
    m_manager->GetEvents().List<ITaskMgrEvents>().Fire(&ITaskMgrEvents::TaskDestroying,
                                                       static_cast<ITaskMgr*>(m_manager),
                                                       static_cast<ITaskBasic*>(basic));
    m_manager->GetEvents().List<ITaskBasicEvents>().Fire(&ITaskBasicEvents::Uninitializing,
                                                         static_cast<ITaskBasic*>(basic));
    bool filled = false;
    std::unique_ptr<CTaskFileRemover> remover =
        CreateDestroyFileRemover(basic, status, pinCount, m_settings, &filled);
    const int64_t id = basic->GetTaskId();
    if (type == kTaskTypeBt)
        m_btRemovers.push_back(static_cast<CBtTaskFileRemover*>(remover.get()));
    DestroyedTask& task = m_tasks[id];
    task.basic = os::ComPtr<CTaskBasic>(basic);
    task.remover = std::move(remover);
    task.pinCount = pinCount;
    task.status = status;
    if (pinCount > 0) (void)m_manager->PinTask(basic);
    m_manager->NotifyTaskStatusToCategories(basic);
    if (CTaskT* object = basic->GetTaskObject()) object->DestroyEngineTask();

    const uint64_t key = static_cast<uint64_t>(id);
    m_batchIds.push_back(id);
    m_taskBaseIds.push_back(key);
    switch (type) {
        case kTaskTypeP2sp:
            m_p2spIds.push_back(key);
            if (!filled) m_p2spRowIds.push_back(key);
            break;
        case kTaskTypeBt:
            m_btIds.push_back(key);
            if (!filled) m_btRowIds.push_back(key);
            break;
        default:
            m_emuleIds.push_back(key);
            if (!filled) m_emuleRowIds.push_back(key);
            break;
    }
    return true;
}

void CTaskDestroyCommand::AddStatements() {
    auto add = [this](const std::vector<uint64_t>& ids, StatementId one, StatementId list) {
        if (ids.empty()) return;
        auto statement = std::make_unique<CTaskIdListStatement>(one, list);
        // A refused list adds a null entry, which fails the command before it writes.
        if (!statement->BindKeys(1, 1, std::span<const uint64_t>(ids))) statement.reset();
        AddStatement(std::move(statement));
    };
    add(m_p2spRowIds, StatementId::kSelectP2spFileRow, StatementId::kSelectP2spFileRowList);
    add(m_btRowIds, StatementId::kSelectBtTaskFileRow, StatementId::kSelectBtTaskFileRowList);
    add(m_btRowIds, StatementId::kSelectBtFileRows, StatementId::kSelectBtFileRowsList);
    if (!m_btRowIds.empty()) m_lastBtRows = GetStatements().size() - 1;
    add(m_emuleRowIds, StatementId::kSelectEmuleFileRow, StatementId::kSelectEmuleFileRowList);
    add(m_taskBaseIds, StatementId::kDeleteTaskBase, StatementId::kDeleteTaskBaseList);
    add(m_p2spIds, StatementId::kDeleteP2spTask, StatementId::kDeleteP2spTaskList);
    add(m_btIds, StatementId::kDeleteBtTask, StatementId::kDeleteBtTaskList);
    add(m_btIds, StatementId::kDeleteBtFiles, StatementId::kDeleteBtFilesList);
    add(m_emuleIds, StatementId::kDeleteEmuleTask, StatementId::kDeleteEmuleTaskList);
}

HRESULT CTaskDestroyCommand::Execute() {
    for (auto& [id, task] : m_tasks) task.remover->MoveFillToCallingThread();
    return CStorageCommand::Execute();
}

int CTaskDestroyCommand::AfterStatement(size_t position) {
    CStorageStatement* statement = GetStatements()[position].get();
    const StatementId statementId = statement->GetId();
    if (!IsFileRowStatement(statementId)) return 0;
    for (size_t i = 0; i < statement->GetRowCount(); ++i) {
        const CSqlRow row = statement->GetRow(i);
        int64_t rowTask = 0;
        if (!row.GetInt64(0, &rowTask)) continue;
        // A row of a task outside the batch fills nothing.
        auto found = m_tasks.find(rowTask);
        if (found != m_tasks.end()) (void)found->second.remover->FillFromRow(statementId, row, 1);
    }
    if (position == m_lastBtRows && IsBtRowStatement(statementId) && !CheckSharedTorrents())
        return 2;
    return 0;
}

bool CTaskDestroyCommand::CheckSharedTorrents() {
    std::vector<std::vector<uint8_t>> hashes;
    for (CBtTaskFileRemover* remover : m_btRemovers) hashes.push_back(remover->GetInfoHash());
    std::unique_ptr<CStorageStatement> lookup = BuildSharedTorrentLookup(hashes);
    if (!lookup) return true;
    // Read here, before the batch's BitTorrent rows are deleted, in the same savepoint.
    CStatementSet* set = GetStatementSet();
    if (!set || !set->ExecuteInList(lookup.get())) return false;
    for (CBtTaskFileRemover* remover : m_btRemovers)
        remover->CheckSeedFileShared(*lookup, m_batchIds);
    return true;
}

void CTaskDestroyCommand::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    if (FAILED(result) || WasRolledBack()) {
        Restore(FAILED(result) ? result : E_FAIL);
        return;
    }
    auto job = std::make_unique<CTaskDestroyJob>(m_manager, std::exchange(m_tasks, {}),
                                                 m_settings.mode, m_allDone);
    // The job hears the caller as the command did.
    (void)job->SetCallback(m_callback.GetCallback().Get(), m_callback.GetSource(),
                           m_callback.GetCookie());
    // A refused job reports its tasks as it goes (see ~CTaskDestroyJob).
    if (CCommandProcessor* executor = m_manager->GetCommandExecutor())
        (void)executor->Submit(std::unique_ptr<CCommand>(std::move(job)));
}

void CTaskDestroyCommand::MarkBeingDestroyed(CTaskBasic* basic) {
    // An active idle task (waiting to start) holds a reference on the refresh
    // timer, which the status change would have given back.
    const bool active = basic->IsActive();
    (void)basic->SetStatusBits(kStatusBeingDestroyed);
    if (active) m_manager->StopSchedulerTimer();
}

void CTaskDestroyCommand::Restore(HRESULT result) {
    DestroyedTaskMap tasks;
    tasks.swap(m_tasks);
    for (auto& [id, task] : tasks) {
        CTaskBasic* basic = task.basic.Get();
        (void)basic->SetStatusBits(task.status);
        // Only a task the manager still keeps (not one it let go at its
        // shut-down) holds a timer reference again.
        if (basic->IsActive() && m_manager->FindTask(id) == basic) m_manager->StartSchedulerTimer();
        m_manager->NotifyTaskStatusToCategories(basic);
        if (task.pinCount > 0) (void)m_manager->UnpinTask(basic);
        for (uint32_t i = 0; i < task.reports; ++i) Report(static_cast<ITaskBasic*>(basic), result);
    }
    m_callback.Complete(result);
}

}  // namespace ZkTorvane
