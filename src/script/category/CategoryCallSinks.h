// The call sinks of the asynchronous methods of CategoryView, the two subset
// filters and CategoryMgr. Each hears one call's item events and completion
// and calls the script's handler; "Complete" (event 0) hears (source, result
// code, cookie), the source pushed under its class (nil when it is null or
// does not answer the class's interface), the category manager always as the
// process-wide CategoryMgr object. Reference-counted; the operation keeps a
// sink until it has reported. Interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "category/CategoryInterfaces.h"
#include "category/list/CategoryViewListInterfaces.h"
#include "platform/com/Variant.h"
#include "script/runtime/LuaHostCallbackBase.h"
#include "storage/category/CategoryLoadCommand.h"
#include "storage/task/TaskSearchLoadCommand.h"
#include "storage/task/TaskSearchRequest.h"

namespace ZkTorvane {

class CCategoryMgrScriptHolder;

// "ItemLoaded" (1): view, cookie, the task under the Task class.
class CViewLoadTaskCallSink : public ICategoryViewLoadTaskCallback,
                              public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewLoadTaskCallback>;
    static const EventNameEntry kNames[];
    CViewLoadTaskCallSink() : CLuaHostCallbackBase<CScriptCallSlot>(kNames) {}
    HRESULT ItemLoaded(os::IUnknown* source, uint32_t cookie, ITask* task) override;
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override;

protected:
    ~CViewLoadTaskCallSink() = default;
};

// Names "Complete" and "ItemLoaded"; only the completion is heard.
class CViewSortTaskCallSink : public ICategoryViewSortTaskCallback,
                              public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewSortTaskCallback>;
    static const EventNameEntry kNames[];
    CViewSortTaskCallSink() : CLuaHostCallbackBase<CScriptCallSlot>(kNames) {}
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override;

protected:
    ~CViewSortTaskCallSink() = default;
};

// The group key handler: "TaskGroupKey" (0) hears the TaskBasic and its
// TaskPropertyList and answers the key (a number becomes a double key, a
// string a text key; any other answer leaves the key as the view passed it,
// and a failed call answers E_FAIL).
//
// "CompareGroup" (1) hears two keys (a number or a string; nil for a key of
// another type) and answers their order by its sign. A script's answers need
// not be a strict weak order (they may be random), and the view's sort puts
// each key's tasks side by side only under one, so the sink ranks the keys
// itself: each new key takes its place among the keys ranked before it by a
// binary search that asks the script CompareGroup(ranked key, new key) (a
// positive answer puts the new key first; 0, a failure or a non-number after),
// and every answer to the view compares two ranks: -1, 0 (equal keys only) or
// 1, consistent across all calls. A call whose script call failed answers
// E_FAIL, its order still the ranks'.
class CViewGroupKeyCallSink : public ICategoryViewGroupKeyCallback,
                              public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewGroupKeyCallback>;
    static const EventNameEntry kNames[];
    CViewGroupKeyCallSink() : CLuaHostCallbackBase<CScriptCallSlot>(kNames) {}
    HRESULT TaskGroupKey(ITaskBasic* task, ITaskPropertyList* properties,
                         os::VARIANT* pKey) override;
    HRESULT CompareGroup(const os::VARIANT* a, const os::VARIANT* b, int32_t* pOrder) override;

protected:
    ~CViewGroupKeyCallSink() = default;

private:
    struct KeyLess {
        bool operator()(const os::VARIANT* a, const os::VARIANT* b) const;
    };
    // The rank of key, ranking it first when it is new; false when a script
    // call failed on the way.
    bool Rank(const os::VARIANT& key, double* pRank);
    // The script's sign for (ranked, key): positive when key orders first.
    bool ScriptOrder(const os::VARIANT& ranked, const os::VARIANT& key, int32_t* pOrder);

    // The keys in the script's order (copies the sink owns) and each key's
    // rank, increasing along that order.
    std::vector<std::unique_ptr<os::ScopedVariant>> m_ranked;
    std::map<const os::VARIANT*, double, KeyLess> m_ranks;
};

// "Complete": the view the grouping source answers (or nil), result, cookie.
class CViewGroupCompleteCallSink : public ICategoryViewGroupCallback,
                                   public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewGroupCallback>;
    CViewGroupCompleteCallSink() : CLuaHostCallbackBase<CScriptCallSlot>(kCompleteEventNames) {}
    HRESULT Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override;

protected:
    ~CViewGroupCompleteCallSink() = default;
};

// "Complete": the CategoryViewSubsetFilter, result, cookie.
class CSubsetFilterCallSink : public ISubsetFilterCallback,
                              public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<ISubsetFilterCallback>;
    CSubsetFilterCallSink() : CLuaHostCallbackBase<CScriptCallSlot>(kCompleteEventNames) {}
    void Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override;

protected:
    ~CSubsetFilterCallSink() = default;
};

// "ItemFound" (1): the CategoryViewSubsetFilter2, cookie, the task found
// under the Task class.
class CSubsetFilter2CallSink : public ICategoryViewSubsetFilter2Callback,
                               public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<ICategoryViewSubsetFilter2Callback>;
    static const EventNameEntry kNames[];
    CSubsetFilter2CallSink() : CLuaHostCallbackBase<CScriptCallSlot>(kNames) {}
    void ItemFound(os::IUnknown* source, uint32_t cookie, os::IUnknown* task) override;
    void Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override;

protected:
    ~CSubsetFilter2CallSink() = default;
};

// "CategoryLoaded" (1) and "CategoryViewLoaded" (2): the CategoryMgr object,
// cookie, the Category or CategoryView.
class CCategoryMgrLoadCallSink : public ICategoryLoadCallback,
                                 public CLuaHostCallbackBase<CScriptCallSlot> {
public:
    using Interfaces = os::InterfaceMap<ICategoryLoadCallback>;
    static const EventNameEntry kNames[];
    explicit CCategoryMgrLoadCallSink(CCategoryMgrScriptHolder* holder)
        : CLuaHostCallbackBase<CScriptCallSlot>(kNames), m_holder(holder) {}
    void CategoryLoaded(os::IUnknown* source, uint32_t cookie, os::IUnknown* category) override;
    void CategoryViewLoaded(os::IUnknown* source, uint32_t cookie, os::IUnknown* view) override;
    void Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) override;

protected:
    ~CCategoryMgrLoadCallSink() = default;

private:
    CCategoryMgrScriptHolder* const m_holder;
};

}  // namespace ZkTorvane
