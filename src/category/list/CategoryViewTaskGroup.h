// CCategoryViewTaskGroup: one group of a grouped view, a contiguous run of the
// view's tasks that share a group key. Its task list keeps first index and
// count in step with the entries and cuts the group from its view when it drops
// it, so a group a script still holds answers E_FAIL for its view rather than
// reaching a view that is gone. Interface thread; the last reference ends it.
#pragma once

#include <cstdint>

#include "category/list/CategoryViewListInterfaces.h"
#include "platform/com/Com.h"
#include "platform/com/Variant.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CCategoryViewTaskGroup : public ICategoryViewTaskGroup, public ICategoryViewTaskGroup2 {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewTaskGroup, ICategoryViewTaskGroup2>;

    CCategoryViewTaskGroup(const CCategoryViewTaskGroup&) = delete;
    CCategoryViewTaskGroup& operator=(const CCategoryViewTaskGroup&) = delete;

    // *ppGroup = a new group of view (not counted; null for none) with an empty
    // key, one reference; E_OUTOFMEMORY (null) when it cannot be made.
    // Interface thread.
    [[nodiscard]] static HRESULT Create(ICategoryViewTaskListOwner* view,
                                        os::ComPtr<CCategoryViewTaskGroup>* ppGroup);

    // ICategoryViewTaskGroup. Interface thread.
    HRESULT GetCategoryView(ICategoryView** ppView) override;
    HRESULT GetKey(os::VARIANT* pKey) override;
    HRESULT GetTaskCount(uint32_t* pCount) override;
    HRESULT GetFirstTaskIndex(uint32_t* pIndex) override;
    // ICategoryViewTaskGroup2. Interface thread.
    HRESULT SetFlag(uint32_t mask, bool on) override;
    HRESULT GetFlag(uint32_t mask, uint32_t* pValue) override;

    // Makes the key a copy of key; a failure to copy leaves it empty and is
    // answered. Interface thread.
    [[nodiscard]] HRESULT SetKey(const os::VARIANT& key);
    const os::VARIANT& Key() const { return m_key.value(); }
    void SetFirstTaskIndex(uint32_t index) { m_firstTaskIndex = index; }
    void SetTaskCount(uint32_t count) { m_taskCount = count; }
    uint32_t FirstTaskIndex() const { return m_firstTaskIndex; }
    uint32_t TaskCount() const { return m_taskCount; }
    // The position after the group's last task.
    uint32_t EndIndex() const { return m_firstTaskIndex + m_taskCount; }
    // Cuts the group from its view, for good. Interface thread.
    void LeaveView() { m_view = nullptr; }

protected:
    explicit CCategoryViewTaskGroup(ICategoryViewTaskListOwner* view) : m_view(view) {}
    ~CCategoryViewTaskGroup() = default;

private:
    ICategoryViewTaskListOwner* m_view;
    os::ScopedVariant m_key;
    uint32_t m_taskCount = 0;
    uint32_t m_firstTaskIndex = 0;
    uint32_t m_flags = 0;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
