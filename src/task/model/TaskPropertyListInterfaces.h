// ITaskPropertyList: chosen properties of one task, {property id, VARIANT} in the
// order they were set, for the sorting and grouping of category views (script
// class "Mabrin.Torvane.TaskPropertyList.Class"). Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/com/Variant.h"

namespace ZkTorvane {

struct ITaskPropertyList : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("BFF0B98C-96FC-4B5C-AB09-A0D53B630240");

    // *pCount = the number of items; E_INVALIDARG for null.
    virtual HRESULT GetCount(uint32_t* pCount) = 0;
    // Item index: *pId and *pValue (a copy the caller clears; the old contents
    // are not read). E_INVALIDARG for a null out pointer; kIndexOutOfRange when index
    // is not below the count. Both left unchanged on failure.
    virtual HRESULT GetItem(uint32_t index, uint32_t* pId, os::VARIANT* pValue) = 0;
    // *pValue = a copy of the value of id; E_INVALIDARG for null, E_FAIL when no
    // item has the id (*pValue unchanged).
    virtual HRESULT GetValue(uint32_t id, os::VARIANT* pValue) = 0;

protected:
    ~ITaskPropertyList() = default;
};

}  // namespace ZkTorvane
