/*
 * Turns the reports of asynchronous view, subset filter and category manager operations into calls
 * of a script's handler. A sink method picks an event number and hands its base a closure that
 * pushes the arguments and returns how many it pushed; the factories in the unnamed namespace
 * build the common closures. The group key sink also reads the handler's answers back and keeps
 * state between calls: a list of key copies in order and a map from key to rank, which must change
 * together.
 */
#include "script/category/CategoryCallSinks.h"

#include <cmath>
#include <string>

#include "category/CategoryViewSubsetFilter.h"
#include "category/CategoryViewSubsetFilter2.h"
#include "platform/com/VariantCompare.h"
#include "platform/text/Bstr.h"
#include "script/category/CategoryEventSinks.h"
#include "script/category/CategoryScriptSupport.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptObject.h"
#include "script/runtime/ScriptValues.h"
#include "task/model/Task.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/model/TaskPropertyListInterfaces.h"

namespace ZkTorvane {

namespace {

// Pushes (source, result, cookie) with pushSource(L) making the source.
template <class PushSource>
auto Completion(PushSource pushSource, HRESULT result, uint32_t cookie) {
    // Captures by value, because the closure outlives this function's parameters. pushSource must
    // leave exactly one value, or the fixed count of 3 would not match the stack.
    return [=](lua_State* L) {
        pushSource(L);
        PushResultCode(L, result);
        // The signed 32-bit cast makes a cookie of 0xFFFFFFFF reach the script as -1, while 7
        // stays 7.
        lua_pushinteger(L, static_cast<int32_t>(cookie));
        return 3;
    };
}

// Pushes (source, cookie, item) likewise.
template <class PushSource, class PushItem>
auto Item(PushSource pushSource, uint32_t cookie, PushItem pushItem) {
    return [=](lua_State* L) {
        pushSource(L);
        lua_pushinteger(L, static_cast<int32_t>(cookie));
        pushItem(L);
        return 3;
    };
}

auto View(os::IUnknown* source) {
    return [source](lua_State* L) { PushViewArgument(L, source); };
}

auto SubsetFilter(os::IUnknown* source) {
    return [source](lua_State* L) {
        PushQueriedHolderAsScriptObject<ICategoryViewSubsetFilter>(
            L, kCategoryViewSubsetFilterScriptClassName, source);
    };
}

auto SubsetFilter2(os::IUnknown* source) {
    return [source](lua_State* L) {
        PushQueriedHolderAsScriptObject<ICategoryViewSubsetFilter2>(
            L, kCategoryViewSubsetFilter2ScriptClassName, source);
    };
}

// A found task arrives as its basic: pushed as its task object (nil when it
// has none).
void PushFoundTask(lua_State* L, os::IUnknown* found) {
    os::ComPtr<ITask> task;
    os::ComPtr<ITaskBasic> basic;
    // An object that answers ITask itself is used directly; the detour through ITaskBasic is taken
    // only when that query fails.
    if (found && FAILED(found->QueryInterface(ITask::kIid, task.PutVoid())) &&
        SUCCEEDED(found->QueryInterface(ITaskBasic::kIid, basic.PutVoid())) && basic)
        (void)basic->GetTask(task.Put());
    PushHolderAsScriptObject(L, kTaskScriptClassName, task.Get());
}

// A group key as the script sees it: a number, a text, or nil.
void PushGroupKey(lua_State* L, const os::VARIANT* key) {
    if (!key || !category_script::PushScriptVariant(L, *key)) lua_pushnil(L);
}

// The key a script answered into *pKey: a number as a double key, UTF-8 text
// as a text key; any other answer leaves *pKey alone.
void ReadGroupKey(lua_State* L, int index, os::VARIANT* pKey) {
    // Tests the exact Lua type, as lua_isnumber would also accept numeric text: the string "12"
    // becomes a text key, not 12.
    if (lua_type(L, index) == LUA_TNUMBER) {
        (void)os::VariantClear(pKey);
        pKey->vt = os::VT_R8;
        pKey->dblVal = lua_tonumber(L, index);
        return;
    }
    std::u16string text;
    if (lua_type(L, index) != LUA_TSTRING || !ReadScriptString(L, index, &text)) return;
    (void)os::VariantClear(pKey);
    os::BSTR value = os::SysAllocString(text);
    if (!value) return;
    pKey->vt = os::VT_BSTR;
    pKey->bstrVal = value;
}

// The sign of the order a script answered: -1, 0 or 1, 0 for anything that is
// not a number (NaN included).
int32_t ReadOrderSign(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) return 0;
    // Truncates before the sign test, so 0.5 and -0.9 count as 0 while -1.5 gives -1.
    const double order = std::trunc(lua_tonumber(L, index));
    return order > 0 ? 1 : order < 0 ? -1 : 0;
}

}  // namespace

// The numbers are those the sink's methods raise, so table and methods must change together. The
// base receives no length; the entry with the null name marks the end.
const EventNameEntry CViewLoadTaskCallSink::kNames[] = {
    {0, u"Complete"}, {1, u"ItemLoaded"}, {0, nullptr}};
const EventNameEntry CViewSortTaskCallSink::kNames[] = {
    {0, u"Complete"}, {1, u"ItemLoaded"}, {0, nullptr}};
const EventNameEntry CViewGroupKeyCallSink::kNames[] = {
    {0, u"TaskGroupKey"}, {1, u"CompareGroup"}, {0, nullptr}};
const EventNameEntry CSubsetFilter2CallSink::kNames[] = {
    {0, u"Complete"}, {1, u"ItemFound"}, {0, nullptr}};
const EventNameEntry CCategoryMgrLoadCallSink::kNames[] = {
    {0, u"Complete"}, {1, u"CategoryLoaded"}, {2, u"CategoryViewLoaded"}, {0, nullptr}};

HRESULT CViewLoadTaskCallSink::ItemLoaded(os::IUnknown* source, uint32_t cookie, ITask* task) {
    return RaiseCall(1, Item(View(source), cookie, [task](lua_State* L) {
                         PushHolderAsScriptObject(L, kTaskScriptClassName, task);
                     }));
}

HRESULT CViewLoadTaskCallSink::Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) {
    return RaiseCall(0, Completion(View(source), result, cookie));
}

HRESULT CViewSortTaskCallSink::Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) {
    return RaiseCall(0, Completion(View(source), result, cookie));
}

HRESULT CViewGroupKeyCallSink::TaskGroupKey(ITaskBasic* task, ITaskPropertyList* properties,
                                            os::VARIANT* pKey) {
    // The first closure pushes the arguments, the second reads the answer. With a null pKey the
    // answer is dropped.
    return RaiseCallRead(
        0,
        [=](lua_State* L) {
            PushInterfaceAsScriptObject(L, kTaskBasicScriptClassName, task);
            PushInterfaceAsScriptObject(L, kTaskPropertyListScriptClassName, properties);
            return 2;
        },
        [pKey](lua_State* L, int index) {
            if (pKey) ReadGroupKey(L, index, pKey);
        });
}

bool CViewGroupKeyCallSink::KeyLess::operator()(const os::VARIANT* a, const os::VARIANT* b) const {
    // Orders by the values pointed to, not by address, so a lookup with the caller's key finds the
    // sink's own copy.
    return os::CompareVariant(*a, *b) < 0;
}

bool CViewGroupKeyCallSink::ScriptOrder(const os::VARIANT& ranked, const os::VARIANT& key,
                                        int32_t* pOrder) {
    *pOrder = 0;
    return SUCCEEDED(RaiseCallRead(
        1,
        [&](lua_State* L) {
            PushGroupKey(L, &ranked);
            PushGroupKey(L, &key);
            return 2;
        },
        [pOrder](lua_State* L, int index) { *pOrder = ReadOrderSign(L, index); }));
}

// A known key returns its stored rank without a script call. With A, B, C ranked 0, 1, 2, a new D
// that belongs between A and B is compared with B first (positive, high becomes 1), then with A
// (not positive, low becomes 1), so it goes in at index 1 with rank 0.5.
bool CViewGroupKeyCallSink::Rank(const os::VARIANT& key, double* pRank) {
    if (auto found = m_ranks.find(&key); found != m_ranks.end()) {
        *pRank = found->second;
        return true;
    }
    // Copied before anything changes, so a failure here leaves the list and the map as they were.
    auto copy = std::make_unique<os::ScopedVariant>();
    if (FAILED(os::VariantCopy(copy->get(), &key))) {
        // Out of memory: ranked as nothing, answered as a failure.
        *pRank = 0;
        return false;
    }
    // Binary search: the script places the key before or after each ranked key
    // it is asked about, so it is asked about a key's place once.
    bool answered = true;
    size_t low = 0;
    size_t high = m_ranked.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        int32_t order = 0;
        // ScriptOrder stands left of && so that it still runs after an earlier failure; the other
        // way round, one failed call would skip the script for the rest of the search.
        answered = ScriptOrder(m_ranked[middle]->value(), copy->value(), &order) && answered;
        if (order > 0)
            high = middle;
        else
            low = middle + 1;
    }
    const size_t count = m_ranked.size();
    double rank = 0;
    bool renumber = false;
    // At either end a whole step is free: before a front key ranked 0 comes -1, after a back key
    // ranked 2 comes 3. The very first key keeps 0.
    if (count != 0 && low == 0) {
        rank = m_ranks.at(&m_ranked.front()->value()) - 1;
    } else if (count != 0 && low == count) {
        rank = m_ranks.at(&m_ranked.back()->value()) + 1;
    } else if (count != 0) {
        // The midpoint leaves the other ranks untouched: 1 and 2 give 1.5, then 1.5 and 2 give
        // 1.75. The gap shrinks each time until the midpoint rounds onto a neighbour.
        const double before = m_ranks.at(&m_ranked[low - 1]->value());
        const double after = m_ranks.at(&m_ranked[low]->value());
        rank = before + (after - before) / 2;
        // No room left between the neighbours' ranks: all are numbered again.
        renumber = !(rank > before && rank < after);
    }
    // Inserted only after the neighbours' ranks are read, because from here on index low names the
    // new key. The vector may move its pointers, but the variants stay in place, so the map's keys
    // remain valid.
    m_ranked.insert(m_ranked.begin() + static_cast<std::ptrdiff_t>(low), std::move(copy));
    if (renumber) {
        // Numbering along the list keeps the keys' relative order, and the loop also creates the
        // new key's map entry.
        for (size_t i = 0; i < m_ranked.size(); ++i)
            m_ranks[&m_ranked[i]->value()] = static_cast<double>(i);
        rank = static_cast<double>(low);
    } else {
        m_ranks[&m_ranked[low]->value()] = rank;
    }
    *pRank = rank;
    return answered;
}

// Equal keys are settled without the script. If the first two keys compared are x and y, x gets
// rank 0 with no script call, then the script hears (x, y); a positive answer ranks y at -1 and
// *pOrder becomes 1.
HRESULT CViewGroupKeyCallSink::CompareGroup(const os::VARIANT* a, const os::VARIANT* b,
                                            int32_t* pOrder) {
    if (!a || !b || !pOrder) return E_INVALIDARG;
    if (os::VariantEquals(*a, *b)) {
        *pOrder = 0;
        return S_OK;
    }
    double rankA = 0;
    double rankB = 0;
    const bool answeredA = Rank(*a, &rankA);
    const bool answeredB = Rank(*b, &rankB);
    *pOrder = rankA < rankB ? -1 : 1;
    return answeredA && answeredB ? S_OK : E_FAIL;
}

HRESULT CViewGroupCompleteCallSink::Complete(os::IUnknown* source, HRESULT result,
                                             uint32_t cookie) {
    return RaiseCall(0, Completion(View(source), result, cookie));
}

void CSubsetFilterCallSink::Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) {
    (void)RaiseCall(0, Completion(SubsetFilter(source), result, cookie));
}

void CSubsetFilter2CallSink::ItemFound(os::IUnknown* source, uint32_t cookie, os::IUnknown* task) {
    (void)RaiseCall(
        1, Item(SubsetFilter2(source), cookie, [task](lua_State* L) { PushFoundTask(L, task); }));
}

void CSubsetFilter2CallSink::Complete(os::IUnknown* source, HRESULT result, uint32_t cookie) {
    (void)RaiseCall(0, Completion(SubsetFilter2(source), result, cookie));
}

void CCategoryMgrLoadCallSink::CategoryLoaded(os::IUnknown*, uint32_t cookie,
                                              os::IUnknown* category) {
    // A local copy lets the closure capture the pointer itself rather than the sink.
    CCategoryMgrScriptHolder* holder = m_holder;
    (void)RaiseCall(1,
                    Item([holder](lua_State* L) { PushCategoryMgrScriptObject(L, holder); }, cookie,
                         [category](lua_State* L) { PushCategoryArgument(L, category); }));
}

void CCategoryMgrLoadCallSink::CategoryViewLoaded(os::IUnknown*, uint32_t cookie,
                                                  os::IUnknown* view) {
    CCategoryMgrScriptHolder* holder = m_holder;
    (void)RaiseCall(2, Item([holder](lua_State* L) { PushCategoryMgrScriptObject(L, holder); },
                            cookie, [view](lua_State* L) { PushViewArgument(L, view); }));
}

void CCategoryMgrLoadCallSink::Complete(os::IUnknown*, HRESULT result, uint32_t cookie) {
    CCategoryMgrScriptHolder* holder = m_holder;
    (void)RaiseCall(
        0, Completion([holder](lua_State* L) { PushCategoryMgrScriptObject(L, holder); }, result,
                      cookie));
}

}  // namespace ZkTorvane
