// The category tree's faces to its clients: ICategory and ICategory2 (a node of
// the tree), ICategoryView/2/3 (one view of a category or an aggregate view:
// its ordered, selectable, groupable task list), and
// the enumerators IEnumCategory and IEnumCategoryView. Out pointers must be
// non-null and, for interfaces, arrays and texts, point to null on entry
// (E_INVALIDARG otherwise); texts are handed out as new copies, interfaces with
// one reference. Interface thread.
#pragma once

#include <cstdint>

#include "category/list/CategoryViewListInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

struct ICategory;
struct ICategoryView;

struct IEnumCategory : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("31181AB1-7D8B-4955-89E0-E95CAFD2ED92");
    // As IEnumTask's, over categories.
    virtual HRESULT Next(uint32_t count, ICategory** ppCategories, uint32_t* pFetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumCategory** ppClone) = 0;

protected:
    ~IEnumCategory() = default;
};

struct IEnumCategoryView : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("C98A86FB-1FE2-4322-8D6A-F76BF336FF69");
    // As IEnumTask's, over views.
    virtual HRESULT Next(uint32_t count, ICategoryView** ppViews, uint32_t* pFetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumCategoryView** ppClone) = 0;

protected:
    ~IEnumCategoryView() = default;
};

// What a view's task load reports: ItemLoaded per task that reached the level
// asked for, then Complete; source is the view.
struct ICategoryViewLoadTaskCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("472DCB77-6BBE-4287-A382-89BA24D1902C");
    virtual HRESULT ItemLoaded(os::IUnknown* source, uint32_t cookie, ITask* task) = 0;
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~ICategoryViewLoadTaskCallback() = default;
};

// The completion of SortTaskAsync; source is the view (ICategoryView).
struct ICategoryViewSortTaskCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("9E6B7CF6-215F-426B-961B-97331F5733A4");
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~ICategoryViewSortTaskCallback() = default;
};

// The completion of GroupTaskAsync; source is the view (ICategoryView2).
struct ICategoryViewGroupCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("955F04AF-90B5-439E-B623-E348CB1E865B");
    virtual HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) = 0;

protected:
    ~ICategoryViewGroupCallback() = default;
};

// Positions are 0-based indexes into the view's ordered task list. Arrays a
// view hands out are freed through its release operation of the same kind.
struct ICategoryView : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("AFA65C54-B8BF-4FE7-B139-34E57413AB50");
    // The view id, 0xFFFFFFFF until the view is stored.
    virtual HRESULT GetId(uint32_t* pId) = 0;
    // 0 to 4.
    virtual HRESULT GetType(uint32_t* pType) = 0;
    // The view's category; E_FAIL for an aggregate view or once the category
    // has gone.
    virtual HRESULT GetCategory(ICategory** ppCategory) = 0;
    // kIndexOutOfRange at or past the task count.
    virtual HRESULT GetTask(uint32_t position, ITaskBasic** ppTask) = 0;
    virtual HRESULT GetTaskCount(uint32_t* pCount) = 0;
    // The listed tasks the user has not read.
    virtual HRESULT GetUserUnreadTaskCount(uint32_t* pCount) = 0;
    // S_FALSE with -1 for a task not listed (or no task of this kernel).
    virtual HRESULT GetTaskIndex(ITaskBasic* task, uint32_t* pPosition) = 0;
    // Loads the tasks at first to min(first + count, task count) - 1 to level;
    // callback (ICategoryViewLoadTaskCallback) hears each loaded task, then
    // Complete. E_INVALIDARG for count 0; S_FALSE, after Complete (S_OK), for
    // an empty range; else the submission's answer (E_PENDING when queued).
    virtual HRESULT LoadTaskAsync(uint32_t first, uint32_t count, uint32_t level,
                                  os::IUnknown* callback, uint32_t cookie) = 0;
    // The tasks of the view (recursive: and of the same-type views of the
    // category's descendants), each with a reference; S_FALSE, count 0 and no
    // array when there is none.
    virtual HRESULT GetAllTask(bool recursive, ITaskBasic*** pppTasks, uint32_t* pCount) = 0;
    // Frees the array (the caller releases its elements); E_INVALIDARG for null.
    virtual HRESULT ReleaseAllTask(ITaskBasic** ppTasks) = 0;
    // As GetAllTask, the tasks loaded to level (0 to 2) at least.
    virtual HRESULT EnumTask(uint32_t level, bool recursive, IEnumTask** ppEnum) = 0;
    // Moves the tasks at positions (a repeated one counts once) as one run to
    // target (clamped to the last position) and stores the order. S_FALSE
    // when nothing moved; E_INVALIDARG for a null array, count 0 or -1, or a
    // position past the tasks.
    virtual HRESULT MoveTask(const uint32_t* positions, uint32_t count, uint32_t target) = 0;
    // Up to eight keys (property id, plus 0x80 descending); the empty set
    // restores the order saved before the last sort.
    virtual HRESULT SortTaskAsync(const uint32_t* keys, uint32_t count, os::IUnknown* callback,
                                  uint32_t cookie) = 0;
    // S_FALSE, count 0 and no array without a key.
    virtual HRESULT GetTaskSortProperty(uint32_t** ppKeys, uint32_t* pCount) = 0;
    // Null is accepted.
    virtual HRESULT ReleaseTaskSortProperty(uint32_t* keys) = 0;
    // Modes: 0 add, 1 select exactly, 2 remove, 3 toggle, 4 toggle and clear
    // the rest; a null array with count -1 means every position. E_INVALIDARG
    // for another mode.
    virtual HRESULT SelectTask(uint32_t mode, const uint32_t* positions, uint32_t count) = 0;
    // The selected positions in the order they were selected; S_FALSE, count 0
    // and no array for none.
    virtual HRESULT GetTaskSelected(uint32_t** ppPositions, uint32_t* pCount) = 0;
    virtual HRESULT ReleaseTaskSelected(uint32_t* positions) = 0;
    virtual HRESULT SetActive(bool active) = 0;
    // S_OK when active, S_FALSE when not.
    virtual HRESULT IsActive() = 0;
    // A keyword search's subset of this view (ICategoryViewSubsetFilter):
    // E_FAIL when it cannot be made, E_POINTER for a null out pointer.
    virtual HRESULT CreateSubsetFilter(uint32_t kind, const char16_t* keyword,
                                       os::IUnknown** ppFilter) = 0;

protected:
    ~ICategoryView() = default;
};

struct ICategoryView2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("B9EA756F-C62A-4FA9-9E46-8BD22CE0BAF5");
    // Groups by the property ids, keys from keyCallback
    // (ICategoryViewGroupKeyCallback). E_INVALIDARG for a null array, count 0
    // or a callback without the interface.
    virtual HRESULT GroupTaskAsync(const uint32_t* propertyIds, uint32_t count, uint32_t groupOrder,
                                   os::IUnknown* keyCallback, uint32_t groupCookie,
                                   os::IUnknown* callback, uint32_t cookie) = 0;
    virtual HRESULT GetGroupCount(uint32_t* pCount) = 0;
    // kIndexOutOfRange at or past the group count.
    virtual HRESULT GetGroup(uint32_t index, ICategoryViewTaskGroup** ppGroup) = 0;
    // S_FALSE without grouping; else a copy of the property ids, the group
    // order and cookie.
    virtual HRESULT GetGroupInfo(uint32_t** ppPropertyIds, uint32_t* pCount, uint32_t* pOrder,
                                 uint32_t* pCookie) = 0;
    // E_INVALIDARG for null.
    virtual HRESULT ReleaseGroupInfo(uint32_t* propertyIds) = 0;
    virtual HRESULT CancelGroup() = 0;

protected:
    ~ICategoryView2() = default;
};

struct ICategoryView3 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("145066A2-CBDD-4027-85C3-DA3B48CF2F51");
    // The listed tasks starting, started or stopping, or waiting with an
    // engine task.
    virtual HRESULT GetActiveTaskCount(uint32_t* pCount) = 0;
    virtual HRESULT GetSeletedTaskCount(uint32_t* pCount) = 0;
    // S_OK when selected, S_FALSE when not; kIndexOutOfRange at or past the
    // task count.
    virtual HRESULT IsTaskSelected(uint32_t position) = 0;

protected:
    ~ICategoryView3() = default;
};

// Positions: a child position of -1, or one at or past the count, appends where
// the operation creates or inserts; elsewhere it is out of range.
struct ICategory : os::IUnknown {
    static constexpr os::IID kIid = kCategoryIid;
    // -1 for the root.
    virtual HRESULT GetId(uint32_t* pId) = 0;
    // E_FAIL for the root (or a category taken out of the tree).
    virtual HRESULT GetParent(ICategory** ppParent) = 0;
    // The position among the parent's children; 0 for the root.
    virtual HRESULT GetIndex(uint32_t* pPosition) = 0;
    // A new child at position, with the manager's category view types, stored.
    // kKernelNotReady before the category ids are loaded (or once they ran out,
    // or the manager has gone).
    virtual HRESULT CreateChild(int32_t position, ICategory** ppChild) = 0;
    // Deletes the child at position with its views. kNoChildCategory when there
    // is none; kCategoryNotEmpty when it has children, a view holding a task, or
    // a task naming it. Nothing changes on failure.
    virtual HRESULT DestroyChild(int32_t position) = 0;
    // Moves the categories (each of this manager's tree, neither the root nor
    // this category or one of its ancestors; null elements skipped) to
    // position and after. E_INVALIDARG, before anything moves, for a null
    // array, count 0 or an element refused.
    virtual HRESULT InsertChild(ICategory** ppCategories, uint32_t count, int32_t position) = 0;
    // kIndexOutOfRange past the children (private ones included).
    virtual HRESULT GetChild(uint32_t position, ICategory** ppChild) = 0;
    virtual HRESULT GetChildCount(uint32_t* pCount) = 0;
    // The children that are not private, in order.
    virtual HRESULT EnumChild(IEnumCategory** ppEnum) = 0;
    // Moves the children at positions as one block to target and stores the
    // new order. E_INVALIDARG for a null array, count 0 or a repeated
    // position; kIndexOutOfRange for a position past the children; E_FAIL for
    // a target past them. Nothing moves on failure.
    virtual HRESULT MoveChild(const uint32_t* positions, uint32_t count, uint32_t target) = 0;
    // The view of type (made and stored when the slot is empty).
    virtual HRESULT CreateView(uint32_t type, ICategoryView** ppView) = 0;
    // S_OK also for an empty slot.
    virtual HRESULT DestroyView(uint32_t type) = 0;
    // E_INVALIDARG for a type past 4, E_FAIL for an empty slot.
    virtual HRESULT GetView(uint32_t type, ICategoryView** ppView) = 0;
    // The existing views in type order.
    virtual HRESULT EnumView(IEnumCategoryView** ppEnum) = 0;
    // Moves the tasks (null elements skipped) into this category and stores
    // their CategoryId.
    virtual HRESULT InsertTask(ITaskBasic** ppTasks, uint32_t count) = 0;
    // Answers S_OK and hands nothing out.
    virtual HRESULT CreateMovingFileTaskInserter(os::IUnknown* first, uint32_t second,
                                                 os::IUnknown** ppInserter) = 0;
    // S_OK when a view of the category (with descendants: of any of them)
    // holds a task, else S_FALSE.
    virtual HRESULT HasTask(bool withDescendants) = 0;
    // The category's tasks (with children: and its children's), each with a
    // reference, in a new array freed by ReleaseAllTask; S_FALSE, count 0 and
    // no array when there is none.
    virtual HRESULT GetAllTask(bool withChildren, ITaskBasic*** pppTasks, uint32_t* pCount) = 0;
    // Frees the array (the caller releases its elements); E_INVALIDARG for null.
    virtual HRESULT ReleaseAllTask(ITaskBasic** ppTasks) = 0;
    virtual HRESULT EnumTask(bool withChildren, IEnumTask** ppEnum) = 0;
    // The setters answer S_OK and change nothing for the value held; E_INVALIDARG
    // for a null text.
    virtual HRESULT SetName(const char16_t* name) = 0;
    virtual HRESULT GetName(os::BSTR* pName) = 0;
    virtual HRESULT SetDescription(const char16_t* description) = 0;
    virtual HRESULT GetDescription(os::BSTR* pDescription) = 0;
    virtual HRESULT SetDefaultPath(const char16_t* path) = 0;
    virtual HRESULT GetDefaultPath(os::BSTR* pPath) = 0;
    virtual HRESULT SetIconIndex(int32_t index) = 0;
    virtual HRESULT GetIconIndex(int32_t* pIndex) = 0;
    virtual HRESULT SetIconPath(const char16_t* path) = 0;
    virtual HRESULT GetIconPath(os::BSTR* pPath) = 0;

protected:
    ~ICategory() = default;
};

// The private side: a category with a user name is private.
struct ICategory2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("16C87B51-3C11-4B33-AD4C-B3EE1CB5549B");
    virtual HRESULT SetUserName(const char16_t* name) = 0;
    virtual HRESULT GetUserName(os::BSTR* pName) = 0;
    virtual HRESULT SetPassword(const char16_t* password) = 0;
    virtual HRESULT GetPassword(os::BSTR* pPassword) = 0;
    // Null bytes with length 0 set the empty value; null with a length is
    // E_INVALIDARG.
    virtual HRESULT SetPasswordV2(const uint8_t* bytes, uint32_t length) = 0;
    // Length 0 and no bytes for the empty value; otherwise a new copy freed by
    // ReleasePasswordV2Data (kNoAnswerBuffer when it cannot be made).
    virtual HRESULT GetPasswordV2(uint8_t** ppBytes, uint32_t* pLength) = 0;
    virtual HRESULT ReleasePasswordV2Data(uint8_t* bytes) = 0;

protected:
    ~ICategory2() = default;
};

}  // namespace ZkTorvane
