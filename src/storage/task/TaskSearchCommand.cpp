/*
 * Turns a search request into one bound SQL statement and carries the rows back to it. Start picks
 * the name or display-name builder, which splices the view's filter into the text and binds
 * keyword and category as values. Once the statement has run, OnStatementDone gives the ids to the
 * request itself, while OnCompleted reports the result to the callback set by SetCallback. The two
 * deliveries are independent, so a search without a callback still fills its request.
 */
#include "storage/task/TaskSearchCommand.h"

namespace ZkTorvane {

std::u16string SearchPattern(std::u16string_view keyword) {
    std::u16string pattern = u"%";
    pattern += keyword;
    pattern += u'%';
    return pattern;
}

bool ApplyTaskFilter(CStorageStatement* statement, const CTaskFilterSql& filter) {
    // Without a condition every task passes: an unset splice point would fail the
    // statement instead.
    const bool ok = filter.sql.GetText().empty() ? statement->SetTextParam(1, CSqlLiteral(u"1"))
                                                 : statement->SetTextParam(1, filter.sql);
    // Parameter indexes are zero-based while the SQL numbers start at one: the first value goes to
    // index 9 for "?10", the second to index 10 for "?11".
    for (size_t i = 0; i < filter.textValues.size(); ++i)
        statement->SetTextValueFromString(kFilterFirstParam - 1 + i, filter.textValues[i]);
    return ok;
}

namespace {

// Null means the filter was refused; Start turns that into E_INVALIDARG.
std::unique_ptr<CStorageStatement> Search(StatementId id, const CTaskFilterSql& filter) {
    auto statement = std::make_unique<CStorageStatement>(id);
    if (!ApplyTaskFilter(statement.get(), filter)) return nullptr;
    return statement;
}

// The flag travels beside the id: category 3 binds 0 and 3, kAllCategories binds 1 and its own
// value.
int32_t AllFlag(uint32_t categoryId) { return categoryId == kAllCategories ? 1 : 0; }

}  // namespace

std::unique_ptr<CStorageStatement> CTaskSearchCommand::BuildNameSearch(
    std::u16string_view keyword, uint32_t categoryId, const CTaskFilterSql& filter) {
    auto statement = Search(StatementId::kSearchByName, filter);
    if (!statement) return nullptr;
    statement->SetInt32Param(0, AllFlag(categoryId));
    statement->SetInt32Param(1, static_cast<int32_t>(categoryId));
    statement->SetTextValueFromString(2, SearchPattern(keyword));
    return statement;
}

std::unique_ptr<CStorageStatement> CTaskSearchCommand::BuildDisplayNameSearch(
    std::u16string_view keyword, uint32_t categoryId, const CTaskFilterSql& filter) {
    auto statement = Search(StatementId::kSearchBtByDisplayName, filter);
    if (!statement) return nullptr;
    // The parameter order differs from the name search: here the keyword comes first, then flag
    // and category.
    statement->SetTextValueFromString(0, SearchPattern(keyword));
    statement->SetInt32Param(1, AllFlag(categoryId));
    statement->SetInt32Param(2, static_cast<int32_t>(categoryId));
    return statement;
}

HRESULT CTaskSearchCommand::Start(ITaskSearchRequest* request) {
    ZK_ASSERT_THREAD(m_thread);
    if (!request) return E_POINTER;
    const int32_t kind = request->GetSearchKind();
    if (kind != kSearchByName && kind != kSearchByDisplayName) return E_INVALIDARG;
    CTaskFilterSql filter;
    request->GetTaskFilter(&filter);
    // The builders take a view of the keyword, so this copy has to live until they return.
    const std::u16string keyword = request->GetKeyword();
    auto statement = kind == kSearchByName
                         ? BuildNameSearch(keyword, request->GetCategoryId(), filter)
                         : BuildDisplayNameSearch(keyword, request->GetCategoryId(), filter);
    if (!statement) return E_INVALIDARG;
    // Kept only once a statement exists, so a refused filter leaves the command without a new
    // request or statement.
    m_request = os::ComPtr<ITaskSearchRequest>(request);
    AddStatement(std::move(statement));
    return S_OK;
}

HRESULT CTaskSearchCommand::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                        uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return m_completion.Set(callback, source, cookie);
}

HRESULT CTaskSearchCommand::GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                                        uint32_t* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    m_completion.Get(ppCallback, ppSource, pCookie);
    return S_OK;
}

bool CTaskSearchCommand::OnStatementDone(CStorageStatement* statement) {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<uint64_t> ids;
    ids.reserve(statement->GetRowCount());
    for (size_t i = 0; i < statement->GetRowCount(); ++i) {
        int64_t id = 0;
        statement->GetRow(i).GetInt64(0, &id);
        ids.push_back(static_cast<uint64_t>(id));
    }
    if (m_request) m_request->SetResultTaskIds(std::move(ids));
    return true;
}

void CTaskSearchCommand::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    // Kept alive across the call: the callback may drop its last other reference.
    os::ComPtr<ISubsetFilterCallback> callback = m_completion.callback;
    if (callback) callback->Complete(m_completion.source.Get(), result, m_completion.cookie);
}

}  // namespace ZkTorvane
