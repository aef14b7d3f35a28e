// CCategory: one node of the category tree: a named folder with its texts,
// icon, optional user name and passwords (a private category), its ordered
// children and up to five views (one per view type). Every change of a stored
// property or of the tree's shape is stored through a category storage command
// and announced on the manager's event lists. The parent's child list holds
// one reference (the manager holds the root), scripts others. Tasks link to
// their category weakly (ITaskCategory::GetTaskLink), so a task never reaches a
// category that has gone, and a category that a task names is never deleted.
// The category reaches its manager through a weak pointer: once the manager has
// uninitialized or gone, what would need it answers kKernelNotReady. Interface
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "category/CategoryEventsInterfaces.h"
#include "category/CategoryInterfaces.h"
#include "category/filter/ViewTypeFilter.h"
#include "platform/WeakPtr.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "storage/category/CategoryLoadCommand.h"
#include "storage/category/CategoryStorageCommand.h"
#include "task/model/EnumTask.h"

namespace ZkTorvane {

class CCategoryMgr;
class CCategoryView;
class CTaskBasic;

class CCategory : public ICategory, public ICategory2, public ITaskCategory {
public:
    using Interfaces = os::InterfaceMap<ICategory, ICategory2>;
    static constexpr uint32_t kRootId = 0xFFFFFFFF;

    CCategory(const CCategory&) = delete;
    CCategory& operator=(const CCategory&) = delete;

    // *ppCategory = a new category with id (kRootId for the root) of manager,
    // outside any tree; E_FAIL when it cannot be made. Interface thread.
    [[nodiscard]] static HRESULT Create(CCategoryMgr* manager, uint32_t id,
                                        os::ComPtr<CCategory>* ppCategory);

    // ICategory. Interface thread.
    HRESULT GetId(uint32_t* pId) override;
    HRESULT GetParent(ICategory** ppParent) override;
    HRESULT GetIndex(uint32_t* pPosition) override;
    HRESULT CreateChild(int32_t position, ICategory** ppChild) override;
    HRESULT DestroyChild(int32_t position) override;
    HRESULT InsertChild(ICategory** ppCategories, uint32_t count, int32_t position) override;
    HRESULT GetChild(uint32_t position, ICategory** ppChild) override;
    HRESULT GetChildCount(uint32_t* pCount) override;
    HRESULT EnumChild(IEnumCategory** ppEnum) override;
    HRESULT MoveChild(const uint32_t* positions, uint32_t count, uint32_t target) override;
    HRESULT CreateView(uint32_t type, ICategoryView** ppView) override;
    HRESULT DestroyView(uint32_t type) override;
    HRESULT GetView(uint32_t type, ICategoryView** ppView) override;
    HRESULT EnumView(IEnumCategoryView** ppEnum) override;
    HRESULT InsertTask(ITaskBasic** ppTasks, uint32_t count) override;
    HRESULT CreateMovingFileTaskInserter(os::IUnknown* first, uint32_t second,
                                         os::IUnknown** ppInserter) override;
    HRESULT HasTask(bool withDescendants) override;
    HRESULT GetAllTask(bool withChildren, ITaskBasic*** pppTasks, uint32_t* pCount) override;
    HRESULT ReleaseAllTask(ITaskBasic** ppTasks) override;
    HRESULT EnumTask(bool withChildren, IEnumTask** ppEnum) override;
    HRESULT SetName(const char16_t* name) override;
    HRESULT GetName(os::BSTR* pName) override;
    HRESULT SetDescription(const char16_t* description) override;
    HRESULT GetDescription(os::BSTR* pDescription) override;
    HRESULT SetDefaultPath(const char16_t* path) override;
    HRESULT GetDefaultPath(os::BSTR* pPath) override;
    HRESULT SetIconIndex(int32_t index) override;
    HRESULT GetIconIndex(int32_t* pIndex) override;
    HRESULT SetIconPath(const char16_t* path) override;
    HRESULT GetIconPath(os::BSTR* pPath) override;

    // ICategory2. Interface thread.
    HRESULT SetUserName(const char16_t* name) override;
    HRESULT GetUserName(os::BSTR* pName) override;
    HRESULT SetPassword(const char16_t* password) override;
    HRESULT GetPassword(os::BSTR* pPassword) override;
    HRESULT SetPasswordV2(const uint8_t* bytes, uint32_t length) override;
    HRESULT GetPasswordV2(uint8_t** ppBytes, uint32_t* pLength) override;
    HRESULT ReleasePasswordV2Data(uint8_t* bytes) override;

    // ITaskCategory. Interface thread.
    uint32_t GetCategoryId() override;
    std::u16string GetCategoryUserName() override;
    os::WeakPtr<ITaskCategory> GetTaskLink() override;

    // The tree, for the manager. Interface thread.
    os::WeakPtr<CCategory> GetWeakPtr();
    ICategory* Face() { return static_cast<ICategory*>(this); }
    uint32_t Id() const;
    CCategory* Parent() const;
    bool IsPrivate() const;
    size_t GetChildCount() const;
    // Null out of range.
    CCategory* GetChildAt(size_t position) const;
    // The position among the parent's children; 0 for the root.
    size_t GetIndexInParent() const;
    // Inserts child (REQUIRES: outside any tree) at position (-1 or past the end
    // appends) and answers its index.
    size_t InsertChildAt(int32_t position, CCategory* child);
    // Takes the child at position (REQUIRES: in range) out of the tree.
    os::ComPtr<CCategory> RemoveChildAt(size_t position);
    // Whether this is ancestor or lies below it.
    bool IsInSubtreeOf(const CCategory* ancestor) const;
    CCategoryView* GetViewByType(uint32_t type) const;
    // Fills an empty slot with view (REQUIRES: a view of this category).
    void SetView(os::ComPtr<CCategoryView> view);
    // Depth-first, pre-order, this category first.
    CCategory* FindByName(std::u16string_view name, bool includePrivate);
    CCategory* FindByUserName(std::u16string_view name);
    CCategoryView* FindViewById(uint32_t id);
    // Calls visit(CCategoryView*) for every view of the subtree, depth-first,
    // pre-order, each category's views in type order.
    template <class Visit>
    void ForEachView(Visit&& visit);
    // No children, no view holding a task, no task naming it.
    bool IsEmpty() const;
    bool HasTasksInViews(bool recursive) const;
    // The task's category becomes this one (none for the root) and the change
    // is dispatched (kTaskChangeCategory).
    void AddTask(CTaskBasic* basic);
    // The task leaves this category: its category becomes none, and this
    // category's views drop it.
    void RemoveTask(CTaskBasic* basic);
    // A task loaded into this category: linked, and the views are told
    // (kTaskChangeLoaded).
    void AttachLoadedTask(CTaskBasic* basic);
    // A task's user-read flag changed: the views that list it tell their
    // unread count.
    void NotifyUnreadChanged(CTaskBasic* basic);
    // Lets this category's view of type add its tasks loaded to level at
    // least to tasks, then (recursive) every descendant's, depth-first.
    void CollectViewTasks(uint32_t type, bool recursive, uint32_t level, CEnumTask* tasks) const;
    // Tears every view down, firing as a destroyed view does.
    void DestroyAllViews();
    // Stores bytes as the account password (no event).
    [[nodiscard]] HRESULT SetAccountPassword(std::span<const uint8_t> bytes);
    const std::vector<uint8_t>& GetAccountPassword() const;
    // The fields of a stored row, stored again nowhere.
    void LoadFields(const CategoryRowValues& row);
    // The children's ids in order, for the tree commands.
    std::vector<int32_t> GetChildIds() const;
    // The rows of the views that have an id.
    std::vector<CategoryViewValues> GetStoredViews() const;

protected:
    CCategory(CCategoryMgr* manager, uint32_t id);
    ~CCategory();
    friend class os::ComObject<CCategory>;
    // Children and views go first, each told Uninitializing and Uninitialized.
    void FinalRelease();

private:
    // The manager while it is initialized, else null.
    CCategoryMgr* Manager() const;
    void SetParent(CCategory* parent);
    // Uninitializing, current view cleared, [CategoryViewDestroying,] slot
    // emptied, Uninitialized, [CategoryViewDestroyed]; the view is held until
    // the last event has fired.
    void TearDownView(uint32_t type, bool destroyed);
    // The shape of the text and byte setters: refused without a manager, nothing
    // for the value held, else stored, written through command and announced.
    template <class Value, class Build>
    HRESULT StoreProperty(Value* field, Value value, Build&& build,
                          HRESULT (ICategoryEvents::*event)(ICategory*));

    const os::WeakPtr<CCategoryMgr> m_manager;
    const uint32_t m_id;
    CCategory* m_parent GUARDED_BY(m_thread) = nullptr;
    std::u16string m_name GUARDED_BY(m_thread);
    std::u16string m_description GUARDED_BY(m_thread);
    std::u16string m_defaultPath GUARDED_BY(m_thread);
    std::u16string m_iconPath GUARDED_BY(m_thread);
    std::u16string m_userName GUARDED_BY(m_thread);
    std::u16string m_password GUARDED_BY(m_thread);
    int32_t m_iconIndex GUARDED_BY(m_thread) = 0;
    std::vector<uint8_t> m_accountPassword GUARDED_BY(m_thread);
    std::vector<uint8_t> m_passwordV2 GUARDED_BY(m_thread);
    std::vector<os::ComPtr<CCategory>> m_children GUARDED_BY(m_thread);
    std::array<os::ComPtr<CCategoryView>, kViewTypeCount> m_views GUARDED_BY(m_thread);
    [[no_unique_address]] os::ThreadChecker m_thread;
    // The tasks' links: any left means a task names this category.
    os::WeakPtrFactory<ITaskCategory> m_taskLinks{this};
    os::WeakPtrFactory<CCategory> m_weak{this};
};

template <class Visit>
void CCategory::ForEachView(Visit&& visit) {
    ZK_ASSERT_THREAD(m_thread);
    for (const os::ComPtr<CCategoryView>& view : m_views) {
        if (view) visit(view.Get());
    }
    for (const os::ComPtr<CCategory>& child : m_children) child->ForEachView(visit);
}

}  // namespace ZkTorvane
