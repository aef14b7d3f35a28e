// CCategoryViewDescription: a view type, a category id and a category user
// name naming a set of tasks, and the filter that selects them. Made by the
// category manager (ICategoryMgr3), whose face it holds: the searches over it
// reach the command processor through the manager. Interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "category/CategoryMgrInterfaces.h"
#include "category/CategoryViewDescriptionInterfaces.h"
#include "category/filter/TaskFilterAnd.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CCategoryViewDescription : public ICategoryViewDescription {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewDescription>;
    static constexpr uint32_t kNoId = 0xFFFFFFFF;

    explicit CCategoryViewDescription(ICategoryMgr* creator) : m_creator(creator) {}

    // *ppDescription = a new description holding creator (view id and category
    // id -1, view type 0, no user name). E_POINTER for a null out pointer,
    // E_OUTOFMEMORY when it cannot be made. Interface thread.
    [[nodiscard]] static HRESULT CreateForOwner(ICategoryMgr* creator,
                                                ICategoryViewDescription** ppDescription);

    HRESULT GetViewId(uint32_t* pId) override;
    HRESULT SetViewId(uint32_t id) override;
    HRESULT GetCategoryId(uint32_t* pId) override;
    HRESULT SetCategoryId(uint32_t id) override;
    HRESULT GetViewType(uint32_t* pType) override;
    HRESULT SetViewType(uint32_t type) override;
    HRESULT GetCategoryUserName(os::BSTR* pName) override;
    HRESULT SetCategoryUserName(const char16_t* name) override;
    // A new search over these tasks (ICategoryViewSubsetFilter2); E_INVALIDARG
    // for a null keyword or out pointer, or one not pointing to null.
    HRESULT CreateSubsetFilter(uint32_t kind, const char16_t* keyword,
                               os::IUnknown** ppFilter) override;

    // The described tasks' filter: the view type's preset (none for a type past
    // the five), the user name (also when empty), then the category unless it
    // is -1. Interface thread.
    std::unique_ptr<CTaskFilterAnd> BuildTaskFilter() const;
    ICategoryMgr* GetCreator() const { return m_creator.Get(); }

protected:
    ~CCategoryViewDescription() = default;

private:
    uint32_t m_viewId GUARDED_BY(m_thread) = kNoId;
    uint32_t m_categoryId GUARDED_BY(m_thread) = kNoId;
    uint32_t m_viewType GUARDED_BY(m_thread) = 0;
    std::u16string m_userName GUARDED_BY(m_thread);
    const os::ComPtr<ICategoryMgr> m_creator;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
