// CCategoryViewSubsetFilter2: the result of a keyword search over the tasks a
// view description names, run as a search with loading (CTaskSearchLoadCommand)
// with the description's filter: the tasks found are loaded into memory and kept
// in the order the search delivered them. A new search adds to them; two
// subsets of one description unite. Made by the description, which it holds;
// interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "category/CategoryViewDescription.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/task/TaskSearchRequest.h"
#include "task/model/EnumTask.h"

namespace ZkTorvane {

class CTaskBasic;

struct ICategoryViewSubsetFilter2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("D01DB424-C962-46DE-890B-AEA46A24980F");
    // E_POINTER for a null out pointer, E_INVALIDARG for one not pointing to
    // null.
    virtual HRESULT GetViewDescription(ICategoryViewDescription** ppDescription) = 0;
    // Runs the search, ahead of queued storage commands when refresh is not 0;
    // callback (ICategoryViewSubsetFilter2Callback) hears ItemFound per task
    // found, then Complete once, with cookie. E_INVALIDARG for a kind other than
    // 0 and 1 (no callback); a refused submission answers its failure after
    // Complete (E_ABORT).
    virtual HRESULT FilterAsync(uint32_t refresh, os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT GetTaskCount(uint32_t* pCount) = 0;
    // The found tasks, in order.
    virtual HRESULT EnumTask(IEnumTask** ppEnum) = 0;
    // Appends other's tasks (the same description's) this one does not hold:
    // S_FALSE when it has none, E_INVALIDARG for null or another description's.
    virtual HRESULT UnionSubset(ICategoryViewSubsetFilter2* other) = 0;

protected:
    ~ICategoryViewSubsetFilter2() = default;
};

class CCategoryViewSubsetFilter2 : public ICategoryViewSubsetFilter2, public ITaskSearchRequest {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewSubsetFilter2, ITaskSearchRequest>;

    // Serial priority of a refresh: ahead of the storage commands (0).
    static constexpr int32_t kRefreshPriority = -10;

    // *ppFilter = a new filter of description holding it, with kind as given and
    // the keyword (null: empty) for kinds 0 and 1 only. E_FAIL when it cannot be
    // made. Interface thread.
    [[nodiscard]] static HRESULT Create(CCategoryViewDescription* description, uint32_t kind,
                                        const char16_t* keyword,
                                        ICategoryViewSubsetFilter2** ppFilter);

    CCategoryViewSubsetFilter2(CCategoryViewDescription* description, uint32_t kind,
                               std::u16string keyword);

    HRESULT GetViewDescription(ICategoryViewDescription** ppDescription) override;
    HRESULT FilterAsync(uint32_t refresh, os::IUnknown* callback, uint32_t cookie) override;
    HRESULT GetTaskCount(uint32_t* pCount) override;
    HRESULT EnumTask(IEnumTask** ppEnum) override;
    HRESULT UnionSubset(ICategoryViewSubsetFilter2* other) override;

    // ITaskSearchRequest. Interface thread.
    int32_t GetSearchKind() override { return static_cast<int32_t>(m_kind); }
    std::u16string GetKeyword() override { return m_keyword; }
    uint32_t GetCategoryId() override { return kAllCategories; }
    void GetTaskFilter(CTaskFilterSql* pFilter) override;
    void SetResultTaskIds(std::vector<uint64_t>) override {}
    // Keeps the kept basic of task, unless held already.
    void AppendFoundTask(os::IUnknown* task) override;

    const std::vector<os::ComPtr<CTaskBasic>>& FoundTasks() const {
        ZK_ASSERT_THREAD(m_thread);
        return m_found;
    }

protected:
    ~CCategoryViewSubsetFilter2() = default;

private:
    // Appends basic unless held already.
    void Keep(CTaskBasic* basic);

    const os::ComPtr<CCategoryViewDescription> m_description;
    const uint32_t m_kind;
    const std::u16string m_keyword;
    std::vector<os::ComPtr<CTaskBasic>> m_found GUARDED_BY(m_thread);
    std::unordered_set<const CTaskBasic*> m_held GUARDED_BY(m_thread);
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
