// CCategoryViewSubsetFilter: the result of a keyword search over the tasks of a
// category view, run as the view's search command (CTaskSearchCommand) with the
// view's filter: for every task found its basic and its position in the view,
// sorted by that position (unlisted tasks, position -1, last). Two subsets of
// one view unite. Made by the view, whose face it holds; interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "category/CategoryInterfaces.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/task/TaskSearchRequest.h"
#include "task/model/EnumTask.h"

namespace ZkTorvane {

class CCategoryView;
class CTaskBasic;

struct ICategoryViewSubsetFilter : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("99B052FE-4967-4185-A767-0FDD98A989BD");
    // E_POINTER for a null out pointer or one not pointing to null.
    virtual HRESULT GetView(ICategoryView** ppView) = 0;
    // Runs the search; callback (ISubsetFilterCallback) hears Complete once
    // with cookie. E_INVALIDARG for a kind other than 0 and 1 (no callback);
    // a refused submission answers its failure after Complete (E_ABORT).
    virtual HRESULT FilterAsync(os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT GetTaskCount(uint32_t* pCount) = 0;
    // E_INVALIDARG for an index at or past the count.
    virtual HRESULT GetTaskViewIndex(uint32_t index, uint32_t* pPosition) = 0;
    // The found tasks loaded to level at least, in record order.
    virtual HRESULT EnumTask(uint32_t level, IEnumTask** ppEnum) = 0;
    // Merges other's records (the same view's) into these by position: S_FALSE
    // when it has none, E_INVALIDARG for null or another view's.
    virtual HRESULT UnionSubset(ICategoryViewSubsetFilter* other) = 0;

protected:
    ~ICategoryViewSubsetFilter() = default;
};

struct SubsetFilterResultRecord {
    uint64_t taskId = 0;
    os::ComPtr<CTaskBasic> task;  // null when the keeper does not hold it
    uint32_t position = 0xFFFFFFFF;
};

class CCategoryViewSubsetFilter : public ICategoryViewSubsetFilter, public ITaskSearchRequest {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewSubsetFilter, ITaskSearchRequest>;

    // *ppFilter = a new filter of view holding it, with kind and keyword (null:
    // empty) as given. E_FAIL when it cannot be made. Interface thread.
    [[nodiscard]] static HRESULT Create(CCategoryView* view, uint32_t kind, const char16_t* keyword,
                                        ICategoryViewSubsetFilter** ppFilter);

    CCategoryViewSubsetFilter(CCategoryView* view, uint32_t kind, std::u16string keyword);

    HRESULT GetView(ICategoryView** ppView) override;
    HRESULT FilterAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT GetTaskCount(uint32_t* pCount) override;
    HRESULT GetTaskViewIndex(uint32_t index, uint32_t* pPosition) override;
    HRESULT EnumTask(uint32_t level, IEnumTask** ppEnum) override;
    HRESULT UnionSubset(ICategoryViewSubsetFilter* other) override;

    // ITaskSearchRequest. Interface thread.
    int32_t GetSearchKind() override { return static_cast<int32_t>(m_kind); }
    std::u16string GetKeyword() override { return m_keyword; }
    uint32_t GetCategoryId() override { return m_categoryId; }
    void GetTaskFilter(CTaskFilterSql* pFilter) override;
    // Replaces the records, then resolves and sorts them.
    void SetResultTaskIds(std::vector<uint64_t> ids) override;
    void AppendFoundTask(os::IUnknown*) override {}

    const std::vector<SubsetFilterResultRecord>& Records() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_records;
    }

protected:
    ~CCategoryViewSubsetFilter() = default;

private:
    // Each record's basic through the keeper and its position in the view;
    // then the records by position as unsigned.
    void ResolveAndSort();

    const os::ComPtr<CCategoryView> m_view;
    const uint32_t m_kind;
    const std::u16string m_keyword;
    const uint32_t m_categoryId;
    std::vector<SubsetFilterResultRecord> m_records GUARDED_BY(m_thread);
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
