/*
 * Searches the stored tasks for a keyword and, within the same command, reads the base rows of the
 * matches of types 1 to 3. Start queues one search statement; once it has run, AfterStatement
 * sorts the matching ids by type on the DB worker and appends the loads that run next. On the
 * interface thread OnStatementDone hands each row set to the loader, whose finds come back through
 * ReportFoundTask, and OnCompleted ends the search. Start must succeed before submission, since
 * OnStatementDone relies on the loader it stores.
 */
#include "storage/task/TaskSearchLoadCommand.h"

#include "storage/sql/KeyListStatement.h"
#include "storage/task/TaskSearchCommand.h"

namespace ZkTorvane {

namespace {

// Counted from zero, with the task id in column 0; both search statements must keep this layout.
constexpr int kTypeColumn = 2;

std::unique_ptr<CStorageStatement> SearchRows(StatementId id, std::u16string_view keyword,
                                              const CTaskFilterSql& filter) {
    auto statement = std::make_unique<CStorageStatement>(id);
    if (!ApplyTaskFilter(statement.get(), filter)) return nullptr;
    // Filter values bind from kFilterFirstParam (10) on, so the keyword at index 0 cannot
    // overwrite one.
    statement->SetTextValueFromString(0, SearchPattern(keyword));
    return statement;
}

// A new search statement must be listed here, or its matches are not loaded and its rows reach the
// loader as load rows.
bool IsSearchRows(StatementId id) {
    return id == StatementId::kSearchLoadByName || id == StatementId::kSearchLoadBtByDisplayName;
}

}  // namespace

std::unique_ptr<CStorageStatement> CTaskSearchLoadCommand::BuildNameSearchRows(
    std::u16string_view keyword, const CTaskFilterSql& filter) {
    return SearchRows(StatementId::kSearchLoadByName, keyword, filter);
}

std::unique_ptr<CStorageStatement> CTaskSearchLoadCommand::BuildDisplayNameSearchRows(
    std::u16string_view keyword, const CTaskFilterSql& filter) {
    return SearchRows(StatementId::kSearchLoadBtByDisplayName, keyword, filter);
}

HRESULT CTaskSearchLoadCommand::Start(ITaskSearchRequest* request, ITaskSearchLoader* loader) {
    ZK_ASSERT_THREAD(m_thread);
    if (!request || !loader) return E_POINTER;
    const int32_t kind = request->GetSearchKind();
    if (kind != kSearchByName && kind != kSearchByDisplayName) return E_INVALIDARG;
    CTaskFilterSql filter;
    request->GetTaskFilter(&filter);
    const std::u16string keyword = request->GetKeyword();
    auto statement = kind == kSearchByName ? BuildNameSearchRows(keyword, filter)
                                           : BuildDisplayNameSearchRows(keyword, filter);
    if (!statement) return E_INVALIDARG;
    // Stored only once the statement exists: after a refused Start m_request stays null, so the
    // destructor sends no E_ABORT on top of the returned error.
    m_request = os::ComPtr<ITaskSearchRequest>(request);
    m_loader = loader;
    AddStatement(std::move(statement));
    return S_OK;
}

HRESULT CTaskSearchLoadCommand::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                            uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return m_completion.Set(callback, source, cookie);
}

HRESULT CTaskSearchLoadCommand::GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                                            uint32_t* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    m_completion.Get(ppCallback, ppSource, pCookie);
    return S_OK;
}

void CTaskSearchLoadCommand::ReportFoundTask(os::IUnknown* task) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_request) m_request->AppendFoundTask(task);
    // A copy: the caller may set another callback from inside its own.
    os::ComPtr<ICategoryViewSubsetFilter2Callback> callback = m_completion.callback;
    if (callback) callback->ItemFound(m_completion.source.Get(), m_completion.cookie, task);
}

int CTaskSearchLoadCommand::AfterStatement(size_t position) {
    const CStorageStatement* rows = GetStatements()[position].get();
    // Load statements stop here, so their rows are not taken for matches and queue no further
    // loads.
    if (!IsSearchRows(rows->GetId())) return 0;
    std::vector<uint64_t> p2sp, bt, emule;
    for (size_t i = 0; i < rows->GetRowCount(); ++i) {
        int64_t id = 0;
        int64_t type = 0;
        rows->GetRow(i).GetInt64(0, &id);
        rows->GetRow(i).GetInt64(kTypeColumn, &type);
        // Matches of types 0, 1, 2 and 4 give one id each to p2sp and bt; the other two are
        // dropped.
        std::vector<uint64_t>* list = type == 1   ? &p2sp
                                      : type == 2 ? &bt
                                      : type == 3 ? &emule
                                                  : nullptr;
        if (list) list->push_back(static_cast<uint64_t>(id));
    }
    // The bt ids serve two loads, task rows before file rows, and the table's order is the order
    // in which loads are appended.
    const struct {
        const std::vector<uint64_t>& ids;
        StatementId oneTask;
        StatementId list;
    } loads[] = {{p2sp, StatementId::kLoadP2spBase, StatementId::kLoadP2spBaseList},
                 {bt, StatementId::kLoadBtBase, StatementId::kLoadBtBaseList},
                 {bt, StatementId::kLoadBtFileBase, StatementId::kLoadBtFileBaseList},
                 {emule, StatementId::kLoadEmuleBase, StatementId::kLoadEmuleBaseList}};
    for (const auto& load : loads) {
        // A search without matches therefore stays a single statement.
        if (load.ids.empty()) continue;
        auto statement = std::make_unique<CTaskIdListStatement>(load.oneTask, load.list);
        if (!statement->BindKeys(1, 1, load.ids)) continue;
        AddStatement(std::move(statement));
    }
    return 0;
}

bool CTaskSearchLoadCommand::OnStatementDone(CStorageStatement* statement) {
    ZK_ASSERT_THREAD(m_thread);
    // The search runs first, so the basics are made before any load rows need them.
    if (IsSearchRows(statement->GetId())) {
        m_loader->AddMatchedTaskBasics(*statement);
    } else {
        m_loader->ProcessLoadRows(*statement);
    }
    return true;
}

void CTaskSearchLoadCommand::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    // Set before anything is told, so that the destructor does not send a second Complete.
    m_completed = true;
    if (m_loader) m_loader->NotifyLoadedTasks();
    TellComplete(result);
}

CTaskSearchLoadCommand::~CTaskSearchLoadCommand() {
    ZK_ASSERT_THREAD(m_thread);
    // The loader is not told: it may be a member of the derived class, gone by
    // now, and it lets its matches go when it goes.
    if (m_request && !m_completed) TellComplete(E_ABORT);
}

void CTaskSearchLoadCommand::TellComplete(HRESULT result) {
    // The local reference keeps the callback alive if it is replaced during its own Complete.
    os::ComPtr<ICategoryViewSubsetFilter2Callback> callback = m_completion.callback;
    if (callback) callback->Complete(m_completion.source.Get(), result, m_completion.cookie);
}

}  // namespace ZkTorvane
