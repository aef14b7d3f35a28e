// The contracts of a category view's ordered task list: the task groups a
// grouped view hands out, the group key callback the user interface gives it,
// the group description the list keeps, and what the list needs of the view that
// owns it (the view sits above this room and implements ICategoryViewTaskListOwner).
// Interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/Com.h"
#include "platform/com/Variant.h"

namespace ZkTorvane {

class CTaskBasic;
struct ICategoryView;
struct ITaskBasic;
struct ITaskPropertyList;

// Computes a task's group key and compares two keys for a custom group order.
struct ICategoryViewGroupKeyCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("B705DC11-B46A-4656-BD7E-06BE95DC7F32");

    // *pKey (VT_EMPTY on entry) = the group key of task, computed from properties,
    // the task's values of the view's group property ids. The list ignores the
    // result and groups by whatever *pKey holds, of any type.
    virtual HRESULT TaskGroupKey(ITaskBasic* task, ITaskPropertyList* properties,
                                 os::VARIANT* pKey) = 0;
    // *pOrder (in/out) = negative when a orders first, 0 when equal, positive after.
    virtual HRESULT CompareGroup(const os::VARIANT* a, const os::VARIANT* b, int32_t* pOrder) = 0;

protected:
    ~ICategoryViewGroupKeyCallback() = default;
};

// One group of a grouped view: a run of tasks sharing a group key.
struct ICategoryViewTaskGroup : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("56BE3A72-92AA-4D8E-A306-41EB1591960F");

    // *ppView = the group's view with a new reference. E_INVALIDARG for a null
    // pointer or one not pointing to null; E_FAIL once the group left its view.
    virtual HRESULT GetCategoryView(ICategoryView** ppView) = 0;
    // Clears *pKey and makes it a copy of the key (VT_ERROR holding the failure
    // when the copy fails); S_OK. E_INVALIDARG for null.
    virtual HRESULT GetKey(os::VARIANT* pKey) = 0;
    // *pCount = the number of tasks; E_INVALIDARG for null.
    virtual HRESULT GetTaskCount(uint32_t* pCount) = 0;
    // *pIndex = the position of the group's first task in the view; E_INVALIDARG for null.
    virtual HRESULT GetFirstTaskIndex(uint32_t* pIndex) = 0;

protected:
    ~ICategoryViewTaskGroup() = default;
};

// The flag word a user interface keeps on a group; the kernel never reads it.
struct ICategoryViewTaskGroup2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("4F08ABEC-BD9C-47E2-9FCD-D5A84BC716D9");

    // Sets the bits of mask when on, clears them otherwise; S_OK.
    virtual HRESULT SetFlag(uint32_t mask, bool on) = 0;
    // *pValue = the flag word AND mask; E_INVALIDARG for null.
    virtual HRESULT GetFlag(uint32_t mask, uint32_t* pValue) = 0;

protected:
    ~ICategoryViewTaskGroup2() = default;
};

// How a view groups its tasks: grouping is in force while propertyIds is not
// empty. Group order 0 groups by ascending keys, any other by descending keys
// (the sort asks the callback's CompareGroup for orders other than 0 and 1).
struct CategoryViewGroupDescription {
    std::vector<uint32_t> propertyIds;
    uint32_t groupOrder = 0;
    os::ComPtr<ICategoryViewGroupKeyCallback> keyCallback;
    uint32_t groupCookie = 0xFFFFFFFF;
};

// What a task list asks of the view that owns it. The view outlives its list.
struct ICategoryViewTaskListOwner {
    // True when the view's filter still takes task (a task the list re-offers
    // after applying an order). Interface thread.
    virtual bool MatchesViewFilter(CTaskBasic* task) = 0;
    // *ppView = the view with a new reference; a failure leaves it null.
    // Interface thread.
    virtual HRESULT GetCategoryView(ICategoryView** ppView) = 0;

protected:
    ~ICategoryViewTaskListOwner() = default;
};

}  // namespace ZkTorvane
