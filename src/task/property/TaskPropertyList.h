// CTaskPropertyList: the list behind ITaskPropertyList. CTaskBasic::GetPropertyValue
// fills it for the category views; the caller that created it holds the only
// reference. Each item owns its VARIANT; the list clears them when it goes away.
// Interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/com/Com.h"
#include "platform/com/Variant.h"
#include "platform/sync/ThreadChecker.h"
#include "task/model/TaskPropertyListInterfaces.h"

namespace ZkTorvane {

class CTaskPropertyList : public ITaskPropertyList {
public:
    using Interfaces = os::InterfaceMap<ITaskPropertyList>;

    CTaskPropertyList(const CTaskPropertyList&) = delete;
    CTaskPropertyList& operator=(const CTaskPropertyList&) = delete;

    // *ppList = a new empty list with one reference; E_OUTOFMEMORY (null) when it
    // cannot be made, E_INVALIDARG for a null pointer. Interface thread.
    [[nodiscard]] static HRESULT Create(CTaskPropertyList** ppList);

    // ITaskPropertyList. Interface thread.
    HRESULT GetCount(uint32_t* pCount) override;
    HRESULT GetItem(uint32_t index, uint32_t* pId, os::VARIANT* pValue) override;
    HRESULT GetValue(uint32_t id, os::VARIANT* pValue) override;

    // Replaces the value of the item with id, keeping its place, or appends a new
    // item; answers the item's index. A value that cannot be copied answers -1
    // and leaves the list as it was. Interface thread.
    int32_t SetValue(uint32_t id, const os::VARIANT& value);

protected:
    CTaskPropertyList() = default;
    ~CTaskPropertyList();

private:
    struct Item {
        uint32_t id;
        os::VARIANT value;
    };

    // The index of the item with id; the item count when there is none.
    size_t IndexOf(uint32_t id) const;

    std::vector<Item> m_items;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
