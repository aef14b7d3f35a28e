// The completions of a view's sort and of its grouping, as the view reports
// them to the caller of SortTaskAsync and GroupTaskAsync. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"

namespace ZkTorvane {

// source is the view.
struct ICategoryViewSortTaskCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("9E6B7CF6-215F-426B-961B-97331F5733A4");
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~ICategoryViewSortTaskCallback() = default;
};

// source is the view's grouping face.
struct ICategoryViewGroupCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("955F04AF-90B5-439E-B623-E348CB1E865B");
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~ICategoryViewGroupCallback() = default;
};

}  // namespace ZkTorvane
