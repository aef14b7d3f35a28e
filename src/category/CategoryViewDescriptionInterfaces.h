// ICategoryViewDescription: a set of tasks named the way a category view would
// hold them (view type, category, category user name), without a view object;
// keyword searches run over it. Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"

namespace ZkTorvane {

struct ICategoryViewDescription : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("64AB2AC2-49A2-4930-BE56-6BBA13BABC96");
    // Getters: E_INVALIDARG for a null out pointer. Setters store any value.
    virtual HRESULT GetViewId(uint32_t* pId) = 0;
    virtual HRESULT SetViewId(uint32_t id) = 0;
    // -1: no restriction to one category.
    virtual HRESULT GetCategoryId(uint32_t* pId) = 0;
    virtual HRESULT SetCategoryId(uint32_t id) = 0;
    virtual HRESULT GetViewType(uint32_t* pType) = 0;
    virtual HRESULT SetViewType(uint32_t type) = 0;
    // A new copy for the caller to free; E_INVALIDARG also for *pName set.
    virtual HRESULT GetCategoryUserName(os::BSTR* pName) = 0;
    // Null stores the empty name.
    virtual HRESULT SetCategoryUserName(const char16_t* name) = 0;
    // A keyword search over the described tasks. E_INVALIDARG for a null
    // keyword, a null out pointer or one not pointing to null.
    virtual HRESULT CreateSubsetFilter(uint32_t kind, const char16_t* keyword,
                                       os::IUnknown** ppFilter) = 0;

protected:
    ~ICategoryViewDescription() = default;
};

}  // namespace ZkTorvane
