// Counted doubles of the category manager and everything it hands out (a
// category, a view with its groups, the enumerators, a view description, both
// subset filters, a task property list), for the surface test and the fuzz
// target that reach the category classes. Each answers with new doubles where
// an operation hands objects out, calls a callback it is given back at once
// (the group key callback with a property list, then with two keys), and
// frees the arrays it hands out in its own release operations. Interface
// thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "category/CategoryInterfaces.h"
#include "category/CategoryMgrInterfaces.h"
#include "category/CategoryViewDescriptionInterfaces.h"
#include "category/CategoryViewSubsetFilter.h"
#include "category/CategoryViewSubsetFilter2.h"
#include "platform/com/Variant.h"
#include "script/ScriptCallTestSupport.h"
#include "storage/category/CategoryLoadCommand.h"
#include "storage/task/TaskSearchLoadCommand.h"
#include "task/model/TaskPropertyListInterfaces.h"

namespace ZkTorvane::testing {

// A new array of count values (null for 0), freed by FreeArray.
template <class T>
T* NewArray(uint32_t count, T value) {
    if (count == 0) return nullptr;
    T* values = new T[count];
    for (uint32_t i = 0; i < count; ++i) values[i] = value;
    return values;
}
// Frees an array made by NewArray. T must be the element type it was made with, as delete[]
// requires. Null is accepted because delete[] ignores it, so the null that NewArray gives for a
// count of 0 can come back here.
template <class T>
HRESULT FreeArray(T* values) {
    delete[] values;
    return S_OK;
}

// Writes a fixed answer, or refuses a null out-pointer. T is deduced from both arguments, which
// must agree: a uint32_t result needs 2u, since a plain 2 is an int and would not compile.
template <class T>
HRESULT GiveValue(T* p, T value) {
    if (!p) return E_INVALIDARG;
    *p = value;
    return S_OK;
}

// A list of two new task basics, each with a reference.
inline HRESULT GiveTwoTasks(ITaskBasic*** ppp, uint32_t* pCount) {
    // Both pointers are checked before anything is allocated, so a refused call leaks nothing.
    if (!ppp || !pCount) return E_INVALIDARG;
    // The slots start as null, so each holds a defined value before its task is written into it.
    ITaskBasic** tasks = NewArray<ITaskBasic*>(2, nullptr);
    for (uint32_t i = 0; i < 2; ++i) (void)GiveNew<CDoubleTaskBasic>(&tasks[i]);
    *ppp = tasks;
    *pCount = 2;
    return S_OK;
}

// A fixed list of two properties. GetItem turns an index into an id and asks GetValue for the
// rest, so reading by index and reading by id cannot disagree.
class CDoubleTaskPropertyList : public ITaskPropertyList, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ITaskPropertyList>;
    HRESULT GetCount(uint32_t* p) override { return GiveValue(p, 2u); }
    // Item 0 is id 3, the text "x"; item 1 is id 4, a boolean the script does not see.
    HRESULT GetItem(uint32_t index, uint32_t* pId, os::VARIANT* pValue) override {
        if (!pId || !pValue) return E_INVALIDARG;
        // The limit has to match the count of 2 that GetCount gives.
        if (index > 1) return E_FAIL;
        *pId = 3 + index;
        return GetValue(*pId, pValue);
    }
    HRESULT GetValue(uint32_t id, os::VARIANT* pValue) override {
        // The variant is overwritten without being cleared, so the caller must pass one that owns
        // nothing; a string already in it would leak. The new text belongs to the caller, who
        // frees it with the variant.
        if (!pValue) return E_INVALIDARG;
        if (id == 3) {
            pValue->vt = os::VT_BSTR;
            pValue->bstrVal = os::SysAllocString(u"x");
            return S_OK;
        }
        if (id != 4) return E_FAIL;
        pValue->vt = os::VT_BOOL;
        pValue->boolVal = os::VARIANT_TRUE;
        return S_OK;
    }

protected:
    // Protected, so outside code can neither delete the object through this type nor put one on
    // the stack; holders let go of it by releasing their reference.
    ~CDoubleTaskPropertyList() = default;
};

// Categories, views, groups and filters hand each other out, so the names are needed before the
// classes are complete. The methods that create a type defined further down are only declared in
// their class and get their bodies after CDoubleCategory.
class CDoubleCategory;
class CDoubleCategoryView;

// Hands out one new element, then answers that fewer remain.
template <class Enum, class Element, class Double>
class CDoubleEnumT : public Enum, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<Enum>;
    HRESULT Next(uint32_t count, Element** pp, uint32_t* pFetched) override {
        if (count == 0 || !pp || !pFetched) return E_INVALIDARG;
        *pFetched = 0;
        // Once the element is gone, the answer is S_FALSE with a fetched count of 0, until Reset.
        if (m_handedOut) return S_FALSE;
        m_handedOut = true;
        (void)GiveNew<Double>(&pp[0]);
        *pFetched = 1;
        // Next(1) gives S_OK with one element. Next(3) also fetches one, but answers S_FALSE
        // because fewer came than were asked for, so the caller must go by the fetched count and
        // not treat S_FALSE as empty.
        return count == 1 ? S_OK : S_FALSE;
    }
    // Leaves the position alone: a Next after Skip still hands out the element.
    HRESULT Skip(uint32_t) override { return S_FALSE; }
    HRESULT Reset() override {
        m_handedOut = false;
        return S_OK;
    }
    // The clone starts afresh and does not copy the position, so a clone of a used-up enumerator
    // hands out an element again.
    HRESULT Clone(Enum** pp) override { return GiveNew<CDoubleEnumT>(pp); }

protected:
    ~CDoubleEnumT() = default;

private:
    bool m_handedOut = false;
};

// A group whose answers are constants: three tasks from index 0 under the text key "key". Nothing
// ties them to the view that handed the group out, whose task count is 2.
class CDoubleTaskGroup : public ICategoryViewTaskGroup,
                         public ICategoryViewTaskGroup2,
                         CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewTaskGroup, ICategoryViewTaskGroup2>;
    HRESULT GetCategoryView(ICategoryView** pp) override;
    HRESULT GetKey(os::VARIANT* pKey) override {
        if (!pKey) return E_INVALIDARG;
        pKey->vt = os::VT_BSTR;
        // Allocated anew on each call and owned by the caller, who has to clear the variant.
        pKey->bstrVal = os::SysAllocString(u"key");
        return S_OK;
    }
    HRESULT GetTaskCount(uint32_t* p) override { return GiveValue(p, 3u); }
    HRESULT GetFirstTaskIndex(uint32_t* p) override { return GiveValue(p, 0u); }
    HRESULT SetFlag(uint32_t, bool) override { return S_OK; }
    // Echoes the mask, so every flag asked about reads as set, whatever SetFlag was given: a mask
    // of 4 answers 4.
    HRESULT GetFlag(uint32_t mask, uint32_t* p) override { return GiveValue(p, mask); }

protected:
    ~CDoubleTaskGroup() = default;
};

// A filter that has always found one task, at view index 0, even before FilterAsync is called. The
// count and the index check in GetTaskViewIndex have to change together.
class CDoubleSubsetFilter : public ICategoryViewSubsetFilter, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewSubsetFilter>;
    HRESULT GetView(ICategoryView** pp) override;
    // The callback runs before this returns, so a caller must have its own state ready before it
    // starts the filter.
    HRESULT FilterAsync(os::IUnknown* callback, uint32_t cookie) override {
        CompleteNow<ISubsetFilterCallback>(callback, this, cookie);
        return S_OK;
    }
    HRESULT GetTaskCount(uint32_t* p) override { return GiveValue(p, 1u); }
    HRESULT GetTaskViewIndex(uint32_t index, uint32_t* p) override {
        return index == 0 ? GiveValue(p, 0u) : E_INVALIDARG;
    }
    HRESULT EnumTask(uint32_t, IEnumTask**) override { return E_NOTIMPL; }
    // Merges nothing; the count stays 1 after a union.
    HRESULT UnionSubset(ICategoryViewSubsetFilter* other) override {
        return other ? S_OK : E_INVALIDARG;
    }

protected:
    ~CDoubleSubsetFilter() = default;
};

class CDoubleViewDescription;

// The counterpart that belongs to a view description. It reports a found task through its
// callback, while GetTaskCount is a fixed 0 that does not include that task.
class CDoubleSubsetFilter2 : public ICategoryViewSubsetFilter2, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewSubsetFilter2>;
    HRESULT GetViewDescription(ICategoryViewDescription** pp) override;
    HRESULT FilterAsync(uint32_t, os::IUnknown* callback, uint32_t cookie) override {
        os::ComPtr<ICategoryViewSubsetFilter2Callback> sink;
        // A null callback, or one without the expected interface, is not an error: the call
        // succeeds and reports nothing.
        if (!callback || FAILED(callback->QueryInterface(ICategoryViewSubsetFilter2Callback::kIid,
                                                         sink.PutVoid())))
            return S_OK;
        // Holds the task for the length of both callbacks and releases it on return, so a sink
        // that wants to keep it must take its own reference.
        os::ComPtr<ITaskBasic> task;
        (void)GiveNew<CDoubleTaskBasic>(task.Put());
        // The item comes first and Complete last, both with the caller's cookie, so a sink may
        // drop its state on Complete.
        sink->ItemFound(this, cookie, task.Get());
        sink->Complete(this, S_OK, cookie);
        return S_OK;
    }
    HRESULT GetTaskCount(uint32_t* p) override { return GiveValue(p, 0u); }
    HRESULT EnumTask(IEnumTask**) override { return E_NOTIMPL; }
    HRESULT UnionSubset(ICategoryViewSubsetFilter2* other) override {
        // S_FALSE is a success code too, so SUCCEEDED holds here as it does for the S_OK of
        // CDoubleSubsetFilter; only a comparison with S_OK tells the two apart.
        return other ? S_FALSE : E_INVALIDARG;
    }

protected:
    ~CDoubleSubsetFilter2() = default;
};

// The setters accept any value and drop it, and the getters return constants: after
// SetCategoryId(9), GetCategoryId still gives 1. A test can check that a call arrives and what it
// returns, but not that a value was stored.
class CDoubleViewDescription : public ICategoryViewDescription, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewDescription>;
    HRESULT GetViewId(uint32_t* p) override { return GiveValue(p, 0xFFFFFFFFu); }
    HRESULT SetViewId(uint32_t) override { return S_OK; }
    HRESULT GetCategoryId(uint32_t* p) override { return GiveValue(p, 1u); }
    HRESULT SetCategoryId(uint32_t) override { return S_OK; }
    HRESULT GetViewType(uint32_t* p) override { return GiveValue(p, 2u); }
    HRESULT SetViewType(uint32_t) override { return S_OK; }
    HRESULT GetCategoryUserName(os::BSTR* p) override { return GiveText(p, u"user"); }
    HRESULT SetCategoryUserName(const char16_t*) override { return S_OK; }
    HRESULT CreateSubsetFilter(uint32_t, const char16_t* keyword, os::IUnknown** pp) override {
        // A null keyword is refused here, whereas CreateSubsetFilter of the view double ignores
        // its keyword. The filter leaves as a plain IUnknown, so the receiver has to query it for
        // ICategoryViewSubsetFilter2.
        if (!keyword) return E_INVALIDARG;
        return GiveNew<CDoubleSubsetFilter2, os::IUnknown>(pp);
    }

protected:
    ~CDoubleViewDescription() = default;
};

// A view with fixed answers and no stored state. Operations that take a callback finish it before
// they return, and each array handed out has a release method that must get it back.
class CDoubleCategoryView : public ICategoryView,
                            public ICategoryView2,
                            public ICategoryView3,
                            CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ICategoryView, ICategoryView2, ICategoryView3>;
    HRESULT GetId(uint32_t* p) override { return GiveValue(p, 7u); }
    HRESULT GetType(uint32_t* p) override { return GiveValue(p, 0u); }
    HRESULT GetCategory(ICategory** pp) override;
    // The index is not checked and each call makes a new task, so asking twice for the same index
    // gives two different objects.
    HRESULT GetTask(uint32_t, ITaskBasic** pp) override { return GiveNew<CDoubleTaskBasic>(pp); }
    HRESULT GetTaskCount(uint32_t* p) override { return GiveValue(p, 2u); }
    HRESULT GetUserUnreadTaskCount(uint32_t* p) override { return GiveValue(p, 1u); }
    HRESULT GetTaskIndex(ITaskBasic* task, uint32_t* p) override {
        return task ? GiveValue(p, 0u) : E_INVALIDARG;
    }
    HRESULT LoadTaskAsync(uint32_t, uint32_t count, uint32_t, os::IUnknown* callback,
                          uint32_t cookie) override {
        // A count of 0 is refused before the callback is looked at. Any other count brings one
        // ItemLoaded and then Complete: a request for five tasks still reports one.
        if (count == 0) return E_INVALIDARG;
        os::ComPtr<ICategoryViewLoadTaskCallback> sink;
        if (callback && SUCCEEDED(callback->QueryInterface(ICategoryViewLoadTaskCallback::kIid,
                                                           sink.PutVoid()))) {
            os::ComPtr<ITask> task;
            (void)GiveNew<CDoubleTask, ITask>(task.Put());
            (void)sink->ItemLoaded(static_cast<ICategoryView*>(this), cookie, task.Get());
            (void)sink->Complete(static_cast<ICategoryView*>(this), S_OK, cookie);
        }
        return S_OK;
    }
    HRESULT GetAllTask(bool, ITaskBasic*** ppp, uint32_t* pCount) override {
        return GiveTwoTasks(ppp, pCount);
    }
    // Frees the array alone. The references to the two tasks in it are not dropped here, so the
    // receiver has to release each task itself.
    HRESULT ReleaseAllTask(ITaskBasic** tasks) override { return FreeArray(tasks); }
    HRESULT EnumTask(uint32_t, bool, IEnumTask**) override { return E_NOTIMPL; }
    HRESULT MoveTask(const uint32_t* positions, uint32_t count, uint32_t) override {
        return positions && count ? S_OK : E_INVALIDARG;
    }
    HRESULT SortTaskAsync(const uint32_t*, uint32_t, os::IUnknown* callback,
                          uint32_t cookie) override {
        // The class has three view interfaces as bases; the cast settles which of them the
        // callback receives as the sender.
        CompleteNow<ICategoryViewSortTaskCallback>(callback, static_cast<ICategoryView*>(this),
                                                   cookie);
        return S_OK;
    }
    HRESULT GetTaskSortProperty(uint32_t** pp, uint32_t* pCount) override {
        // Checking both pointers before allocating means there is no array to free when the call
        // is refused.
        if (!pp || !pCount) return E_INVALIDARG;
        *pp = NewArray(2u, 0x81u);
        *pCount = 2;
        return S_OK;
    }
    HRESULT ReleaseTaskSortProperty(uint32_t* keys) override { return FreeArray(keys); }
    HRESULT SelectTask(uint32_t mode, const uint32_t*, uint32_t) override {
        // Only the mode is checked, 0 to 4; the positions may be null and the selection does not
        // change.
        return mode <= 4 ? S_OK : E_INVALIDARG;
    }
    // The list holds the single position 1, in step with GetSeletedTaskCount, which gives 1, and
    // IsTaskSelected, which says yes to position 1 alone.
    HRESULT GetTaskSelected(uint32_t** pp, uint32_t* pCount) override {
        if (!pp || !pCount) return E_INVALIDARG;
        *pp = NewArray(1u, 1u);
        *pCount = 1;
        return S_OK;
    }
    HRESULT ReleaseTaskSelected(uint32_t* positions) override { return FreeArray(positions); }
    HRESULT SetActive(bool) override { return S_OK; }
    // The answer is the code itself, and S_FALSE means no. Callers must compare with S_OK, as
    // SUCCEEDED would read this as yes. SetActive(true) does not change it.
    HRESULT IsActive() override { return S_FALSE; }
    HRESULT CreateSubsetFilter(uint32_t, const char16_t*, os::IUnknown** pp) override {
        return GiveNew<CDoubleSubsetFilter, os::IUnknown>(pp);
    }
    // Asks the key callback for one task's key and one comparison, then
    // completes.
    HRESULT GroupTaskAsync(const uint32_t* ids, uint32_t count, uint32_t, os::IUnknown* keyCallback,
                           uint32_t, os::IUnknown* callback, uint32_t cookie) override {
        os::ComPtr<ICategoryViewGroupKeyCallback> keys;
        // Unlike loading and sorting, grouping cannot do without its callback: with no ids or no
        // usable key callback it fails, and the completion callback is not called.
        if (!ids || count == 0 || !keyCallback ||
            FAILED(
                keyCallback->QueryInterface(ICategoryViewGroupKeyCallback::kIid, keys.PutVoid())))
            return E_INVALIDARG;
        os::ComPtr<ITaskBasic> task;
        os::ComPtr<ITaskPropertyList> properties;
        (void)GiveNew<CDoubleTaskBasic>(task.Put());
        (void)GiveNew<CDoubleTaskPropertyList>(properties.Put());
        // Receives the key that the callback writes and frees its content at the end of the call,
        // so a text key does not leak.
        os::ScopedVariant key;
        (void)keys->TaskGroupKey(task.Get(), properties.Get(), key.get());
        // Passed in as 0, so it holds a defined value even if the callback writes nothing. The
        // comparison gets the same key on both sides, and its result is not used.
        int32_t order = 0;
        (void)keys->CompareGroup(&key.value(), &key.value(), &order);
        // Completion comes after both key calls. The sender is the ICategoryView2 base here, while
        // sorting and loading pass ICategoryView.
        CompleteNow<ICategoryViewGroupCallback>(callback, static_cast<ICategoryView2*>(this),
                                                cookie);
        return S_OK;
    }
    HRESULT GetGroupCount(uint32_t* p) override { return GiveValue(p, 1u); }
    // The index is ignored, so an index beyond the group count of 1 still yields a group.
    HRESULT GetGroup(uint32_t, ICategoryViewTaskGroup** pp) override {
        return GiveNew<CDoubleTaskGroup>(pp);
    }
    HRESULT GetGroupInfo(uint32_t** pp, uint32_t* pCount, uint32_t* pOrder,
                         uint32_t* pCookie) override {
        // All four results are required. The list has one id, 2, and goes back through
        // ReleaseGroupInfo.
        if (!pp || !pCount || !pOrder || !pCookie) return E_INVALIDARG;
        *pp = NewArray(1u, 2u);
        *pCount = 1;
        *pOrder = 0;
        *pCookie = 0xFFFFFFFF;
        return S_OK;
    }
    HRESULT ReleaseGroupInfo(uint32_t* ids) override { return FreeArray(ids); }
    HRESULT CancelGroup() override { return S_OK; }
    HRESULT GetActiveTaskCount(uint32_t* p) override { return GiveValue(p, 0u); }
    HRESULT GetSeletedTaskCount(uint32_t* p) override { return GiveValue(p, 1u); }
    HRESULT IsTaskSelected(uint32_t position) override { return position == 1 ? S_OK : S_FALSE; }

protected:
    ~CDoubleCategoryView() = default;
};

using CDoubleEnumCategory = CDoubleEnumT<IEnumCategory, ICategory, CDoubleCategory>;
using CDoubleEnumCategoryView = CDoubleEnumT<IEnumCategoryView, ICategoryView, CDoubleCategoryView>;

// A category with fixed answers; its setters store nothing. It always has a parent and one child,
// each made new on request, so code that walks up to a root or down through all descendants would
// not come to an end on it.
class CDoubleCategory : public ICategory, public ICategory2, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ICategory, ICategory2>;
    HRESULT GetId(uint32_t* p) override { return GiveValue(p, 1u); }
    HRESULT GetParent(ICategory** pp) override { return GiveNew<CDoubleCategory>(pp); }
    HRESULT GetIndex(uint32_t* p) override { return GiveValue(p, 0u); }
    HRESULT CreateChild(int32_t, ICategory** pp) override { return GiveNew<CDoubleCategory>(pp); }
    HRESULT DestroyChild(int32_t) override { return S_OK; }
    // Checks that an array with a count came in, but reads no element and keeps no reference.
    // MoveChild and InsertTask treat their arrays the same way.
    HRESULT InsertChild(ICategory** pp, uint32_t count, int32_t) override {
        return pp && count ? S_OK : E_INVALIDARG;
    }
    HRESULT GetChild(uint32_t, ICategory** pp) override { return GiveNew<CDoubleCategory>(pp); }
    HRESULT GetChildCount(uint32_t* p) override { return GiveValue(p, 1u); }
    HRESULT EnumChild(IEnumCategory** pp) override { return GiveNew<CDoubleEnumCategory>(pp); }
    HRESULT MoveChild(const uint32_t* positions, uint32_t count, uint32_t) override {
        return positions && count ? S_OK : E_INVALIDARG;
    }
    HRESULT CreateView(uint32_t, ICategoryView** pp) override {
        return GiveNew<CDoubleCategoryView>(pp);
    }
    HRESULT DestroyView(uint32_t) override { return S_OK; }
    HRESULT GetView(uint32_t, ICategoryView** pp) override {
        return GiveNew<CDoubleCategoryView>(pp);
    }
    HRESULT EnumView(IEnumCategoryView** pp) override {
        return GiveNew<CDoubleEnumCategoryView>(pp);
    }
    HRESULT InsertTask(ITaskBasic** pp, uint32_t count) override {
        return pp && count ? S_OK : E_INVALIDARG;
    }
    // Hands nothing out, as the kernel's does: the inserter class has no "__gc".
    HRESULT CreateMovingFileTaskInserter(os::IUnknown*, uint32_t, os::IUnknown**) override {
        // The out-pointer is not written even though the call succeeds, so the caller must set its
        // variable to null beforehand.
        return S_OK;
    }
    HRESULT HasTask(bool) override { return S_OK; }
    HRESULT GetAllTask(bool, ITaskBasic*** ppp, uint32_t* pCount) override {
        return GiveTwoTasks(ppp, pCount);
    }
    // As in the view double, only the array is freed and the task references stay with the
    // receiver.
    HRESULT ReleaseAllTask(ITaskBasic** tasks) override { return FreeArray(tasks); }
    HRESULT EnumTask(bool, IEnumTask**) override { return E_NOTIMPL; }
    HRESULT SetName(const char16_t*) override { return S_OK; }
    HRESULT GetName(os::BSTR* p) override { return GiveText(p, u"name"); }
    HRESULT SetDescription(const char16_t*) override { return S_OK; }
    HRESULT GetDescription(os::BSTR* p) override { return GiveText(p, u""); }
    HRESULT SetDefaultPath(const char16_t*) override { return S_OK; }
    HRESULT GetDefaultPath(os::BSTR* p) override { return GiveText(p, u"/d/"); }
    HRESULT SetIconIndex(int32_t) override { return S_OK; }
    HRESULT GetIconIndex(int32_t* p) override { return GiveValue(p, -1); }
    HRESULT SetIconPath(const char16_t*) override { return S_OK; }
    HRESULT GetIconPath(os::BSTR* p) override { return GiveText(p, u"i"); }
    HRESULT SetUserName(const char16_t*) override { return S_OK; }
    HRESULT GetUserName(os::BSTR* p) override { return GiveText(p, u"u"); }
    HRESULT SetPassword(const char16_t*) override { return S_OK; }
    HRESULT GetPassword(os::BSTR* p) override { return GiveText(p, u"p"); }
    HRESULT SetPasswordV2(const uint8_t* bytes, uint32_t length) override {
        // Null bytes are allowed only with a length of 0: (null, 0) succeeds and (null, 3) is
        // refused.
        return bytes || length == 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT GetPasswordV2(uint8_t** pp, uint32_t* pLength) override {
        // The three bytes handed out are all zero, so the length is the only thing that marks
        // their end. They go back through ReleasePasswordV2Data.
        if (!pp || !pLength) return E_INVALIDARG;
        *pp = NewArray<uint8_t>(3, 0);
        *pLength = 3;
        return S_OK;
    }
    HRESULT ReleasePasswordV2Data(uint8_t* bytes) override { return FreeArray(bytes); }

protected:
    ~CDoubleCategory() = default;
};

// From here on both categories and views are complete types, so the bodies declared above can
// create them. They are inline because a header may be included in several source files, which
// would otherwise each define them.
inline HRESULT CDoubleCategoryView::GetCategory(ICategory** pp) {
    return GiveNew<CDoubleCategory>(pp);
}
inline HRESULT CDoubleTaskGroup::GetCategoryView(ICategoryView** pp) {
    return GiveNew<CDoubleCategoryView>(pp);
}
inline HRESULT CDoubleSubsetFilter::GetView(ICategoryView** pp) {
    return GiveNew<CDoubleCategoryView>(pp);
}
inline HRESULT CDoubleSubsetFilter2::GetViewDescription(ICategoryViewDescription** pp) {
    return GiveNew<CDoubleViewDescription>(pp);
}

// Takes every listener; loads at once, reporting one category and one view.
class CDoubleCategoryMgr : public ICategoryMgr,
                           public ICategoryMgr2,
                           public ICategoryMgr3,
                           CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ICategoryMgr, ICategoryMgr2, ICategoryMgr3>;
    // The sink is checked for null but not kept, so no event reaches it later, and DetachEvent
    // accepts a sink that was never attached.
    HRESULT AttachEvent(os::IUnknown* sink) override { return sink ? S_OK : E_INVALIDARG; }
    HRESULT DetachEvent(os::IUnknown* sink) override { return sink ? S_OK : E_INVALIDARG; }
    HRESULT SetNecessaryCategoryViewType(const uint32_t*, uint32_t, const uint32_t*,
                                         uint32_t) override {
        return S_OK;
    }
    HRESULT GetNecessaryCategoryViewType(uint32_t** pp1, uint32_t* pCount1, uint32_t** pp2,
                                         uint32_t* pCount2) override {
        // The first list has two entries; the second is empty and comes as null with a count of 0,
        // so a caller has to go by the count before it reads.
        if (!pp1 || !pCount1 || !pp2 || !pCount2) return E_INVALIDARG;
        *pp1 = NewArray(2u, 0u);
        *pCount1 = 2;
        *pp2 = nullptr;
        *pCount2 = 0;
        return S_OK;
    }
    // Takes both lists together, and either may be null, as the second one from the getter is.
    HRESULT ReleaseNecessaryCategoryViewTypeData(uint32_t* list1, uint32_t* list2) override {
        delete[] list1;
        delete[] list2;
        return S_OK;
    }
    HRESULT LoadInitiallyAsync(os::IUnknown* callback, uint32_t cookie) override {
        os::ComPtr<ICategoryLoadCallback> sink;
        // Without a usable callback the load still succeeds, and nothing is reported.
        if (!callback ||
            FAILED(callback->QueryInterface(ICategoryLoadCallback::kIid, sink.PutVoid())))
            return S_OK;
        // These hold the two objects until the callbacks are over; the references go when the
        // method returns.
        os::ComPtr<ICategory> category;
        os::ComPtr<ICategoryView> view;
        (void)GiveNew<CDoubleCategory>(category.Put());
        (void)GiveNew<CDoubleCategoryView>(view.Put());
        auto* source = static_cast<ICategoryMgr*>(this);
        // The category is announced before the view and Complete ends the sequence, all before
        // this method returns and all with the same sender and cookie.
        sink->CategoryLoaded(source, cookie, category.Get());
        sink->CategoryViewLoaded(source, cookie, view.Get());
        sink->Complete(source, S_OK, cookie);
        return S_OK;
    }
    HRESULT GetRootCategory(ICategory** pp) override { return GiveNew<CDoubleCategory>(pp); }
    HRESULT CreateAggregateCategoryView(uint32_t type) override {
        // Types 0 to 4 are accepted and 5 upwards refused. GetAggregateCategoryView ignores the
        // type and does not need a view to have been created first.
        return type < 5 ? S_OK : E_INVALIDARG;
    }
    HRESULT DestroyAggregateCategoryView(uint32_t) override { return S_OK; }
    HRESULT GetAggregateCategoryView(uint32_t, ICategoryView** pp) override {
        return GiveNew<CDoubleCategoryView>(pp);
    }
    HRESULT EnumAggregateCategoryView(IEnumCategoryView** pp) override {
        return GiveNew<CDoubleEnumCategoryView>(pp);
    }
    // The text is ignored, so every search succeeds; a caller's branch for a category that is not
    // found is not reached through this double.
    HRESULT FindCategory(const char16_t*, ICategory** pp) override {
        return GiveNew<CDoubleCategory>(pp);
    }
    // The view is not remembered. GetCurrentCategoryView makes a new one each time, so its pointer
    // does not match the one set here.
    HRESULT SetCurrentCategoryView(ICategoryView*) override { return S_OK; }
    HRESULT GetCurrentCategoryView(ICategoryView** pp) override {
        return GiveNew<CDoubleCategoryView>(pp);
    }
    // The id asked for is not carried over: the category from GetCategoryFromId(9) still reports
    // id 1, and a view fetched by id reports 7.
    HRESULT GetCategoryFromId(uint32_t, ICategory** pp) override {
        return GiveNew<CDoubleCategory>(pp);
    }
    HRESULT GetCategoryViewFromId(uint32_t, ICategoryView** pp) override {
        return GiveNew<CDoubleCategoryView>(pp);
    }
    // The Route methods accept their arguments unchecked and pass nothing on to attached sinks.
    HRESULT RouteViewTaskInserted(ICategoryView*, ITaskBasic**, uint32_t) override { return S_OK; }
    HRESULT RouteViewTaskRemoved(ICategoryView*, ITaskBasic**, uint32_t) override { return S_OK; }
    HRESULT RouteViewTaskSelectedChanged(ICategoryView*) override { return S_OK; }
    HRESULT RouteViewUnreadTaskCountChanged(ICategoryView*) override { return S_OK; }
    HRESULT RouteViewTaskGrouped(ICategoryView*) override { return S_OK; }
    HRESULT RouteCategoryTaskInserted(ICategory*, ITaskBasic**, uint32_t) override { return S_OK; }
    HRESULT RouteCategoryTaskRemoved(ICategory*, ITaskBasic**, uint32_t) override { return S_OK; }
    HRESULT GetCurrentUserCategory(ICategory** pp) override { return GiveNew<CDoubleCategory>(pp); }
    HRESULT CreateCategoryViewDescription(ICategoryViewDescription** pp) override {
        return GiveNew<CDoubleViewDescription>(pp);
    }

protected:
    ~CDoubleCategoryMgr() = default;
};

}  // namespace ZkTorvane::testing
