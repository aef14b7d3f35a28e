/*
 * Gathers the tasks that a search matched, fills them from later base-column rows and hands loaded
 * ones to the search command. The matched rows must come first, because the table rows are read
 * against the m_matches they build. NotifyLoadedTasks then empties that state.
 */
#include "task/load/TaskSearchLoader.h"

#include "storage/task/LoadedTaskBasics.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

// The search loads base columns only, which hold nothing sealed: its loader
// needs no sealer.
CTaskSearchLoader::CTaskSearchLoader(const TaskSearchLoadServices& services,
                                     CTaskSearchLoadCommand& command)
    : CManagerLoadReport(services.loads),
      m_services(services),
      m_command(command),
      m_loader(os::ComObject<CTaskLoader>::Create(static_cast<ITaskLoadReport*>(this), nullptr)) {}

void CTaskSearchLoader::AddMatchedTaskBasics(const CStorageStatement& rows) {
    ZK_ASSERT_THREAD(m_thread);
    for (size_t i = 0; i < rows.GetRowCount(); ++i) {
        CLoadedTaskBasicRow row;
        if (!ReadLoadedTaskBasicRow(rows.GetRow(i), &row)) continue;
        // A task the keeper already has is held as it is; this row's values are not applied to it.
        if (CTaskBasic* basic = m_services.keeper->FindTask(row.taskId)) {
            Hold(basic);
            continue;
        }
        os::ComPtr<os::IUnknown> item;
        // A row that can't be read or added is skipped, and the rest still go on.
        if (FAILED(m_services.basics->AddLoadedTaskBasic(row, item.Put()))) continue;
        if (CTaskBasic* basic = os::ImplementationOf<CTaskBasic>(item.Get())) Hold(basic);
    }
}

void CTaskSearchLoader::ProcessLoadRows(const CStorageStatement& rows) {
    ZK_ASSERT_THREAD(m_thread);
    const int32_t group = StatementTableGroup(rows.GetId());
    // Statements outside the table groups, or at another column level, are ignored.
    if (group == kNoTableGroup || StatementColumnLevel(rows.GetId()) != kBaseColumns) return;
    m_loader->ReadRows(rows, group, kBaseColumns, m_matches);
}

void CTaskSearchLoader::NotifyLoadedTasks() {
    ZK_ASSERT_THREAD(m_thread);
    // Both are emptied together: an id left in m_matches would make Hold skip that task next time.
    m_matches.clear();
    m_held.clear();
}

void CTaskSearchLoader::OnTaskLoaded(CTaskBasic* basic) {
    m_command.ReportFoundTask(static_cast<ITaskBasic*>(basic));
}

void CTaskSearchLoader::Hold(CTaskBasic* basic) {
    // Two rows with task id 7 give one entry in each container, as the second emplace inserts
    // nothing.
    if (!m_matches.emplace(basic->GetTaskId(), basic).second) return;
    m_held.emplace_back(basic);
}

CTaskSearchLoadingCommand::CTaskSearchLoadingCommand(int32_t priority,
                                                     const TaskSearchLoadServices& services)
    : CTaskSearchLoadCommand(priority), m_loader(services, *this) {}

HRESULT CTaskSearchLoadingCommand::Start(ITaskSearchRequest* request) {
    // Checked first, so without services the base Start never runs.
    if (!m_loader.HasServices()) return E_POINTER;
    return CTaskSearchLoadCommand::Start(request, &m_loader);
}

}  // namespace ZkTorvane
