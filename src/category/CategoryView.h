// CCategoryView: one view of a category (one per view type), or one of the
// manager's aggregate views (no category). It holds its id, type, category, its
// filter (the view type's preset and the category's condition), its sort
// property and the stored task order it was loaded with; the ordered task list, selection,
// sorting and grouping come with the views' own operations. Made by the
// category manager; its category slot (or the manager's aggregate slot) holds
// one reference, scripts others. Interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "category/CategoryInterfaces.h"
#include "category/filter/TaskFilterAnd.h"
#include "category/filter/TaskSortProperty.h"
#include "platform/WeakPtr.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/category/CategoryStorageCommand.h"

namespace ZkTorvane {

class CCategory;
class CTaskBasic;

class CCategoryView : public ICategoryView {
public:
    using Interfaces = os::InterfaceMap<ICategoryView>;
    static constexpr uint32_t kNoViewId = 0xFFFFFFFF;

    CCategoryView(const CCategoryView&) = delete;
    CCategoryView& operator=(const CCategoryView&) = delete;

    // *ppView = a new view of type (REQUIRES: < kViewTypeCount) of category
    // (null: an aggregate view), without an id and with the empty sort
    // property; its filter is the type's preset and the category's id (no
    // category, or the root: tasks outside the private categories). E_FAIL when
    // it cannot be made. Interface thread.
    [[nodiscard]] static HRESULT Create(uint32_t type, CCategory* category,
                                        os::ComPtr<CCategoryView>* ppView);

    // ICategoryView. Interface thread.
    HRESULT GetId(uint32_t* pId) override;
    HRESULT GetType(uint32_t* pType) override;
    HRESULT GetCategory(ICategory** ppCategory) override;

    uint32_t Id() const;
    bool HasId() const { return Id() != kNoViewId; }
    void SetId(uint32_t id);
    uint32_t Type() const;
    // The category, null for an aggregate view or once it has gone.
    CCategory* Category() const;
    const CTaskFilterAnd& GetFilter() const { return *m_filter; }
    const CTaskSortProperty& GetSortProperty() const;
    // The row the view is stored as.
    CategoryViewValues StoredValues() const;
    // The task ids of the view's stored order, as the load gave them.
    void SetStoredOrder(std::vector<uint64_t> taskIds);
    const std::vector<uint64_t>& StoredOrder() const;
    // A task of the view's type changed (mask: TaskChange bits).
    // TODO(Category views): the ordered task list takes, moves and drops it.
    void OnTaskChange(CTaskBasic* basic, uint32_t mask);
    // Whether the view lists a task. TODO(Category views): none until the
    // views hold their task lists.
    bool HoldsTasks() const { return false; }

protected:
    CCategoryView(uint32_t type, CCategory* category, std::unique_ptr<CTaskFilterAnd> filter);
    ~CCategoryView() = default;

private:
    uint32_t m_id GUARDED_BY(m_thread) = kNoViewId;
    const uint32_t m_type;
    const os::WeakPtr<CCategory> m_category;
    const std::unique_ptr<CTaskFilterAnd> m_filter;
    CTaskSortProperty m_sortProperty GUARDED_BY(m_thread);
    std::vector<uint64_t> m_storedOrder GUARDED_BY(m_thread);
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
