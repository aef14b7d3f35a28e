/*
 * Exposes view descriptions and two classes of subset filter to Lua. A description creates filters
 * of the second class, which lead back to a description through GetViewDescription, while a filter
 * of the first class leads to its view through GetView. Descriptions are plain values and filters
 * are holders, which decides how argument 1 is unwrapped and how a value is collected. Counts and
 * positions of a filter are pushed only when the call succeeded.
 */
#include "script/category/SubsetFilterScriptMethods.h"

#include <cstdint>
#include <string>

#include "category/CategoryInterfaces.h"
#include "category/CategoryViewDescriptionInterfaces.h"
#include "category/CategoryViewSubsetFilter.h"
#include "category/CategoryViewSubsetFilter2.h"
#include "script/category/CategoryCallSinks.h"
#include "script/category/CategoryScriptSupport.h"

namespace ZkTorvane {

namespace {

using namespace category_script;

constexpr auto DescriptionSelf =
    SelfOf<ICategoryViewDescription, kCategoryViewDescriptionScriptClassName, kPlain>;
// The check of argument 1 compares the class name only, so the form given here must be the one the
// value was pushed in; with the wrong form the object would be unwrapped incorrectly.
constexpr auto FilterSelf =
    SelfOf<ICategoryViewSubsetFilter, kCategoryViewSubsetFilterScriptClassName, kHolder>;
constexpr auto Filter2Self =
    SelfOf<ICategoryViewSubsetFilter2, kCategoryViewSubsetFilter2ScriptClassName, kHolder>;

// Method(&count): the code and, on success, the count.
template <auto Self, auto Method>
int CountOnSuccess(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    uint32_t count = 0;
    const HRESULT hr = (self.Get()->*Method)(&count);
    PushResultCode(L, hr);
    // IntOut would push 0 beside a failing code; here a failure yields one value, so a script
    // cannot take it for an empty filter. Success codes other than S_OK still give the count.
    if (FAILED(hr)) return 1;
    lua_pushinteger(L, static_cast<int32_t>(count));
    return 2;
}

// CreateSubsetFilter(kind, keyword): the code and the filter. A kind other
// than 0 and 1 is refused with E_INVALIDARG, its keyword not read.
int CreateSubsetFilter2(lua_State* L) {
    auto self = DescriptionSelf(L);
    const uint32_t kind = CheckScriptInt32(L, 2);
    // kind is unsigned, so this one test refuses everything but 0 and 1. Kind 2 without a keyword
    // gives E_INVALIDARG, while kind 1 without a keyword raises the argument error below.
    if (kind > 1) {
        // Repeated inside the branch so that a missing object returns no values here too, not
        // E_INVALIDARG.
        if (!self) return 0;
        PushResultCode(L, E_INVALIDARG);
        return 1;
    }
    const std::u16string keyword = CheckScriptString(L, 3);
    if (!self) return 0;
    os::ComPtr<os::IUnknown> filter;
    const HRESULT hr = self->CreateSubsetFilter(kind, keyword.c_str(), filter.Put());
    os::ComPtr<ICategoryViewSubsetFilter2> face;
    if (filter) (void)filter.As(&face);
    // Pushes the filter whenever there is one, even beside a failing code, whereas the view's own
    // CreateSubsetFilter does so only on success.
    return PushCodeAndAnyObject<kHolder>(L, hr, face.Get(),
                                         kCategoryViewSubsetFilter2ScriptClassName);
}

// FilterAsync(handler, cookie): the code.
int FilterAsync(lua_State* L) {
    auto self = FilterSelf(L);
    if (!self) return 0;
    // The handler is at 2 and the cookie at 3; FilterAsync2 has both one place later because its
    // refresh flag comes first.
    return CallScriptAsync<CSubsetFilterCallSink>(
        L, 2, [&](os::IUnknown* sink, uint32_t cookie) { return self->FilterAsync(sink, cookie); });
}

// GetTaskViewIndex(index): the code and, on success, the position.
int GetTaskViewIndex(lua_State* L) {
    auto self = FilterSelf(L);
    const uint32_t index = CheckScriptInt32(L, 2);
    if (!self) return 0;
    uint32_t position = 0;
    const HRESULT hr = self->GetTaskViewIndex(index, &position);
    PushResultCode(L, hr);
    // As in CountOnSuccess, which cannot serve here because this call also takes an index;
    // position 0 is a real answer and must not stand for a failure.
    if (FAILED(hr)) return 1;
    lua_pushinteger(L, static_cast<int32_t>(position));
    return 2;
}

// EnumTask(level): the code and, on success, the enumerator.
int EnumTask(lua_State* L) {
    auto self = FilterSelf(L);
    const uint32_t level = CheckScriptInt32(L, 2);
    if (!self) return 0;
    os::ComPtr<IEnumTask> enumerator;
    const HRESULT hr = self->EnumTask(level, enumerator.Put());
    return PushCodeAndObject<kHolder>(L, hr, enumerator.Get(), kEnumTaskScriptClassName);
}

// UnionSubset(other): the code; no values unless other is a filter of the
// same class holding one.
template <class I, const char* ClassName>
int UnionSubset(lua_State* L) {
    auto self = SelfOf<I, ClassName, kHolder>(L);
    if (!self) return 0;
    auto* other = static_cast<I*>(HolderObjectOf(ToScriptObject(L, 2, ClassName)));
    // Returns nothing at all, not even a code, so a script sees nil where it expects the result.
    if (!other) return 0;
    PushResultCode(L, self->UnionSubset(other));
    return 1;
}

// EnumTask(): the code and, on success, the enumerator.
int EnumTask2(lua_State* L) {
    auto self = Filter2Self(L);
    if (!self) return 0;
    os::ComPtr<IEnumTask> enumerator;
    const HRESULT hr = self->EnumTask(enumerator.Put());
    return PushCodeAndObject<kHolder>(L, hr, enumerator.Get(), kEnumTaskScriptClassName);
}

// FilterAsync(refresh, handler, cookie): the code.
int FilterAsync2(lua_State* L) {
    auto self = Filter2Self(L);
    if (!self) return 0;
    // Read leniently: a missing or nil flag means 0, and any value but false and nil means 1, the
    // number 0 included.
    const uint32_t refresh = lua_toboolean(L, 2) != 0 ? 1 : 0;
    return CallScriptAsync<CSubsetFilter2CallSink>(L, 3, [&](os::IUnknown* sink, uint32_t cookie) {
        return self->FilterAsync(refresh, sink, cookie);
    });
}

// The "__gc" method of both filter classes. CollectHolderScriptObject is given no class name, so
// the check has to come first; a value of another class raises the argument error and is not
// collected.
template <const char* ClassName>
int CollectFilter(lua_State* L) {
    CheckScriptUserdata(L, 1, ClassName);
    return CollectHolderScriptObject(L);
}

}  // namespace

// The three integer setters use IntArg::Required, so a non-number raises the argument error and
// does not quietly store 0. Values are plain, hence CollectScriptObject here and not
// CollectFilter.
const ZKLRT_Method kCategoryViewDescriptionScriptMethods[] = {
    {"GetViewId", IntOut<DescriptionSelf, &ICategoryViewDescription::GetViewId>, 0},
    {"GetCategoryId", IntOut<DescriptionSelf, &ICategoryViewDescription::GetCategoryId>, 0},
    {"GetViewType", IntOut<DescriptionSelf, &ICategoryViewDescription::GetViewType>, 0},
    {"SetViewId", IntIn<DescriptionSelf, &ICategoryViewDescription::SetViewId, IntArg::Required>,
     0},
    {"SetCategoryId",
     IntIn<DescriptionSelf, &ICategoryViewDescription::SetCategoryId, IntArg::Required>, 0},
    {"SetViewType",
     IntIn<DescriptionSelf, &ICategoryViewDescription::SetViewType, IntArg::Required>, 0},
    {"GetCategoryUserName",
     StringOut<DescriptionSelf, &ICategoryViewDescription::GetCategoryUserName>, 0},
    {"SetCategoryUserName",
     StringIn<DescriptionSelf, &ICategoryViewDescription::SetCategoryUserName>, 0},
    {"CreateSubsetFilter", CreateSubsetFilter2, 0},
    {"__gc", CollectScriptObject<kPlain>, 0},
    {nullptr, nullptr, 0},
};

// GetView spells out kPlain because a view is a plain value although the filter is a holder, and
// passes ObjectWhen::Succeeded so that no view accompanies a failing code.
const ZKLRT_Method kCategoryViewSubsetFilterScriptMethods[] = {
    {"GetView",
     ObjectOut<FilterSelf, &ICategoryViewSubsetFilter::GetView, ICategoryView,
               kCategoryViewScriptClassName, kPlain, ObjectWhen::Succeeded>,
     0},
    {"FilterAsync", FilterAsync, 0},
    {"GetTaskCount", CountOnSuccess<FilterSelf, &ICategoryViewSubsetFilter::GetTaskCount>, 0},
    {"GetTaskViewIndex", GetTaskViewIndex, 0},
    {"EnumTask", EnumTask, 0},
    {"UnionSubset",
     UnionSubset<ICategoryViewSubsetFilter, kCategoryViewSubsetFilterScriptClassName>, 0},
    {"__gc", CollectFilter<kCategoryViewSubsetFilterScriptClassName>, 0},
    {nullptr, nullptr, 0},
};

// GetViewDescription keeps the default ObjectWhen::Returned, so unlike GetView above it gives any
// description that came back, whatever the code.
const ZKLRT_Method kCategoryViewSubsetFilter2ScriptMethods[] = {
    {"GetTaskCount", CountOnSuccess<Filter2Self, &ICategoryViewSubsetFilter2::GetTaskCount>, 0},
    {"EnumTask", EnumTask2, 0},
    {"UnionSubset",
     UnionSubset<ICategoryViewSubsetFilter2, kCategoryViewSubsetFilter2ScriptClassName>, 0},
    {"GetViewDescription",
     ObjectOut<Filter2Self, &ICategoryViewSubsetFilter2::GetViewDescription,
               ICategoryViewDescription, kCategoryViewDescriptionScriptClassName>,
     0},
    {"FilterAsync", FilterAsync2, 0},
    {"__gc", CollectFilter<kCategoryViewSubsetFilter2ScriptClassName>, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
