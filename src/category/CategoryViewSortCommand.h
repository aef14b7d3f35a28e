// The commands behind a view's sorts and groupings (SortTaskAsync,
// GroupTaskAsync, CancelGroup, RefreshSortIfNeeded): Prepare orders the view at
// once from the tasks in memory (task mode) when it can, or appends the
// view-order query whose rows order it when they arrive (row mode); completion
// fires TaskSorted (sort) or routes TaskGrouped (group), then the caller's
// Complete. Each holds its view, so a view released while its command waits
// is still there when the rows come. Serial storage commands made by the view,
// owned by the executor once submitted. Interface thread.
#pragma once

#include <cstdint>

#include "category/filter/TaskSortProperty.h"
#include "category/list/CategoryViewListInterfaces.h"
#include "platform/com/Com.h"
#include "storage/SearchCallbackHolder.h"
#include "storage/StorageCommand.h"

namespace ZkTorvane {

class CCategoryView;
struct ICategoryViewGroupCallback;
struct ICategoryViewSortTaskCallback;

class CCategoryViewSortCommand : public CStorageCommand {
public:
    // Keeps view (a reference), flag (handed to TaskSorted), a copy of property
    // and of group (null: no grouping). With no sort key and no group property
    // there is nothing to do. Otherwise, when some key or group property has a
    // column and a listed task has no task object, appends the view-order query;
    // else orders the view now. S_OK; E_FAIL when the query cannot be built.
    [[nodiscard]] HRESULT Prepare(CCategoryView* view, const CTaskSortProperty& property,
                                  uint32_t flag, const CategoryViewGroupDescription* group);
    // callback: ICategoryViewSortTaskCallback (null: none); E_NOINTERFACE without it.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    // The query's rows order the view.
    bool OnStatementDone(CStorageStatement* statement) override;
    // Makes property the view's, fires TaskSorted(view, flag) whatever the
    // result, then Complete.
    void OnCompleted(HRESULT result) override;

    // Orders view's listed tasks by property (and group: null none) from the tasks
    // in memory, forms the groups and makes property the view's sort property. A
    // view without a sort property saves its order first, for a later restore.
    static void ApplyOrderToLoadedTasks(CCategoryView* view, const CTaskSortProperty& property,
                                        const CategoryViewGroupDescription* group);
    // The same from the rows of the view-order query built for property and
    // group: one record per row of a listed task (its first row; rows of
    // tasks no longer listed are skipped), read leniently (a missing or NULL
    // column reads as 0 or empty).
    static void ApplyOrderFromRows(const CStorageStatement& rows, CCategoryView* view,
                                   const CTaskSortProperty& property,
                                   const CategoryViewGroupDescription* group);

protected:
    const CategoryViewGroupDescription* Grouping() const;
    // The result the caller's Complete hears: S_OK for a command without statements.
    static HRESULT CallerResult(HRESULT result);

    os::ComPtr<CCategoryView> m_view;
    uint32_t m_flag = 0;
    CTaskSortProperty m_property;
    CategoryViewGroupDescription m_group;

private:
    CSearchCallbackHolder<ICategoryViewSortTaskCallback> m_completion;
};

class CCategoryViewGroupCommand final : public CCategoryViewSortCommand {
public:
    // callback: ICategoryViewGroupCallback (null: none); E_NOINTERFACE without it.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    // Routes TaskGrouped, then Complete; the order application set the sort property.
    void OnCompleted(HRESULT result) override;

private:
    CSearchCallbackHolder<ICategoryViewGroupCallback> m_completion;
};

}  // namespace ZkTorvane
