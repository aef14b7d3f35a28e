/*
 * Rebuilds the stored categories and views in steps that alternate between two threads. On the
 * worker, AfterStatement turns view rows into further order queries and notes in m_orderQueryViews
 * which view each serves. On the interface thread, OnStatementDone builds the tree, then files the
 * views in m_entries, then uses up one entry for each order query that brought rows. OnCompleted
 * orders the entries still left and reports the end. Categories have to be handled before views,
 * because a view is looked up through its category.
 */
#include "storage/category/CategoryLoadCommand.h"

#include "storage/category/CategoryStorageCommand.h"
#include "storage/category/CategoryTreeOrder.h"
#include "storage/secret/SecretColumns.h"

namespace ZkTorvane {

namespace {

constexpr size_t kAccountPasswordBytes = 16;
constexpr int32_t kViewTypes = 5;

// The result of GetInt32 is ignored: value starts as the fallback and keeps it when the column
// yields no number.
int32_t Int(const CSqlRow& row, int column, int32_t fallback) {
    int32_t value = fallback;
    row.GetInt32(column, &value);
    return value;
}

std::u16string Text(const CSqlRow& row, int column) {
    std::u16string_view text;
    return row.GetText(column, &text) ? std::u16string(text) : std::u16string();
}

// A password blob opened, cut to limit bytes; none for NULL or a sealed value
// that does not open.
std::optional<std::vector<uint8_t>> SecretBlob(CSecretSealer& sealer, const CSqlRow& row,
                                               int column, size_t limit) {
    std::vector<uint8_t> bytes;
    if (ReadSecretBlob(sealer, row, column, &bytes) != S_OK) return std::nullopt;
    // Shortens only: with a limit of 16, a value of 20 bytes becomes 16 and one of 2 bytes stays
    // 2.
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

// Types 0 to 4 pass. The fallback -1 used for an unreadable type fails, and so does 5.
bool IsViewType(int32_t type) { return type >= 0 && type < kViewTypes; }

// The SortProperty column; a NULL or text one reads as no sort property.
int64_t PackedSortProperty(const CSqlRow& row) {
    int64_t packed = kNoSortProperty;
    row.GetInt64(6, &packed);
    return packed;
}

}  // namespace

int CCategoryLoadCommand::QueueStatements() {
    ZK_ASSERT_THREAD(m_thread);
    // Both bits are needed: a state word of 2 gives 2 & 6 = 2, not 6, and the load is still
    // queued.
    if ((m_target->GetStateWord() & kCategoriesLoadedBits) == kCategoriesLoadedBits) {
        // m_entries is empty here, so this reports no view; the caller still gets its Complete.
        OnCompleted(S_OK);
        return 1;
    }
    // Categories go first: AssignViewId finds no view for a category that has not been created
    // yet.
    AddStatement(std::make_unique<CStorageStatement>(StatementId::kSelectCategories));
    AddStatement(std::make_unique<CStorageStatement>(StatementId::kSelectCategoryViews));
    return 0;
}

int CCategoryLoadCommand::TryAbsorb(CCommand* command) {
    ZK_ASSERT_THREAD(m_thread);
    // Asked also while this command runs on the worker: it only marks the new one.
    if (m_absorbed || !command || *command->GetTypeId() != CategoryLoadCommandKind) return 0;
    // The cast relies on the kind compared above. From here on the other command answers
    // IsCancelled with 1.
    static_cast<CCategoryLoadCommand*>(command)->m_absorbed = true;
    return 1;
}

int CCategoryLoadCommand::IsCancelled() { return m_absorbed ? 1 : 0; }

HRESULT CCategoryLoadCommand::OnResult(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_absorbed) return CStorageCommand::OnResult(result);
    // Goes round the base class and straight to the completion, so this load's own callback hears
    // Complete with its own cookie. It has no entries, so no category or view is reported a second
    // time.
    OnCompleted(S_OK);
    return S_OK;
}

HRESULT CCategoryLoadCommand::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                          uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    return m_completion.Set(callback, source, cookie);
}

HRESULT CCategoryLoadCommand::GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                                          uint32_t* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    m_completion.Get(ppCallback, ppSource, pCookie);
    return S_OK;
}

int CCategoryLoadCommand::AfterStatement(size_t position) {
    // Points at the statement itself and not at its slot in the list, because AddStatement below
    // extends that list while the rows are still being read.
    const CStorageStatement* rows = GetStatements()[position].get();
    // The order queries appended below end here as well, so they add no further statements.
    if (rows->GetId() != StatementId::kSelectCategoryViews) return 0;
    for (size_t i = 0; i < rows->GetRowCount(); ++i) {
        const CSqlRow row = rows->GetRow(i);
        const int32_t type = Int(row, 1, -1);
        if (!IsViewType(type)) continue;
        const int32_t viewId = Int(row, 0, -1);
        auto query =
            m_target->BuildViewOrderQuery(Int(row, 2, -1), viewId, type, PackedSortProperty(row));
        if (!query) continue;
        // Noted before the move. Moving the unique_ptr leaves the statement at the same address,
        // so OnStatementDone can look it up by that pointer.
        m_orderQueryViews[query.get()] = viewId;
        AddStatement(std::move(query));
    }
    return 0;
}

bool CCategoryLoadCommand::OnStatementDone(CStorageStatement* statement) {
    ZK_ASSERT_THREAD(m_thread);
    if (statement->GetId() == StatementId::kSelectCategories) {
        BuildCategoryTree(*statement);
        return true;
    }
    if (statement->GetId() == StatementId::kSelectCategoryViews) {
        LoadViews(*statement);
        return true;
    }
    // Only order queries get this far. The tasks have to be in their categories before the first
    // view is ordered; the bit keeps later queries from assigning them again.
    if ((m_target->GetStateWord() & kPendingTasksAssignedBit) == 0) m_target->AssignPendingTasks();
    auto query = m_orderQueryViews.find(statement);
    // A query without rows leaves its view to the completion, which orders it from
    // the tasks it already holds.
    if (query == m_orderQueryViews.end() || statement->GetRowCount() == 0) return true;
    auto entry = m_entries.find(query->second);
    // The worker builds queries without checking the category, so a view that AssignViewId refused
    // has a query but no entry.
    if (entry == m_entries.end()) return true;
    m_target->ApplyViewOrder(entry->second.view, statement, entry->second.orderData,
                             entry->second.packedSortProperty);
    // Copied out because erase destroys the entry. Erasing it also keeps OnCompleted from ordering
    // and reporting this view again.
    os::IUnknown* view = entry->second.view;
    m_entries.erase(entry);
    ReportView(view);
    return true;
}

void CCategoryLoadCommand::BuildCategoryTree(const CStorageStatement& rows) {
    std::vector<CategoryLink> links;
    links.reserve(rows.GetRowCount());
    for (size_t i = 0; i < rows.GetRowCount(); ++i) {
        const CSqlRow row = rows.GetRow(i);
        links.push_back({Int(row, 0, -1), Int(row, 1, -1), Int(row, 2, -1)});
    }
    // One link was pushed per row, so ordered.row indexes both links and rows. The parent comes
    // from the ordering and not from the row, to keep the tree in step with the cycle-safe order.
    for (const OrderedCategory& ordered : OrderCategoryRows(links)) {
        const CSqlRow row = rows.GetRow(ordered.row);
        CategoryRowValues values;
        values.id = links[ordered.row].id;
        values.parentId = ordered.parentId;
        values.name = Text(row, 4);
        values.description = Text(row, 5);
        values.defaultPath = Text(row, 6);
        values.iconIndex = Int(row, 7, 0);
        values.iconPath = Text(row, 8);
        values.userName = Text(row, 9);
        // A password that does not open stays empty (ReadSecretText clears it).
        (void)ReadSecretText(*m_sealer, row, 10, &values.password);
        values.accountPassword = SecretBlob(*m_sealer, row, 11, kAccountPasswordBytes);
        // SIZE_MAX means no cut, unlike the account password above.
        values.passwordV2 = SecretBlob(*m_sealer, row, 12, SIZE_MAX);
        os::IUnknown* category = m_target->CreateLoadedCategory(values);
        if (!category) continue;
        // The local reference keeps the callback alive through the call, even if the callback
        // replaces itself by SetCallback.
        os::ComPtr<ICategoryLoadCallback> callback = m_completion.callback;
        if (callback)
            callback->CategoryLoaded(m_completion.source.Get(), m_completion.cookie, category);
    }
}

void CCategoryLoadCommand::LoadViews(const CStorageStatement& rows) {
    for (size_t i = 0; i < rows.GetRowCount(); ++i) {
        const CSqlRow row = rows.GetRow(i);
        const int32_t type = Int(row, 1, -1);
        // The same test as in AfterStatement, so a row skipped there gets no entry here.
        if (!IsViewType(type)) continue;
        const int32_t viewId = Int(row, 0, -1);
        os::IUnknown* view = m_target->AssignViewId(Int(row, 2, -1), type, viewId);
        if (!view) continue;
        const uint8_t* bytes = nullptr;
        size_t count = 0;
        // With no blob read, bytes and count stay null and 0, and the view has no stored order
        // data.
        row.GetBlob(5, &bytes, &count);
        m_entries[viewId] = {view, UnpackOrderData(bytes, count), PackedSortProperty(row)};
    }
}

void CCategoryLoadCommand::ReportView(os::IUnknown* view) {
    os::ComPtr<ICategoryLoadCallback> callback = m_completion.callback;
    if (callback)
        callback->CategoryViewLoaded(m_completion.source.Get(), m_completion.cookie, view);
}

void CCategoryLoadCommand::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    // After a full load the stored view ids have already raised the id counter through
    // AssignViewId, so ids given out here come after them.
    m_target->StoreNewViews();
    // Still needed when no order query was handled, for example when there are no view rows.
    if ((m_target->GetStateWord() & kPendingTasksAssignedBit) == 0) m_target->AssignPendingTasks();
    // Views whose query brought no rows keep the order of the tasks they hold.
    std::map<int32_t, ViewEntry> left = std::move(m_entries);
    // A moved-from map is valid but its content is unspecified; clear makes it empty for certain.
    m_entries.clear();
    // The map runs by ascending view id, so view 1 is reported before view 30 whatever the row
    // order was.
    for (auto& [viewId, entry] : left) {
        m_target->ApplyViewOrder(entry.view, nullptr, entry.orderData, entry.packedSortProperty);
        ReportView(entry.view);
    }
    os::ComPtr<ICategoryLoadCallback> callback = m_completion.callback;
    if (callback) callback->Complete(m_completion.source.Get(), result, m_completion.cookie);
}

}  // namespace ZkTorvane
