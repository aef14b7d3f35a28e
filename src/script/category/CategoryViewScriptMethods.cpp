/*
 * Exposes a category view and its task groups to Lua as two method tables, which pair script names
 * with instances of the shared templates or with the functions written out here. Those functions
 * exist where the arguments, the defaults or the number of returned values fit no template. The
 * asynchronous methods wrap script handlers in sink objects and hand them to the view with a
 * cookie. Lists that the view returns are copied into Lua tables first and then given back through
 * the matching release method.
 */
#include "script/category/CategoryViewScriptMethods.h"

#include <cstdint>
#include <string>
#include <vector>

#include "category/CategoryInterfaces.h"
#include "category/CategoryViewSubsetFilter.h"
#include "category/list/CategoryViewListInterfaces.h"
#include "platform/com/Variant.h"
#include "script/category/CategoryCallSinks.h"
#include "script/category/CategoryScriptSupport.h"
#include "script/runtime/ScriptArguments.h"
#include "task/model/TaskBasicInterfaces.h"

namespace ZkTorvane {

namespace {

using namespace category_script;

constexpr auto Self = SelfOf<ICategoryView, kCategoryViewScriptClassName, kPlain>;
// The templates take these as constant arguments, so the interface a method needs is chosen just
// by naming Self, Self2 or Self3 in its table entry. The query is made anew on each call and
// nothing is cached.
constexpr auto Self2 = Queried<ICategoryView2, Self>;
constexpr auto Self3 = Queried<ICategoryView3, Self>;

// GetTaskIndex(task): the code and the position; E_INVALIDARG, nothing
// called, when argument 2 is no TaskBasic.
int GetTaskIndex(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    auto* task =
        static_cast<ITaskBasic*>(PlainObjectOf(ToScriptObject(L, 2, kTaskBasicScriptClassName)));
    // A wrong task is answered with a code, not with a Lua error as a bad number is elsewhere. The
    // script gets one value in this case and two once the view was asked.
    if (!task) {
        PushResultCode(L, E_INVALIDARG);
        return 1;
    }
    // Starts at 0 and is pushed whatever the code says, so a script must look at the code to tell
    // position 0 from a failed lookup.
    uint32_t position = 0;
    PushResultCode(L, self->GetTaskIndex(task, &position));
    lua_pushinteger(L, static_cast<int32_t>(position));
    return 2;
}

// LoadTaskAsync(first, count, withDetail, handler, cookie): the code.
int LoadTaskAsync(lua_State* L) {
    auto self = Self(L);
    const uint32_t first = CheckScriptInt32(L, 2);
    const uint32_t count = CheckScriptInt32(L, 3);
    // lua_toboolean counts everything but nil and false as true, so even the number 0 passed here
    // gives level 1; an absent argument gives 0.
    const uint32_t level = lua_toboolean(L, 4) != 0 ? 1 : 0;
    // Tested after the number checks, so a bad number raises the argument error even when the
    // object is gone.
    if (!self) return 0;
    // 5 is the stack index of the handler, with the cookie after it at 6. The lambda refers to
    // locals of this function and so must run before it returns.
    return CallScriptAsync<CViewLoadTaskCallSink>(L, 5, [&](os::IUnknown* sink, uint32_t cookie) {
        return self->LoadTaskAsync(first, count, level, sink, cookie);
    });
}

// EnumTask(level, recursive): the code and the enumerator.
int EnumTask(lua_State* L) {
    auto self = Self(L);
    const uint32_t level = CheckScriptInt32(L, 2);
    if (!self) return 0;
    os::ComPtr<IEnumTask> enumerator;
    const HRESULT hr = self->EnumTask(level, lua_toboolean(L, 3) != 0, enumerator.Put());
    // The enumerator is pushed whenever one came back, even beside a failing code, and in the
    // holder form, unlike the plain tasks and groups of this class.
    return PushCodeAndAnyObject<kHolder>(L, hr, enumerator.Get(), kEnumTaskScriptClassName);
}

// SortTaskAsync(keys, handler, cookie): the code.
int SortTaskAsync(lua_State* L) {
    auto self = Self(L);
    const std::vector<uint32_t> keys = CheckScriptIntegerTable(L, 2);
    if (!self) return 0;
    return CallScriptAsync<CViewSortTaskCallSink>(L, 3, [&](os::IUnknown* sink, uint32_t cookie) {
        // The keys belong to the local vector, so the pointer holds only for the length of this
        // call. An empty table passes count 0 and a pointer that must not be read.
        return self->SortTaskAsync(keys.data(), static_cast<uint32_t>(keys.size()), sink, cookie);
    });
}

// GetTaskSortProperty(): the code, then nil or the keys, unless the call
// failed or gave a count without a list.
int GetTaskSortProperty(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    uint32_t* keys = nullptr;
    uint32_t count = 0;
    const HRESULT hr = self->GetTaskSortProperty(&keys, &count);
    PushResultCode(L, hr);
    // With success, a list of 2 keys gives a table, and no list with count 0 gives nil. No list
    // with count 3 contradicts itself, so the script gets the code alone, as after a failure.
    const bool give = SUCCEEDED(hr) && (keys || count == 0);
    if (give) PushIntegers(L, keys, count);
    // Stands outside the test above because a list may come back even when nothing is pushed, and
    // after PushIntegers because that reads from it.
    if (keys) (void)self->ReleaseTaskSortProperty(keys);
    return give ? 2 : 1;
}

// SelectTask(mode, selection): nil or none selects with no list; a table its
// positions (integers); -1 every position. Any other number is refused with
// E_INVALIDARG, nothing called.
int SelectTask(lua_State* L) {
    auto self = Self(L);
    const uint32_t mode = CheckScriptInt32(L, 2);
    std::vector<uint32_t> positions;
    uint32_t count = 0;
    // Tests the actual type, so the text "-1" is not taken for the number; it falls to the table
    // check below and raises the argument error.
    if (lua_type(L, 3) == LUA_TNUMBER) {
        if (lua_tonumber(L, 3) != -1) {
            if (!self) return 0;
            PushResultCode(L, E_INVALIDARG);
            return 1;
        }
        // Together with the null list that an empty vector yields below, this count stands for
        // every position.
        count = 0xFFFFFFFF;
    } else if (lua_type(L, 3) > LUA_TNIL) {
        // LUA_TNONE is -1 and LUA_TNIL is 0, so only a value that is present and not nil gets
        // here, and it has to be a table.
        luaL_checktype(L, 3, LUA_TTABLE);
        positions = CheckScriptIntegerList(L, 3);
        count = static_cast<uint32_t>(positions.size());
    }
    if (!self) return 0;
    // An empty table ends up as a null list with count 0, the same call as for nil. A table of two
    // positions passes its data and 2.
    PushResultCode(L,
                   self->SelectTask(mode, positions.empty() ? nullptr : positions.data(), count));
    return 1;
}

// GetTaskSelected(): the code, then nil or the positions.
int GetTaskSelected(lua_State* L) {
    auto self = Self(L);
    if (!self) return 0;
    uint32_t* positions = nullptr;
    uint32_t count = 0;
    PushResultCode(L, self->GetTaskSelected(&positions, &count));
    // Pushed without a look at the code, so there are two values in every case; nil covers both an
    // empty selection and a call that gave no list.
    PushIntegers(L, positions, count);
    if (positions) (void)self->ReleaseTaskSelected(positions);
    return 2;
}

// CreateSubsetFilter(kind, keyword): the code and, on success, the filter.
int CreateSubsetFilter(lua_State* L) {
    auto self = Self(L);
    const uint32_t kind = CheckScriptInt32(L, 2);
    const std::u16string keyword = CheckScriptString(L, 3);
    if (!self) return 0;
    os::ComPtr<os::IUnknown> filter;
    const HRESULT hr = self->CreateSubsetFilter(kind, keyword.c_str(), filter.Put());
    // The view hands the filter out as a bare IUnknown, so the interface the script class works
    // with is queried here. If that query fails, face stays null while hr is still the view's own
    // code.
    os::ComPtr<ICategoryViewSubsetFilter> face;
    if (filter) (void)filter.As(&face);
    return PushCodeAndObject<kHolder>(L, hr, face.Get(), kCategoryViewSubsetFilterScriptClassName);
}

// GroupTaskAsync(propertyIds, groupOrder, keyHandler, groupCookie, handler,
// cookie): the code. The cookies are read whether or not their handlers are
// given; the view refuses a call without a key handler.
int GroupTaskAsync(lua_State* L) {
    auto self = Self2(L);
    const std::vector<uint32_t> propertyIds = CheckScriptIntegerTable(L, 2);
    const uint32_t groupOrder = CheckScriptInt32(L, 3);
    // Both cookies are read before a sink is made, so a bad one raises its error while there is
    // nothing to undo.
    const uint32_t groupCookie = CheckScriptInt32(L, 5);
    const uint32_t cookie = CheckScriptInt32(L, 7);
    if (!self) return 0;
    os::ComPtr<CViewGroupKeyCallSink> keySink;
    os::ComPtr<CViewGroupCompleteCallSink> completeSink;
    int results = 0;
    // The first handler that cannot be bound ends the call: the second is then not tried, the view
    // is not called, and results is the number of values to return.
    if (!BindScriptSink(L, 4, MakeScriptSink<CViewGroupKeyCallSink>{}, &keySink, &results) ||
        !BindScriptSink(L, 6, MakeScriptSink<CViewGroupCompleteCallSink>{}, &completeSink,
                        &results))
        return results;
    PushResultCode(
        L, self->GroupTaskAsync(
               propertyIds.data(), static_cast<uint32_t>(propertyIds.size()), groupOrder,
               keySink ? static_cast<os::IUnknown*>(keySink.Get()) : nullptr, groupCookie,
               completeSink ? static_cast<os::IUnknown*>(completeSink.Get()) : nullptr, cookie));
    return 1;
}

// GetGroupInfo(): the code, then the property ids, the group order and the
// group cookie when there are property ids.
int GetGroupInfo(lua_State* L) {
    auto self = Self2(L);
    if (!self) return 0;
    uint32_t* propertyIds = nullptr;
    uint32_t count = 0;
    // Order and cookie start with all bits set, so one the view leaves untouched reaches the
    // script as -1 after the signed cast.
    uint32_t order = 0xFFFFFFFF;
    uint32_t cookie = 0xFFFFFFFF;
    PushResultCode(L, self->GetGroupInfo(&propertyIds, &count, &order, &cookie));
    if (!propertyIds) return 1;
    // A list with count 0 is still released below, but the script then gets the code alone;
    // otherwise four values: code, table, order and cookie.
    const bool give = count != 0;
    if (give) {
        PushIntegers(L, propertyIds, count);
        lua_pushinteger(L, static_cast<int32_t>(order));
        lua_pushinteger(L, static_cast<int32_t>(cookie));
    }
    (void)self->ReleaseGroupInfo(propertyIds);
    return give ? 4 : 1;
}

// CategoryViewTaskGroup.

constexpr auto GroupSelf =
    SelfOf<ICategoryViewTaskGroup, kCategoryViewTaskGroupScriptClassName, kPlain>;
// Needed by SetFlag and GetFlag alone; the other group methods work on the basic interface.
constexpr auto GroupSelf2 = Queried<ICategoryViewTaskGroup2, GroupSelf>;

// GetKey(): the code, then the key when it is a number or a text.
int GetKey(lua_State* L) {
    auto self = GroupSelf(L);
    if (!self) return 0;
    os::ScopedVariant key;
    PushResultCode(L, self->GetKey(key.get()));
    // The helper returns how many values it pushed: a text key makes 2 in total, a key of a type
    // it does not handle leaves just the code.
    return 1 + PushScriptVariant(L, key.value());
}

// SetFlag(mask, on): the code.
int SetFlag(lua_State* L) {
    auto self = GroupSelf2(L);
    const uint32_t mask = CheckScriptInt32(L, 2);
    if (!self) return 0;
    PushResultCode(L, self->SetFlag(mask, lua_toboolean(L, 3) != 0));
    return 1;
}

// GetFlag(mask): the code and the masked flags as an unsigned number.
int GetFlag(lua_State* L) {
    auto self = GroupSelf2(L);
    const uint32_t mask = CheckScriptInt32(L, 2);
    if (!self) return 0;
    uint32_t value = 0;
    PushResultCode(L, self->GetFlag(mask, &value));
    // The signed cast used for the other integers would turn 0x80000000 into -2147483648; flags
    // are pushed unsigned, as 2147483648.
    PushScriptUInt64(L, value);
    return 2;
}

}  // namespace

// Scripts find methods by these exact strings, so changing one, GetSeletedTaskCount included,
// breaks its callers. IsActive has no out value: its answer is the result code itself.
// IsTaskSelected reads its argument as Plain, so a non-number asks about position 0, where GetTask
// raises the argument error.
const ZKLRT_Method kCategoryViewScriptMethods[] = {
    {"GetId", IntOut<Self, &ICategoryView::GetId>, 0},
    {"GetType", IntOut<Self, &ICategoryView::GetType>, 0},
    {"GetCategory",
     ObjectOut<Self, &ICategoryView::GetCategory, ICategory, kCategoryScriptClassName>, 0},
    {"GetTask",
     ObjectOutOf<Self, &ICategoryView::GetTask, IntArg::Required, ITaskBasic,
                 kTaskBasicScriptClassName>,
     0},
    {"GetTaskCount", IntOut<Self, &ICategoryView::GetTaskCount>, 0},
    {"GetUserUnreadTaskCount", IntOut<Self, &ICategoryView::GetUserUnreadTaskCount>, 0},
    {"GetTaskIndex", GetTaskIndex, 0},
    {"LoadTaskAsync", LoadTaskAsync, 0},
    {"GetAllTask", AllTasks<Self, ObjectWhen::Succeeded>, 0},
    {"EnumTask", EnumTask, 0},
    {"MoveTask", PositionsTo<Self, &ICategoryView::MoveTask, IntArg::Required>, 0},
    {"SortTaskAsync", SortTaskAsync, 0},
    {"GetTaskSortProperty", GetTaskSortProperty, 0},
    {"SelectTask", SelectTask, 0},
    {"GetTaskSelected", GetTaskSelected, 0},
    {"SetActive", BoolIn<Self, &ICategoryView::SetActive>, 0},
    {"IsActive", Code<Self, &ICategoryView::IsActive>, 0},
    {"CreateSubsetFilter", CreateSubsetFilter, 0},
    {"GroupTaskAsync", GroupTaskAsync, 0},
    {"GetGroupCount", IntOut<Self2, &ICategoryView2::GetGroupCount>, 0},
    {"GetGroup",
     ObjectOutOf<Self2, &ICategoryView2::GetGroup, IntArg::Required, ICategoryViewTaskGroup,
                 kCategoryViewTaskGroupScriptClassName>,
     0},
    {"GetGroupInfo", GetGroupInfo, 0},
    {"CancelGroup", Code<Self2, &ICategoryView2::CancelGroup>, 0},
    {"GetActiveTaskCount", IntOut<Self3, &ICategoryView3::GetActiveTaskCount>, 0},
    {"GetSeletedTaskCount", IntOut<Self3, &ICategoryView3::GetSeletedTaskCount>, 0},
    {"IsTaskSelected", IntIn<Self3, &ICategoryView3::IsTaskSelected, IntArg::Plain>, 0},
    {"__gc", CollectScriptObject<kPlain>, 0},
    {nullptr, nullptr, 0},
};

// Methods of the values GetGroup pushes. Class name and plain form there must match GroupSelf, or
// these methods would refuse or misread their own object.
const ZKLRT_Method kCategoryViewTaskGroupScriptMethods[] = {
    {"GetCategoryView",
     ObjectOut<GroupSelf, &ICategoryViewTaskGroup::GetCategoryView, ICategoryView,
               kCategoryViewScriptClassName>,
     0},
    {"GetKey", GetKey, 0},
    {"GetTaskCount", IntOut<GroupSelf, &ICategoryViewTaskGroup::GetTaskCount>, 0},
    {"GetFirstTaskIndex", IntOut<GroupSelf, &ICategoryViewTaskGroup::GetFirstTaskIndex>, 0},
    {"SetFlag", SetFlag, 0},
    {"GetFlag", GetFlag, 0},
    {"__gc", CollectScriptObject<kPlain>, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
