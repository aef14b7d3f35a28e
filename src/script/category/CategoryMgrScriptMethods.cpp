/*
 * Lets Lua scripts drive the category manager through one script class. A method finds the holder
 * behind argument 1, takes the manager from it, passes the script's arguments on and returns the
 * result code first, with any further values after it. Calls that need tables, callbacks or
 * argument checks of their own are written out, while the method table at the end builds the
 * others from templates. The attach and detach methods need the holder as well as the manager,
 * because the sinks that keep the listeners live in the holder.
 */
#include "script/category/CategoryMgrScriptMethods.h"

#include <cstdint>
#include <vector>

#include "category/CategoryMgrInterfaces.h"
#include "category/CategoryViewDescriptionInterfaces.h"
#include "script/category/CategoryCallSinks.h"
#include "script/category/CategoryMgrScriptHolder.h"
#include "script/category/CategoryScriptSupport.h"
#include "script/runtime/EventHolderMethods.h"
#include "script/runtime/ScriptArguments.h"

namespace ZkTorvane {

namespace {

using namespace category_script;

// The holder of argument 1 (the argument error for any other value).
CCategoryMgrScriptHolder* CheckHolder(lua_State* L) {
    // The userdata stores a pointer to the holder, not the holder itself, hence the second
    // dereference. The pointer found there is not tested here; every caller tests it before use.
    return *static_cast<CCategoryMgrScriptHolder**>(
        CheckScriptUserdata(L, 1, kCategoryMgrScriptClassName));
}

// Gives the call its own reference to the manager for as long as it runs. A null holder becomes a
// null pointer, which the methods below answer with no values at all instead of a result code.
os::ComPtr<ICategoryMgr> Self(lua_State* L) {
    CCategoryMgrScriptHolder* holder = CheckHolder(L);
    return os::ComPtr<ICategoryMgr>(holder ? holder->CategoryMgr() : nullptr);
}

// The later interfaces are reached by way of Self, so the check of argument 1 is the same for
// them. Self2 serves GetCurrentUserCategory and Self3 serves CreateCategoryViewDescription.
constexpr auto Self2 = Queried<ICategoryMgr2, Self>;
constexpr auto Self3 = Queried<ICategoryMgr3, Self>;

// Sink is a pointer to a member of the holder. As a template argument it lets one body serve the
// three event kinds, and each instantiation is still a plain Lua function that fits the method
// table.
template <auto Sink>
int AttachSinkEvent(lua_State* L) {
    CCategoryMgrScriptHolder* holder = CheckHolder(L);
    if (!holder) return 0;
    // This must stay a reference: the listener has to land in the holder's own sink, whose address
    // is also what the manager is offered.
    auto& sink = holder->*Sink;
    return AttachHolderEvent(L, holder->CategoryMgr(), &sink, sink.Listener());
}

// The counterpart of AttachSinkEvent. A detach entry in the table must name the same member as its
// attach entry, or the listener would be looked for in the wrong sink.
template <auto Sink>
int DetachSinkEvent(lua_State* L) {
    CCategoryMgrScriptHolder* holder = CheckHolder(L);
    if (!holder) return 0;
    auto& sink = holder->*Sink;
    return DetachHolderEvent(L, holder->CategoryMgr(), &sink, sink.Listener());
}

// SetNecessaryCategoryViewType(aggregateTypes, categoryTypes): the code.
int SetNecessaryCategoryViewType(lua_State* L) {
    auto self = Self(L);
    // Both tables are read before self is tested and before the manager is called, so a bad second
    // list raises its argument error without the first one having taken effect.
    const std::vector<uint32_t> aggregate = CheckScriptIntegerTable(L, 2);
    const std::vector<uint32_t> category = CheckScriptIntegerTable(L, 3);
    if (!self) return 0;
    PushResultCode(L, self->SetNecessaryCategoryViewType(
                          aggregate.data(), static_cast<uint32_t>(aggregate.size()),
                          category.data(), static_cast<uint32_t>(category.size())));
    return 1;
}

// GetNecessaryCategoryViewType(): the code and the two lists, always three
// values.
int GetNecessaryCategoryViewType(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    // The pointers and counts start at null and zero, so a call that fails without filling them
    // pushes two lists of nothing and skips the release below.
    uint32_t* aggregate = nullptr;
    uint32_t* category = nullptr;
    uint32_t aggregateCount = 0;
    uint32_t categoryCount = 0;
    PushResultCode(L, self->GetNecessaryCategoryViewType(&aggregate, &aggregateCount, &category,
                                                         &categoryCount));
    PushIntegers(L, aggregate, aggregateCount);
    PushIntegers(L, category, categoryCount);
    // The release comes after both pushes because they read from the manager's arrays. One
    // non-null list is enough to release the pair, and the other may then be passed as null.
    if (aggregate || category)
        (void)self->ReleaseNecessaryCategoryViewTypeData(aggregate, category);
    return 3;
}

// ReleaseNecessaryCategoryViewTypeData(list, list): frees nothing (the lists
// GetNecessaryCategoryViewType hands out are released there); S_OK for two
// empty tables, E_INVALIDARG otherwise, at once for a 0 or a non-number.
int ReleaseNecessaryCategoryViewTypeData(lua_State* L) {
    if (!CheckHolder(L)) return 0;
    // Stays true only while each argument seen is an empty table. For ({1}, {}) the first pass
    // clears it and the second keeps it cleared, so the answer is E_INVALIDARG.
    bool empty = true;
    for (int arg = 2; arg <= 3; ++arg) {
        if (lua_istable(L, arg)) {
            empty = empty && lua_objlen(L, arg) == 0;
            continue;
        }
        // A value that does not convert reads as 0, so 'x' ends the call here just as 0 does. A 5
        // goes on to the next argument and fails after the loop.
        if (ToScriptInt32(L, arg) == 0) {
            PushResultCode(L, E_INVALIDARG);
            return 1;
        }
        empty = false;
    }
    PushResultCode(L, empty ? S_OK : E_INVALIDARG);
    return 1;
}

// LoadInitiallyAsync(handler, cookie): the code.
int LoadInitiallyAsync(lua_State* L) {
    CCategoryMgrScriptHolder* holder = CheckHolder(L);
    if (!holder) return 0;
    // The handler is argument 2 and the cookie follows it. The first lambda starts the load with
    // the finished sink, the second creates that sink. Both keep a bare holder pointer, which
    // relies on the holder outliving the call.
    return CallScriptAsync<CCategoryMgrLoadCallSink>(
        L, 2,
        [holder](os::IUnknown* sink, uint32_t cookie) {
            return holder->CategoryMgr()->LoadInitiallyAsync(sink, cookie);
        },
        [holder] { return os::ComObject<CCategoryMgrLoadCallSink>::Create(holder); });
}

// FindCategory(name): the code and the category.
int FindCategory(lua_State* L) {
    auto self = Self(L);
    const std::u16string name = CheckScriptString(L, 2);
    if (!self) return 0;
    // The manager takes a BSTR, so the text is copied into one that is freed when the function
    // returns.
    const CScopedBstr text(name);
    os::ComPtr<ICategory> category;
    const HRESULT hr = self->FindCategory(text.Get(), category.Put());
    return PushCodeAndAnyObject<kPlain>(L, hr, category.Get(), kCategoryScriptClassName);
}

// SetCurrentCategoryView([view]): the code; E_INVALIDARG, nothing called, for
// a value that is given but is no view.
int SetCurrentCategoryView(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    ICategoryView* view = nullptr;
    // LUA_TNONE is -1 and LUA_TNIL is 0, so a missing argument and an explicit nil both leave view
    // null, and that null is passed on to the manager.
    if (lua_type(L, 2) > LUA_TNIL) {
        // The cast is sound only because the object was first checked against the CategoryView
        // class name.
        view = static_cast<ICategoryView*>(
            PlainObjectOf(ToScriptObject(L, 2, kCategoryViewScriptClassName)));
        if (!view) {
            PushResultCode(L, E_INVALIDARG);
            return 1;
        }
    }
    PushResultCode(L, self->SetCurrentCategoryView(view));
    return 1;
}

}  // namespace

// The null entry ends the table. Enumerators are pushed in the kHolder form, unlike the categories
// and views, and the interface of each member pointer must match the Self variant beside it.
const ZKLRT_Method kCategoryMgrScriptMethods[] = {
    {"AttachCategoryMgrEvent", AttachSinkEvent<&CCategoryMgrScriptHolder::categoryMgrEvents>, 0},
    {"DetachCategoryMgrEvent", DetachSinkEvent<&CCategoryMgrScriptHolder::categoryMgrEvents>, 0},
    {"AttachCategoryEvent", AttachSinkEvent<&CCategoryMgrScriptHolder::categoryEvents>, 0},
    {"DetachCategoryEvent", DetachSinkEvent<&CCategoryMgrScriptHolder::categoryEvents>, 0},
    {"AttachCategoryViewEvent", AttachSinkEvent<&CCategoryMgrScriptHolder::categoryViewEvents>, 0},
    {"DetachCategoryViewEvent", DetachSinkEvent<&CCategoryMgrScriptHolder::categoryViewEvents>, 0},
    {"SetNecessaryCategoryViewType", SetNecessaryCategoryViewType, 0},
    {"GetNecessaryCategoryViewType", GetNecessaryCategoryViewType, 0},
    {"ReleaseNecessaryCategoryViewTypeData", ReleaseNecessaryCategoryViewTypeData, 0},
    {"LoadInitiallyAsync", LoadInitiallyAsync, 0},
    {"GetRootCategory",
     ObjectOut<Self, &ICategoryMgr::GetRootCategory, ICategory, kCategoryScriptClassName>, 0},
    {"CreateAggregateCategoryView",
     IntIn<Self, &ICategoryMgr::CreateAggregateCategoryView, IntArg::Plain>, 0},
    {"DestroyAggregateCategoryView",
     IntIn<Self, &ICategoryMgr::DestroyAggregateCategoryView, IntArg::Plain>, 0},
    {"GetAggregateCategoryView",
     ObjectOutOf<Self, &ICategoryMgr::GetAggregateCategoryView, IntArg::Plain, ICategoryView,
                 kCategoryViewScriptClassName>,
     0},
    {"EnumAggregateCategoryView",
     ObjectOut<Self, &ICategoryMgr::EnumAggregateCategoryView, IEnumCategoryView,
               kEnumCategoryViewScriptClassName, kHolder>,
     0},
    {"FindCategory", FindCategory, 0},
    {"SetCurrentCategoryView", SetCurrentCategoryView, 0},
    {"GetCurrentCategoryView",
     ObjectOut<Self, &ICategoryMgr::GetCurrentCategoryView, ICategoryView,
               kCategoryViewScriptClassName, kPlain, ObjectWhen::Succeeded>,
     0},
    {"GetCategoryFromId",
     ObjectOutOf<Self, &ICategoryMgr::GetCategoryFromId, IntArg::Plain, ICategory,
                 kCategoryScriptClassName>,
     0},
    {"GetCategoryViewFromId",
     ObjectOutOf<Self, &ICategoryMgr::GetCategoryViewFromId, IntArg::Plain, ICategoryView,
                 kCategoryViewScriptClassName>,
     0},
    {"GetCurrentUserCategory",
     ObjectOut<Self2, &ICategoryMgr2::GetCurrentUserCategory, ICategory, kCategoryScriptClassName>,
     0},
    {"CreateCategoryViewDescription",
     ObjectOut<Self3, &ICategoryMgr3::CreateCategoryViewDescription, ICategoryViewDescription,
               kCategoryViewDescriptionScriptClassName>,
     0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
