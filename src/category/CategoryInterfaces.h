// The category tree's faces to its clients: ICategory and ICategory2 (a node of
// the tree), ICategoryView (one view of a category or an aggregate view; its
// task list, selection and sorting come with the views' own operations), and
// the enumerators IEnumCategory and IEnumCategoryView. Out pointers must be
// non-null and, for interfaces, arrays and texts, point to null on entry
// (E_INVALIDARG otherwise); texts are handed out as new copies, interfaces with
// one reference. Interface thread.
#pragma once

#include <cstdint>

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

struct ICategoryView : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("AFA65C54-B8BF-4FE7-B139-34E57413AB50");
    // The view id, 0xFFFFFFFF until the view is stored.
    virtual HRESULT GetId(uint32_t* pId) = 0;
    // 0 to 4.
    virtual HRESULT GetType(uint32_t* pType) = 0;
    // The view's category; E_FAIL for an aggregate view or once the category
    // has gone.
    virtual HRESULT GetCategory(ICategory** ppCategory) = 0;

protected:
    ~ICategoryView() = default;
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
