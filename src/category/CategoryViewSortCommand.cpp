/*
 * Carries out a view's sort or group request and reports its end. Prepare stores the request, then
 * either orders the list at once or appends one query, whose rows OnStatementDone later turns into
 * the same order. Both ways build one record per task and meet in ApplyRecords, which sorts the
 * records, cuts them into groups and updates the view. The stored view, property and group must
 * stay unchanged from Prepare to completion, since the query and the handling of its rows both
 * rely on them.
 */
#include "category/CategoryViewSortCommand.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "category/CategoryInterfaces.h"
#include "category/CategoryView.h"
#include "category/TaskSortRecord.h"
#include "category/filter/TaskPropertyColumns.h"
#include "platform/com/VariantCompare.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {
namespace {

bool Groups(const CategoryViewGroupDescription* group) {
    return group && !group->propertyIds.empty();
}

// Sorts the records, forms the groups over them and hands both to the view.
void ApplyRecords(CCategoryView* view, const CTaskSortContext& context,
                  std::vector<CTaskSortRecord>* pRecords, const CTaskSortProperty& property,
                  const CategoryViewGroupDescription* group) {
    // Sorting comes first because a group is a run of neighbouring records, and its first index is
    // a position in the sorted order.
    SortTaskRecords(context, pRecords);
    const std::vector<CTaskSortRecord>& records = *pRecords;
    std::vector<int64_t> ids;
    ids.reserve(records.size());
    std::vector<os::ComPtr<CCategoryViewTaskGroup>> groups;
    for (uint32_t index = 0; index < records.size(); ++index) {
        const CTaskSortRecord& record = records[index];
        ids.push_back(record.taskId);
        if (!context.IsGrouping()) continue;
        // A record without a key (its list or key could not be made) joins the
        // group before it: no key of its own can be compared.
        CCategoryViewTaskGroup* current = groups.empty() ? nullptr : groups.back().Get();
        // With sorted keys 1, 1, 2, 3, index 2 closes the first group with 2 - 0 = 2 tasks and
        // index 3 closes the second with 3 - 2 = 1.
        if (current &&
            (!record.hasGroupKey || os::VariantEquals(record.groupKey.value(), current->Key())))
            continue;
        if (current) current->SetTaskCount(index - current->FirstTaskIndex());
        os::ComPtr<CCategoryViewTaskGroup> made;
        // If no group can be made, the record falls to the group before it, if there is one: that
        // group stays last in the vector and its count is set again later.
        if (FAILED(view->CreateGroup(&made))) continue;
        made->SetFirstTaskIndex(index);
        if (record.hasGroupKey) (void)made->SetKey(record.groupKey.value());
        groups.push_back(std::move(made));
    }
    // The loop closes a group when the next one starts, so the last is still open: for the four
    // keys above it gets 4 - 3 = 1.
    if (!groups.empty()) {
        CCategoryViewTaskGroup* last = groups.back().Get();
        last->SetTaskCount(static_cast<uint32_t>(ids.size()) - last->FirstTaskIndex());
    }
    view->SetGroupDescription(Groups(group) ? group : nullptr);
    // Listed tasks missing from ids are not lost: in a plain sort they follow the ordered ones.
    view->ApplyOrder(ids, 0, context.IsGrouping() ? &groups : nullptr);
    view->SetSortProperty(property);
}

}  // namespace

HRESULT CCategoryViewSortCommand::Prepare(CCategoryView* view, const CTaskSortProperty& property,
                                          uint32_t flag,
                                          const CategoryViewGroupDescription* group) {
    m_view = os::ComPtr<CCategoryView>(view);
    m_flag = flag;
    m_property = property;
    // A null group is stored as an empty description, which Grouping() turns back into null.
    if (group) {
        m_group = *group;
    } else {
        m_group = CategoryViewGroupDescription();
    }
    const bool grouping = Groups(Grouping());
    // Returning here adds no statement and leaves the order alone, but completion still runs and
    // fires its event.
    if (property.IsEmpty() && !grouping) return S_OK;
    const bool needsColumns =
        !property.NeedsNoColumn() || (grouping && !PropertyIdsNeedNoColumn(m_group.propertyIds));
    if (needsColumns) {
        // One task without its task object sends the whole order to the query, so the two modes
        // never mix within one sort. Reading an active, out-of-date view here can re-sort it
        // first, and that TaskSorted then precedes this command's own.
        for (uint32_t i = 0; i < view->GetTaskCount(); ++i) {
            CTaskBasic* task = view->GetTaskAt(i);
            if (task && task->GetTaskObject()) continue;
            auto query = view->BuildOrderQuery(&m_property, Grouping());
            if (!query) return E_FAIL;
            AddStatement(std::move(query));
            return S_OK;
        }
    }
    // Also reached for an empty view, and for unloaded tasks when no key or group property needs a
    // column.
    ApplyOrderToLoadedTasks(view, m_property, Grouping());
    return S_OK;
}

HRESULT CCategoryViewSortCommand::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                              uint32_t cookie) {
    return m_completion.Set(callback, source, cookie);
}

bool CCategoryViewSortCommand::OnStatementDone(CStorageStatement* statement) {
    if (statement->GetId() == StatementId::kSelectTaskColumns)
        ApplyOrderFromRows(*statement, m_view.Get(), m_property, Grouping());
    return true;
}

HRESULT CCategoryViewSortCommand::CallerResult(HRESULT result) {
    // A command whose work Prepare did has no statement, which the base
    // completes with S_FALSE: the order was applied all the same.
    return result == S_FALSE ? S_OK : result;
}

void CCategoryViewSortCommand::OnCompleted(HRESULT result) {
    result = CallerResult(result);
    // Needed when Prepare had nothing to do, as ApplyRecords never ran then. It precedes the event
    // so that a listener asking for the sort property gets the new one.
    m_view->SetSortProperty(m_property);
    m_view->FireTaskSorted(m_flag);
    if (m_completion.callback)
        (void)m_completion.callback->Complete(m_completion.source.Get(), result,
                                              m_completion.cookie);
}

void CCategoryViewSortCommand::ApplyOrderToLoadedTasks(CCategoryView* view,
                                                       const CTaskSortProperty& property,
                                                       const CategoryViewGroupDescription* group) {
    // Group key callbacks run below and may release the view, so this reference keeps it alive to
    // the end.
    const os::ComPtr<CCategoryView> held(view);
    // Must precede ApplyRecords, which changes both order and property. After 1,2,3,4 is sorted by
    // name and then by size, the second sort skips this, and 1,2,3,4 is still what a restore
    // brings back.
    if (view->GetSortProperty().IsEmpty()) view->SaveCurrentOrder();
    const CTaskSortContext context(property, group, TaskSortMode::kTask);
    const CCategoryViewTaskList& list = view->TaskList();
    // Taken before any key callback runs: it may change the list.
    std::vector<os::ComPtr<CTaskBasic>> tasks;
    tasks.reserve(list.GetCount());
    for (uint32_t i = 0; i < list.GetCount(); ++i) tasks.emplace_back(list.GetTaskAt(i));
    std::vector<CTaskSortRecord> records;
    records.reserve(tasks.size());
    for (const os::ComPtr<CTaskBasic>& task : tasks)
        records.push_back(context.MakeRecord(task.Get(), nullptr));
    ApplyRecords(view, context, &records, property, group);
}

void CCategoryViewSortCommand::ApplyOrderFromRows(const CStorageStatement& rows,
                                                  CCategoryView* view,
                                                  const CTaskSortProperty& property,
                                                  const CategoryViewGroupDescription* group) {
    const os::ComPtr<CCategoryView> held(view);
    if (view->GetSortProperty().IsEmpty()) view->SaveCurrentOrder();
    const CTaskSortContext context(property, group, TaskSortMode::kRow);
    // Only the listed tasks: a task that left the view while the query waited
    // still has its row, but ApplyOrder would skip it and its group count.
    const CCategoryViewTaskList& list = view->TaskList();
    std::unordered_map<int64_t, os::ComPtr<CTaskBasic>> listed;
    listed.reserve(list.GetCount());
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        CTaskBasic* task = list.GetTaskAt(i);
        listed.emplace(task->GetTaskId(), task);
    }
    // With tasks 1 to 4 listed and rows for 4, 99, 2, 2, this takes task 4 with row 0 and task 2
    // with row 2. Tasks 1 and 3 get no record. Matching is finished before MakeRecord runs, as key
    // callbacks may change the list.
    std::vector<std::pair<os::ComPtr<CTaskBasic>, size_t>> taken;
    taken.reserve(rows.GetRowCount());
    for (size_t i = 0; i < rows.GetRowCount(); ++i) {
        int64_t id = -1;
        if (!rows.GetRow(i).GetInt64(0, &id)) continue;
        auto found = listed.find(id);
        if (found == listed.end()) continue;
        taken.emplace_back(std::move(found->second), i);
        listed.erase(found);  // a repeated id counts once
    }
    std::vector<CTaskSortRecord> records;
    records.reserve(taken.size());
    for (const auto& [task, index] : taken) {
        const CSqlRow row = rows.GetRow(index);
        records.push_back(context.MakeRecord(task.Get(), &row));
    }
    ApplyRecords(view, context, &records, property, group);
}

// The pointer refers to the command's own member, so it is valid no longer than the command.
const CategoryViewGroupDescription* CCategoryViewSortCommand::Grouping() const {
    return m_group.propertyIds.empty() ? nullptr : &m_group;
}

// The holder here is this class's own, for a different callback interface; the base's private one
// stays unset.
HRESULT CCategoryViewGroupCommand::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                               uint32_t cookie) {
    return m_completion.Set(callback, source, cookie);
}

// Does not call the base, so a request with no key and no group property leaves the view's sort
// property as it was.
void CCategoryViewGroupCommand::OnCompleted(HRESULT result) {
    result = CallerResult(result);
    m_view->RouteGrouped();
    if (m_completion.callback)
        (void)m_completion.callback->Complete(m_completion.source.Get(), result,
                                              m_completion.cookie);
}

}  // namespace ZkTorvane
