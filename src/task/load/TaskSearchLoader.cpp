#include "task/load/TaskSearchLoader.h"

#include <utility>

#include "storage/LoadedTaskBasics.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

// The search loads base columns only, which hold nothing sealed: its loader
// needs no sealer.
CTaskSearchLoader::CTaskSearchLoader(
    const TaskSearchLoadServices& services,
    const CSearchCallbackHolder<ICategoryViewSubsetFilter2Callback>& completion)
    : m_services(services),
      m_completion(completion),
      m_loader(os::ComObject<CTaskLoader>::Create(static_cast<ITaskLoadReport*>(this), nullptr)) {}

void CTaskSearchLoader::AddMatchedTaskBasics(const CStorageStatement& rows) {
    ZK_ASSERT_THREAD(m_thread);
    // The matches in memory first: the start-up rows' visitor skips them.
    for (size_t i = 0; i < rows.GetRowCount() && m_services.keeper; ++i) {
        CLoadedTaskBasicRow row;
        if (!ReadLoadedTaskBasicRow(rows.GetRow(i), &row)) continue;
        if (CTaskBasic* basic = m_services.keeper->FindTask(row.taskId)) Hold(basic);
    }
    AddLoadedTaskBasics(m_services.basics, rows, [this](os::IUnknown* item) {
        if (CTaskBasic* basic = os::ImplementationOf<CTaskBasic>(item)) Hold(basic);
    });
}

void CTaskSearchLoader::ProcessLoadRows(const CStorageStatement& rows) {
    ZK_ASSERT_THREAD(m_thread);
    const int32_t group = StatementTableGroup(rows.GetId());
    if (group == kNoTableGroup || StatementColumnLevel(rows.GetId()) != kBaseColumns) return;
    if (group == kBtTaskTableGroup) {
        m_btTaskRows = &rows;
        return;
    }
    if (group == kBtFileTableGroup) {
        if (!m_btTaskRows) return;
        m_loader->ReadRows(*std::exchange(m_btTaskRows, nullptr), kBtTaskTableGroup, kBaseColumns,
                           m_matches);
    }
    m_loader->ReadRows(rows, group, kBaseColumns, m_matches);
}

void CTaskSearchLoader::NotifyLoadedTasks() {
    ZK_ASSERT_THREAD(m_thread);
    m_btTaskRows = nullptr;
    m_matches.clear();
    m_held.clear();
}

ITaskLoadFamily* CTaskSearchLoader::GetLoadFamily(uint32_t type) {
    return m_services.loads ? m_services.loads->GetLoadFamily(type) : nullptr;
}

void CTaskSearchLoader::RegisterTask(CTaskBasic* basic) {
    if (m_services.loads) m_services.loads->RegisterTask(basic);
}

void CTaskSearchLoader::OnTaskLoaded(CTaskBasic* basic) {
    // A copy: the caller may set another callback from inside its own.
    os::ComPtr<ICategoryViewSubsetFilter2Callback> callback = m_completion.callback;
    if (callback)
        callback->ItemFound(m_completion.source.Get(), m_completion.cookie,
                            static_cast<ITaskBasic*>(basic));
}

void CTaskSearchLoader::Hold(CTaskBasic* basic) {
    if (!m_matches.emplace(basic->GetTaskId(), basic).second) return;
    m_held.emplace_back(basic);
}

CTaskSearchLoadingCommand::CTaskSearchLoadingCommand(int32_t priority,
                                                     const TaskSearchLoadServices& services)
    : CTaskSearchLoadCommand(priority), m_loader(services, GetCompletion()) {}

HRESULT CTaskSearchLoadingCommand::Start(ITaskSearchRequest* request) {
    return CTaskSearchLoadCommand::Start(request, &m_loader);
}

}  // namespace ZkTorvane
