/*
 * Implements one category of the category tree: its ordered children, one view slot per view type,
 * its stored properties and the tasks assigned to it. Changes pass through the manager, which
 * takes storage commands by Submit and carries the event lists; it is held weakly, so calls that
 * need it answer kKernelNotReady once it is gone. Tasks are not listed here: a task points at its
 * category, and views or the task source tell which tasks belong. Listeners run in the middle of
 * many operations and may change the tree, so objects are held by local references across those
 * calls.
 */
#include "category/Category.h"

#include <algorithm>
#include <map>
#include <new>
#include <utility>

#include "category/CategoryMgr.h"
#include "category/CategoryView.h"
#include "category/EnumCategory.h"
#include "category/TaskArray.h"
#include "foundation/KernelResults.h"
#include "platform/text/BstrOut.h"
#include "task/basic/TaskBasic.h"
#include "task/model/EnumTask.h"

namespace ZkTorvane {

namespace {

// Accepts null, so a neighbour looked up past either end of a child list becomes kNoCategoryId
// without a separate test.
int32_t IdOf(const CCategory* category) {
    return category ? static_cast<int32_t>(category->Id()) : kNoCategoryId;
}

}  // namespace

// Without a manager the weak pointer is empty and Manager() answers null, the same as after the
// manager has gone.
CCategory::CCategory(CCategoryMgr* manager, uint32_t id)
    : m_manager(manager ? manager->GetWeakPtr() : os::WeakPtr<CCategoryMgr>()), m_id(id) {}

CCategory::~CCategory() = default;

HRESULT CCategory::Create(CCategoryMgr* manager, uint32_t id, os::ComPtr<CCategory>* ppCategory) {
    *ppCategory = os::ComObject<CCategory>::Create(manager, id);
    return *ppCategory ? S_OK : E_FAIL;
}

// Takes the category out of the manager's register first, then detaches the children one by one,
// then closes the views. Nothing is deleted from storage here, so the views are torn down with
// destroyed set to false and their rows remain.
void CCategory::FinalRelease() {
    ZK_ASSERT_THREAD(m_thread);
    CCategoryMgr* manager = Manager();
    if (manager) manager->ForgetCategory(this);
    while (!m_children.empty()) {
        // Held through its Uninitialized: listeners may still touch it there.
        os::ComPtr<CCategory> child = m_children.front();
        if (manager)
            manager->Events().List<ICategoryEvents>().Fire(&ICategoryEvents::Uninitializing,
                                                           child->Face());
        (void)RemoveChildAt(0);
        if (manager)
            manager->Events().List<ICategoryEvents>().Fire(&ICategoryEvents::Uninitialized,
                                                           child->Face());
    }
    for (uint32_t type = 0; type < kViewTypeCount; ++type) {
        if (m_views[type]) TearDownView(type, false);
    }
}

CCategoryMgr* CCategory::Manager() const { return m_manager.get(); }

// ICategory.

HRESULT CCategory::GetId(uint32_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pId) return E_INVALIDARG;
    *pId = m_id;
    return S_OK;
}

// Like the other getters that return an object, it wants *ppParent to be null on entry, so that a
// reference the caller still holds is not overwritten. A category without a parent answers E_FAIL.
HRESULT CCategory::GetParent(ICategory** ppParent) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppParent || *ppParent) return E_INVALIDARG;
    if (!m_parent) return E_FAIL;
    *ppParent = os::ComPtr<ICategory>(m_parent->Face()).Detach();
    return S_OK;
}

// A category without a parent answers position 0 and S_OK, just as a first child does.
HRESULT CCategory::GetIndex(uint32_t* pPosition) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pPosition) return E_INVALIDARG;
    *pPosition = static_cast<uint32_t>(GetIndexInParent());
    return S_OK;
}

// The manager creates the child and places it. The caller's pointer is filled before ChildCreated
// fires.
HRESULT CCategory::CreateChild(int32_t position, ICategory** ppChild) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppChild || *ppChild) return E_INVALIDARG;
    CCategoryMgr* manager = Manager();
    if (!manager) return kKernelNotReady;
    os::ComPtr<CCategory> child;
    HRESULT hr =
        manager->CreateChildCategory(this, position, manager->GetCategoryViewTypes(), &child);
    if (FAILED(hr)) return hr;
    *ppChild = os::ComPtr<ICategory>(child->Face()).Detach();
    manager->Events().List<ICategoryEvents>().Fire(&ICategoryEvents::ChildCreated, Face(),
                                                   child->Face());
    return S_OK;
}

// Removes a child only when it is empty. The delete is queued before anything changes in memory,
// so a refused command leaves the tree as it was. After that listeners hear ChildDestroying while
// the child is still in place, and ChildDestroyed once it has lost its views, its parent and its
// entry in the manager.
HRESULT CCategory::DestroyChild(int32_t position) {
    ZK_ASSERT_THREAD(m_thread);
    if (position < 0 || static_cast<size_t>(position) >= m_children.size()) return kNoChildCategory;
    // Keeps the child alive after it leaves the list, since ChildDestroyed still passes its face.
    os::ComPtr<CCategory> child = m_children[position];
    if (!child->IsEmpty()) return kCategoryNotEmpty;
    CCategoryMgr* manager = Manager();
    if (!manager) return kKernelNotReady;
    auto command = std::make_unique<CCategoryDeleteCommand>();
    // The command gets the sibling ids as they stand before the removal, plus the place: for
    // children 4, 7, 9 and position 1 that is the whole list and 1.
    HRESULT hr = command->DeleteCategory(GetChildIds(), static_cast<size_t>(position));
    if (FAILED(hr)) return hr;
    hr = manager->Submit(std::move(command));
    if (FAILED(hr)) return hr;
    auto& events = manager->Events().List<ICategoryEvents>();
    events.Fire(&ICategoryEvents::ChildDestroying, Face(), child->Face());
    child->DestroyAllViews();
    // The listeners may have moved the children: take the child where it is now.
    const auto at = std::find(m_children.begin(), m_children.end(), child);
    if (at != m_children.end()) (void)RemoveChildAt(static_cast<size_t>(at - m_children.begin()));
    manager->ForgetCategory(child.Get());
    events.Fire(&ICategoryEvents::ChildDestroyed, Face(), child->Face());
    return S_OK;
}

// Moves existing categories under this one, in the order of the array, wherever they were before.
// Null entries are skipped, and a position that is negative or past the end appends. The position
// counts in the list after the moved category has been taken out: in A, B, C, moving A to 1 gives
// B, A, C.
HRESULT CCategory::InsertChild(ICategory** ppCategories, uint32_t count, int32_t position) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppCategories || count == 0) return E_INVALIDARG;
    CCategoryMgr* manager = Manager();
    if (!manager) return kKernelNotReady;
    // Every element is checked before anything moves: one of this tree, neither
    // the root nor this category or one above it (a cycle).
    std::vector<CCategory*> moved;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ppCategories[i]) continue;
        CCategory* category = manager->FindCategoryByFace(ppCategories[i]);
        if (!category || IsInSubtreeOf(category)) return E_INVALIDARG;
        moved.push_back(category);
    }
    std::vector<CategoryMove> records;
    int32_t at = position;
    for (CCategory* category : moved) {
        // RemoveChildAt drops the old parent's reference, which may be the last one; without this
        // the category could be gone before it is inserted again.
        os::ComPtr<CCategory> held(category);
        CCategory* oldParent = category->Parent();
        const size_t oldIndex = category->GetIndexInParent();
        CategoryMove record;
        record.id = IdOf(category);
        // The old neighbours must be read before the removal shifts the list. Moving 5 out of 3,
        // 5, 8 records 3 and 8; at either end the missing neighbour is kNoCategoryId.
        record.oldPreceding =
            oldIndex > 0 ? IdOf(oldParent->GetChildAt(oldIndex - 1)) : kNoCategoryId;
        record.oldFollowing = IdOf(oldParent->GetChildAt(oldIndex + 1));
        (void)oldParent->RemoveChildAt(oldIndex);
        const size_t index = InsertChildAt(at, category);
        record.newParent = IdOf(this);
        record.newPreceding = index > 0 ? IdOf(GetChildAt(index - 1)) : kNoCategoryId;
        record.newFollowing = IdOf(GetChildAt(index + 1));
        records.push_back(record);
        // The next category goes right behind this one. It also turns an appending position of -1
        // into a real index: with two children the first lands at 2 and the next at 3.
        at = static_cast<int32_t>(index + 1);
    }
    if (!records.empty()) {
        HRESULT hr = manager->Submit(CCategoryStorageCommand::MoveCategory(records));
        if (FAILED(hr)) return hr;
    }
    // Listeners get the caller's own array, with its null entries, in one event for the whole
    // call.
    manager->Events().List<ICategoryEvents>().Fire(&ICategoryEvents::ChildInserted, Face(),
                                                   ppCategories, count);
    return S_OK;
}

HRESULT CCategory::GetChild(uint32_t position, ICategory** ppChild) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppChild || *ppChild) return E_INVALIDARG;
    if (position >= m_children.size()) return kIndexOutOfRange;
    *ppChild = os::ComPtr<ICategory>(m_children[position]->Face()).Detach();
    return S_OK;
}

HRESULT CCategory::GetChildCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = static_cast<uint32_t>(m_children.size());
    return S_OK;
}

// Leaves out private children, so it can yield fewer than GetChildCount reports; GetChild still
// reaches them by position.
HRESULT CCategory::EnumChild(IEnumCategory** ppEnum) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppEnum || *ppEnum) return E_INVALIDARG;
    os::ComPtr<CEnumCategory> children;
    HRESULT hr = CEnumCategory::CreateInstance(&children);
    if (FAILED(hr)) return hr;
    for (const os::ComPtr<CCategory>& child : m_children) {
        if (!child->IsPrivate()) children->Add(child->Face());
    }
    *ppEnum = os::ComPtr<IEnumCategory>(children.Get()).Detach();
    return S_OK;
}

// Moves the children at the given positions as one block to the target. With A to F, moving 1 and
// 2 to 4 gives A, D, E, B, C, F; moving 4 to 1 gives A, E, B, C, D, F. The block keeps the order
// its children had in the tree, whatever the order of the positions. This method fires no event
// itself.
HRESULT CCategory::MoveChild(const uint32_t* positions, uint32_t count, uint32_t target) {
    ZK_ASSERT_THREAD(m_thread);
    if (!positions || count == 0) return E_INVALIDARG;
    const size_t children = m_children.size();
    std::vector<uint32_t> sorted(positions, positions + count);
    // Sorting makes the range check a look at the last element, puts duplicates side by side and
    // lets one pass split the children.
    std::sort(sorted.begin(), sorted.end());
    if (sorted.back() >= children) return kIndexOutOfRange;
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return E_INVALIDARG;
    if (target >= children) return E_FAIL;
    CCategoryMgr* manager = Manager();
    if (!manager) return kKernelNotReady;

    // Taken before the split below, which moves the pointers out of m_children and leaves nulls
    // there.
    const std::vector<int32_t> before = GetChildIds();
    std::vector<os::ComPtr<CCategory>> block, others;
    size_t next = 0;
    for (size_t i = 0; i < children; ++i) {
        const bool inBlock = next < sorted.size() && sorted[next] == i;
        if (inBlock) ++next;
        (inBlock ? block : others).push_back(std::move(m_children[i]));
    }
    // Counts the block members at or before the target. Positions 1 and 2 with target 4 give 2, so
    // start is 4 - 2 + 1 = 3 among the remaining A, D, E, F. The positions are distinct, so the
    // count is at most target + 1 and the subtraction cannot go below zero.
    const size_t atOrBefore = static_cast<size_t>(
        std::upper_bound(sorted.begin(), sorted.end(), target) - sorted.begin());
    // Children from before the target end after the child that stood there,
    // children from after it before it.
    const size_t start = atOrBefore > 0 ? target - atOrBefore + 1 : target;
    others.insert(others.begin() + static_cast<ptrdiff_t>(start),
                  std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    m_children = std::move(others);

    const std::vector<int32_t> after = GetChildIds();
    std::map<int32_t, int32_t> nextIds;
    // The move changes only the order, so each id is in both lists and the search finds it. The
    // last child has no follower and gets kNoCategoryId.
    const auto followerIn = [](const std::vector<int32_t>& ids, int32_t id) {
        const auto at = std::find(ids.begin(), ids.end(), id);
        return at + 1 < ids.end() ? *(at + 1) : kNoCategoryId;
    };
    for (int32_t id : after) {
        const int32_t now = followerIn(after, id);
        // Only children whose follower changed are written. Turning 1, 2, 3 into 3, 1, 2 writes 3
        // followed by 1 and 2 followed by none; 1 is still followed by 2.
        if (now != followerIn(before, id)) nextIds[id] = now;
    }
    // A move that puts the children back where they were writes nothing.
    if (nextIds.empty()) return S_OK;
    std::vector<CategoryNextId> items;
    for (const auto& [id, nextId] : nextIds) items.push_back({id, nextId});
    // The order stays in memory when the write cannot be queued.
    (void)manager->Submit(CCategoryStorageCommand::UpdateCategoryNextId(items));
    return S_OK;
}

// Each type has one slot, so an existing view is returned instead of a second one being made.
// CategoryViewCreated fires in both cases.
HRESULT CCategory::CreateView(uint32_t type, ICategoryView** ppView) {
    ZK_ASSERT_THREAD(m_thread);
    if (type >= kViewTypeCount || !ppView || *ppView) return E_INVALIDARG;
    CCategoryMgr* manager = Manager();
    if (!manager) return kKernelNotReady;
    if (!m_views[type]) {
        os::ComPtr<CCategoryView> view;
        HRESULT hr = manager->CreateViewObject(type, CCategoryView::kNoViewId, this, &view);
        if (FAILED(hr)) return hr;
        // The view takes its slot before it is stored; if storing fails the slot is emptied again,
        // so no view with an id stays here without a queued row.
        SetView(view);
        if (view->HasId()) {
            hr = manager->StoreView(view.Get());
            if (FAILED(hr)) {
                m_views[type] = nullptr;
                return hr;
            }
        }
    }
    CCategoryView* view = m_views[type].Get();
    *ppView = os::ComPtr<ICategoryView>(view).Detach();
    manager->Events().List<ICategoryEvents>().Fire(&ICategoryEvents::CategoryViewCreated, Face(),
                                                   static_cast<ICategoryView*>(view));
    return S_OK;
}

// A missing view counts as success, so the call can be repeated. For a view with an id the delete
// of its row is queued first, and a refusal leaves the view in place.
HRESULT CCategory::DestroyView(uint32_t type) {
    ZK_ASSERT_THREAD(m_thread);
    if (type >= kViewTypeCount) return E_INVALIDARG;
    if (!m_views[type]) return S_OK;
    CCategoryMgr* manager = Manager();
    if (!manager) return kKernelNotReady;
    if (m_views[type]->HasId()) {
        auto command = std::make_unique<CCategoryDeleteCommand>();
        command->DeleteView(static_cast<int32_t>(m_views[type]->Id()));
        HRESULT hr = manager->Submit(std::move(command));
        if (FAILED(hr)) return hr;
    }
    TearDownView(type, true);
    return S_OK;
}

HRESULT CCategory::GetView(uint32_t type, ICategoryView** ppView) {
    ZK_ASSERT_THREAD(m_thread);
    if (type >= kViewTypeCount || !ppView || *ppView) return E_INVALIDARG;
    if (!m_views[type]) return E_FAIL;
    *ppView = os::ComPtr<ICategoryView>(m_views[type].Get()).Detach();
    return S_OK;
}

HRESULT CCategory::EnumView(IEnumCategoryView** ppEnum) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppEnum || *ppEnum) return E_INVALIDARG;
    os::ComPtr<CEnumCategoryView> views;
    HRESULT hr = CEnumCategoryView::CreateInstance(&views);
    if (FAILED(hr)) return hr;
    // Slots of types without a view are null and are passed over.
    for (const os::ComPtr<CCategoryView>& view : m_views) {
        if (view) views->Add(view.Get());
    }
    *ppEnum = os::ComPtr<IEnumCategoryView>(views.Get()).Detach();
    return S_OK;
}

// Assigns tasks to this category, taking each out of its old one first. Removal is announced task
// by task, since each may come from another category; the storage update and the inserted notice
// cover the whole array at once.
HRESULT CCategory::InsertTask(ITaskBasic** ppTasks, uint32_t count) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppTasks || count == 0) return E_INVALIDARG;
    CCategoryMgr* manager = Manager();
    ICategoryTaskSource* source = manager ? manager->GetTaskSource() : nullptr;
    if (!source) return kKernelNotReady;
    // Every task is checked first: a face of no task of this kernel changes nothing.
    std::vector<CTaskBasic*> basics(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        // Null entries are allowed and stay null in basics, which the next loop skips.
        if (ppTasks[i] && !(basics[i] = source->FindKeptBasic(ppTasks[i]))) return E_INVALIDARG;
    }
    std::vector<std::pair<uint64_t, int32_t>> stored;
    for (uint32_t i = 0; i < count; ++i) {
        CTaskBasic* basic = basics[i];
        if (!basic) continue;
        os::ComPtr<CTaskBasic> held(basic);
        // The reference keeps the old category alive while listeners run and the task lets go of
        // it. They hear TaskRemoving while the task still belongs to it, and the removed notice is
        // routed only after RemoveTask.
        if (os::ComPtr<CCategory> old{manager->CategoryOf(basic)}) {
            manager->Events().List<ICategoryEvents>().Fire(&ICategoryEvents::TaskRemoving,
                                                           old->Face(), &ppTasks[i], 1u);
            old->RemoveTask(basic);
            (void)manager->RouteCategoryTaskRemoved(old->Face(), &ppTasks[i], 1);
        }
        AddTask(basic);
        int64_t taskId = -1;
        (void)basic->GetId(&taskId);
        stored.emplace_back(static_cast<uint64_t>(taskId), IdOf(this));
    }
    if (!stored.empty()) {
        HRESULT hr = manager->Submit(CCategoryStorageCommand::UpdateTaskBaseCategoryId(stored));
        if (FAILED(hr)) return hr;
    }
    return manager->RouteCategoryTaskInserted(Face(), ppTasks, count);
}

HRESULT CCategory::CreateMovingFileTaskInserter(os::IUnknown*, uint32_t, os::IUnknown**) {
    ZK_ASSERT_THREAD(m_thread);
    return S_OK;
}

// S_OK and S_FALSE are both success codes, so callers must compare with S_OK; a plain success test
// is true either way.
HRESULT CCategory::HasTask(bool withDescendants) {
    ZK_ASSERT_THREAD(m_thread);
    return HasTasksInViews(withDescendants) ? S_OK : S_FALSE;
}

// Asks the task source by category id instead of the views. With withChildren it adds the direct
// children only, one level down, whereas CollectViewTasks goes through the whole subtree.
HRESULT CCategory::EnumTask(bool withChildren, IEnumTask** ppEnum) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppEnum || *ppEnum) return E_INVALIDARG;
    CCategoryMgr* manager = Manager();
    ICategoryTaskSource* source = manager ? manager->GetTaskSource() : nullptr;
    if (!source) return kKernelNotReady;
    os::ComPtr<CEnumTask> tasks;
    HRESULT hr = CEnumTask::CreateInstance(&tasks);
    if (FAILED(hr)) return hr;
    const auto collect = [&](const CCategory* category) {
        for (const os::ComPtr<CTaskBasic>& basic : source->CollectTasksOfCategory(category->Id()))
            tasks->Add(basic.Get());
    };
    collect(this);
    if (withChildren) {
        for (const os::ComPtr<CCategory>& child : m_children) collect(child.Get());
    }
    *ppEnum = os::ComPtr<IEnumTask>(tasks.Get()).Detach();
    return S_OK;
}

// Runs EnumTask and copies the result into an array, which the caller gives back through
// ReleaseAllTask.
HRESULT CCategory::GetAllTask(bool withChildren, ITaskBasic*** pppTasks, uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pppTasks || *pppTasks || !pCount) return E_INVALIDARG;
    os::ComPtr<IEnumTask> tasks;
    const HRESULT hr = EnumTask(withChildren, tasks.Put());
    if (FAILED(hr)) return hr;
    return CopyTasksToArray(tasks.Get(), pppTasks, pCount);
}

HRESULT CCategory::ReleaseAllTask(ITaskBasic** ppTasks) {
    ZK_ASSERT_THREAD(m_thread);
    return FreeTaskArray(ppTasks);
}

// The common path of the property setters. An unchanged value ends early with S_OK, without a
// write or an event. Otherwise the field is set, the command is built from the field because the
// value has been moved into it, and the event fires last, so listeners already read the new value.
// A null event makes the change silent.
template <class Value, class Build>
HRESULT CCategory::StoreProperty(Value* field, Value value, Build&& build,
                                 HRESULT (ICategoryEvents::*event)(ICategory*)) {
    CCategoryMgr* manager = Manager();
    if (!manager) return kKernelNotReady;
    if (*field == value) return S_OK;
    *field = std::move(value);
    // The value stays in memory when its write cannot be queued.
    (void)manager->Submit(build(static_cast<int32_t>(m_id), *field));
    if (event) manager->Events().List<ICategoryEvents>().Fire(event, Face());
    return S_OK;
}

// Defines the Set and Get pair of one text property. The name is also pasted into the storage
// command, so a new property needs a matching UpdateCategory function. Null text is refused; an
// empty string clears the property.
#define ZK_TEXT_PROPERTY(Name, field, Event)                                         \
    HRESULT CCategory::Set##Name(const char16_t* text) {                             \
        ZK_ASSERT_THREAD(m_thread);                                                  \
        if (!text) return E_INVALIDARG;                                              \
        return StoreProperty(&field, std::u16string(text),                           \
                             &CCategoryStorageCommand::UpdateCategory##Name, Event); \
    }                                                                                \
    HRESULT CCategory::Get##Name(os::BSTR* pText) {                                  \
        ZK_ASSERT_THREAD(m_thread);                                                  \
        return os::CopyToBstrOut(field, pText);                                      \
    }

// The last two pass no event, so a new user name or password is written without telling listeners.
// Setting a user name also makes the category private, see IsPrivate.
ZK_TEXT_PROPERTY(Name, m_name, &ICategoryEvents::NameChanged)
ZK_TEXT_PROPERTY(Description, m_description, &ICategoryEvents::DescriptionChanged)
ZK_TEXT_PROPERTY(DefaultPath, m_defaultPath, &ICategoryEvents::DefaultPathChanged)
ZK_TEXT_PROPERTY(IconPath, m_iconPath, &ICategoryEvents::IconPathChanged)
ZK_TEXT_PROPERTY(UserName, m_userName, nullptr)
ZK_TEXT_PROPERTY(Password, m_password, nullptr)
#undef ZK_TEXT_PROPERTY

HRESULT CCategory::SetIconIndex(int32_t index) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreProperty(&m_iconIndex, index, &CCategoryStorageCommand::UpdateCategoryIconIndex,
                         &ICategoryEvents::IconIndexChanged);
}

HRESULT CCategory::GetIconIndex(int32_t* pIndex) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pIndex) return E_INVALIDARG;
    *pIndex = m_iconIndex;
    return S_OK;
}

// Null with length 0 is accepted and clears the value; null with any other length is refused
// before the copy would read from it.
HRESULT CCategory::SetPasswordV2(const uint8_t* bytes, uint32_t length) {
    ZK_ASSERT_THREAD(m_thread);
    if (!bytes && length != 0) return E_INVALIDARG;
    std::vector<uint8_t> value(bytes, bytes + length);
    return StoreProperty(
        &m_passwordV2, std::move(value),
        [](int32_t id, const std::vector<uint8_t>& v) {
            return CCategoryStorageCommand::UpdateCategoryPassword_v2(id, v);
        },
        nullptr);
}

// Gives the caller a copy to be returned through ReleasePasswordV2Data. An empty value is S_OK
// with *ppBytes left null and a length of 0, so callers must look at the length and not only at
// the result.
HRESULT CCategory::GetPasswordV2(uint8_t** ppBytes, uint32_t* pLength) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppBytes || *ppBytes || !pLength) return E_INVALIDARG;
    *pLength = 0;
    if (m_passwordV2.empty()) return S_OK;
    // Reports lack of memory as a result code instead of letting an exception leave the interface
    // call.
    uint8_t* copy = new (std::nothrow) uint8_t[m_passwordV2.size()];
    if (!copy) return kNoAnswerBuffer;
    std::copy(m_passwordV2.begin(), m_passwordV2.end(), copy);
    *ppBytes = copy;
    *pLength = static_cast<uint32_t>(m_passwordV2.size());
    return S_OK;
}

HRESULT CCategory::ReleasePasswordV2Data(uint8_t* bytes) {
    ZK_ASSERT_THREAD(m_thread);
    // Matches the new[] in GetPasswordV2. Deleting null does nothing, so the empty answer may be
    // passed back as well.
    delete[] bytes;
    return S_OK;
}

HRESULT CCategory::SetAccountPassword(std::span<const uint8_t> bytes) {
    ZK_ASSERT_THREAD(m_thread);
    return StoreProperty(
        &m_accountPassword, std::vector<uint8_t>(bytes.begin(), bytes.end()),
        [](int32_t id, const std::vector<uint8_t>& v) {
            return CCategoryStorageCommand::UpdateCategoryAccountPassword(id, v);
        },
        nullptr);
}

// Returns the field itself, not a copy: its contents change with the next SetAccountPassword or
// LoadFields.
const std::vector<uint8_t>& CCategory::GetAccountPassword() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_accountPassword;
}

// ITaskCategory.

uint32_t CCategory::GetCategoryId() {
    ZK_ASSERT_THREAD(m_thread);
    return m_id;
}

std::u16string CCategory::GetCategoryUserName() {
    ZK_ASSERT_THREAD(m_thread);
    return m_userName;
}

// Links from here count as use: while one is out, IsEmpty answers false and DestroyChild refuses
// the category. GetWeakPtr draws on a separate source and does not have that effect.
os::WeakPtr<ITaskCategory> CCategory::GetTaskLink() {
    ZK_ASSERT_THREAD(m_thread);
    return m_taskLinks.GetWeakPtr();
}

// The tree.

os::WeakPtr<CCategory> CCategory::GetWeakPtr() {
    ZK_ASSERT_THREAD(m_thread);
    return m_weak.GetWeakPtr();
}

uint32_t CCategory::Id() const { return m_id; }

CCategory* CCategory::Parent() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_parent;
}

// Sets only the upward link. InsertChildAt and RemoveChildAt call it together with their change to
// the list, which keeps both directions in step.
void CCategory::SetParent(CCategory* parent) {
    ZK_ASSERT_THREAD(m_thread);
    m_parent = parent;
}

// A category with a user name counts as private; there is no separate flag.
bool CCategory::IsPrivate() const {
    ZK_ASSERT_THREAD(m_thread);
    return !m_userName.empty();
}

size_t CCategory::GetChildCount() const {
    ZK_ASSERT_THREAD(m_thread);
    return m_children.size();
}

// Answers null past the end, which lets callers ask for the neighbour at index + 1 without
// checking first.
CCategory* CCategory::GetChildAt(size_t position) const {
    ZK_ASSERT_THREAD(m_thread);
    return position < m_children.size() ? m_children[position].Get() : nullptr;
}

// Searches the parent's list each time, so the answer stays right after moves. Zero also stands
// for having no parent, so callers that care must check Parent() first.
size_t CCategory::GetIndexInParent() const {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_parent) return 0;
    for (size_t i = 0; i < m_parent->GetChildCount(); ++i) {
        if (m_parent->GetChildAt(i) == this) return i;
    }
    return 0;
}

// Returns the index really used: with 3 children, both -1 and 7 give 3. The child must have left
// its former parent already, or it would stand in two lists.
size_t CCategory::InsertChildAt(int32_t position, CCategory* child) {
    ZK_ASSERT_THREAD(m_thread);
    const size_t index = (position < 0 || static_cast<size_t>(position) > m_children.size())
                             ? m_children.size()
                             : static_cast<size_t>(position);
    m_children.insert(m_children.begin() + static_cast<ptrdiff_t>(index),
                      os::ComPtr<CCategory>(child));
    child->SetParent(this);
    return index;
}

// The position must be valid; it is not checked here. The returned reference may be the last one,
// so a caller that discards it and still needs the child must hold its own.
os::ComPtr<CCategory> CCategory::RemoveChildAt(size_t position) {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<CCategory> child = std::move(m_children[position]);
    m_children.erase(m_children.begin() + static_cast<ptrdiff_t>(position));
    child->SetParent(nullptr);
    return child;
}

// Walks up from this category and counts the category itself, so InsertChild can refuse both a
// move into itself and a move below its own descendant.
bool CCategory::IsInSubtreeOf(const CCategory* ancestor) const {
    ZK_ASSERT_THREAD(m_thread);
    for (const CCategory* at = this; at; at = at->Parent()) {
        if (at == ancestor) return true;
    }
    return false;
}

CCategoryView* CCategory::GetViewByType(uint32_t type) const {
    ZK_ASSERT_THREAD(m_thread);
    return type < kViewTypeCount ? m_views[type].Get() : nullptr;
}

void CCategory::SetView(os::ComPtr<CCategoryView> view) {
    ZK_ASSERT_THREAD(m_thread);
    // Read before the move below, which leaves view empty. A view already in the slot is replaced
    // without any teardown events.
    const uint32_t type = view->Type();
    m_views[type] = std::move(view);
}

// Searches depth first and answers the first match, this category before its children. A private
// category that is not wanted hides its whole subtree, not just itself.
CCategory* CCategory::FindByName(std::u16string_view name, bool includePrivate) {
    ZK_ASSERT_THREAD(m_thread);
    if (IsPrivate() && !includePrivate) return nullptr;
    if (m_name == name) return this;
    for (const os::ComPtr<CCategory>& child : m_children) {
        if (CCategory* found = child->FindByName(name, includePrivate)) return found;
    }
    return nullptr;
}

// An empty name matches the first category without a user name, so callers looking for an owner
// should not pass one.
CCategory* CCategory::FindByUserName(std::u16string_view name) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_userName == name) return this;
    for (const os::ComPtr<CCategory>& child : m_children) {
        if (CCategory* found = child->FindByUserName(name)) return found;
    }
    return nullptr;
}

CCategoryView* CCategory::FindViewById(uint32_t id) {
    ZK_ASSERT_THREAD(m_thread);
    CCategoryView* found = nullptr;
    // The callback cannot stop the walk, so the test on found keeps the first match.
    ForEachView([&](CCategoryView* view) {
        if (!found && view->Id() == id) found = view;
    });
    return found;
}

bool CCategory::IsEmpty() const {
    ZK_ASSERT_THREAD(m_thread);
    // A task names it while it holds a link: deleting it would leave the task a
    // CategoryId of no row.
    return m_children.empty() && !HasTasksInViews(false) && !m_taskLinks.HasWeakPtrs();
}

// Asks the views, not the task source: a category without views answers false for itself. The
// recursive form stops at the first child that has tasks.
bool CCategory::HasTasksInViews(bool recursive) const {
    ZK_ASSERT_THREAD(m_thread);
    for (const os::ComPtr<CCategoryView>& view : m_views) {
        if (view && view->HoldsTasks()) return true;
    }
    if (!recursive) return false;
    return std::any_of(
        m_children.begin(), m_children.end(),
        [](const os::ComPtr<CCategory>& child) { return child->HasTasksInViews(true); });
}

// Does not touch the views itself; the manager passes the change on. Tasks of the root carry no
// category at all, so null on a task means the root.
void CCategory::AddTask(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    basic->SetCategory(m_id == kRootId ? nullptr : this);
    if (CCategoryMgr* manager = Manager())
        (void)manager->DispatchTaskChange(basic, kTaskChangeCategory);
}

void CCategory::RemoveTask(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    // Clearing the task's category or a view's reaction may drop the last outside reference to
    // this object while the loop still needs its members.
    const os::ComPtr<CCategory> self(this);
    basic->SetCategory(nullptr);
    for (uint32_t type = 0; type < kViewTypeCount; ++type) {
        // The local copy keeps the view alive for the call even if its slot is emptied meanwhile.
        if (os::ComPtr<CCategoryView> view = m_views[type]) (void)view->RemoveTask(basic);
    }
}

// For tasks read from storage: the views are told directly with kTaskChangeLoaded, and no change
// goes through the manager as it does in AddTask.
void CCategory::AttachLoadedTask(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    const os::ComPtr<CCategory> self(this);
    basic->SetCategory(this);
    for (uint32_t type = 0; type < kViewTypeCount; ++type) {
        if (os::ComPtr<CCategoryView> view = m_views[type])
            view->OnTaskChange(basic, kTaskChangeLoaded);
    }
}

void CCategory::NotifyUnreadChanged(CTaskBasic* basic) {
    ZK_ASSERT_THREAD(m_thread);
    const os::ComPtr<CCategory> self(this);
    for (uint32_t type = 0; type < kViewTypeCount; ++type) {
        if (os::ComPtr<CCategoryView> view = m_views[type]) view->OnTaskUserReadChanged(basic);
    }
}

// Adds this category's tasks first, then those of the children, depth first. The level is handed
// down unchanged; it is an argument for the views, not a depth counter.
void CCategory::CollectViewTasks(uint32_t type, bool recursive, uint32_t level,
                                 CEnumTask* tasks) const {
    ZK_ASSERT_THREAD(m_thread);
    if (CCategoryView* view = GetViewByType(type)) view->EnumerateOwnTasks(level, tasks);
    if (!recursive) return;
    for (const os::ComPtr<CCategory>& child : m_children)
        child->CollectViewTasks(type, true, level, tasks);
}

// Queues no deletes for view rows, unlike DestroyView; DestroyChild calls it after its own delete
// command has been accepted.
void CCategory::DestroyAllViews() {
    ZK_ASSERT_THREAD(m_thread);
    for (uint32_t type = 0; type < kViewTypeCount; ++type) {
        if (m_views[type]) TearDownView(type, true);
    }
}

// Closes one view in a fixed order. During Uninitializing and CategoryViewDestroying the slot
// still holds the view; it is emptied before Uninitialized and CategoryViewDestroyed, so listeners
// no longer find it then. With destroyed false only the first event of each half fires.
void CCategory::TearDownView(uint32_t type, bool destroyed) {
    ZK_ASSERT_THREAD(m_thread);
    // Keeps the view alive after the slot is cleared, since the later events still pass its face.
    os::ComPtr<CCategoryView> view = m_views[type];
    ICategoryView* face = view.Get();
    CCategoryMgr* manager = Manager();
    // Without a manager there are no event lists to reach, so the slot is just emptied.
    if (!manager) {
        m_views[type] = nullptr;
        return;
    }
    auto& viewEvents = manager->Events().List<ICategoryViewEvents>();
    auto& events = manager->Events().List<ICategoryEvents>();
    viewEvents.Fire(&ICategoryViewEvents::Uninitializing, face);
    manager->OnViewTornDown(view.Get());
    if (destroyed) events.Fire(&ICategoryEvents::CategoryViewDestroying, Face(), face);
    m_views[type] = nullptr;
    viewEvents.Fire(&ICategoryViewEvents::Uninitialized, face);
    if (destroyed) events.Fire(&ICategoryEvents::CategoryViewDestroyed, Face(), face);
}

// Writes the fields directly instead of through StoreProperty, so loading neither writes the
// values back nor fires change events.
void CCategory::LoadFields(const CategoryRowValues& row) {
    ZK_ASSERT_THREAD(m_thread);
    m_name = row.name;
    m_description = row.description;
    m_defaultPath = row.defaultPath;
    m_iconPath = row.iconPath;
    m_userName = row.userName;
    m_password = row.password;
    m_iconIndex = row.iconIndex;
    // A missing value becomes an empty one, so after loading the two can no longer be told apart.
    m_accountPassword = row.accountPassword.value_or(std::vector<uint8_t>());
    m_passwordV2 = row.passwordV2.value_or(std::vector<uint8_t>());
}

// Lists the ids in sibling order, private children included, because the stored order covers them
// too.
std::vector<int32_t> CCategory::GetChildIds() const {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<int32_t> ids;
    ids.reserve(m_children.size());
    for (const os::ComPtr<CCategory>& child : m_children) ids.push_back(IdOf(child.Get()));
    return ids;
}

std::vector<CategoryViewValues> CCategory::GetStoredViews() const {
    ZK_ASSERT_THREAD(m_thread);
    std::vector<CategoryViewValues> views;
    for (const os::ComPtr<CCategoryView>& view : m_views) {
        // Views without an id are never stored by CreateView, so they are left out here as well.
        if (view && view->HasId()) views.push_back(view->StoredValues());
    }
    return views;
}

}  // namespace ZkTorvane
