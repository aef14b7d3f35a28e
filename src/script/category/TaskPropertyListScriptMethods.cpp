/*
 * Lets a script read a task's property list by position or by property id. GetItem and GetValue
 * convert the argument, call the interface, push the result code first and the value only on
 * success. The count they return must equal what was pushed, so they add what PushScriptVariant
 * reports.
 */
#include "script/category/TaskPropertyListScriptMethods.h"

#include <cstdint>

#include "platform/com/Variant.h"
#include "script/category/CategoryScriptSupport.h"
#include "task/model/TaskPropertyListInterfaces.h"

namespace ZkTorvane {

namespace {

using namespace category_script;

constexpr auto Self = SelfOf<ITaskPropertyList, kTaskPropertyListScriptClassName, kPlain>;

// GetItem(index): the code, the property id (-1 on failure), then the value.
int GetItem(lua_State* L) {
    auto self = Self(L);
    const uint32_t index = ToScriptInt32(L, 2);
    if (!self) return 0;
    uint32_t id = 0xFFFFFFFF;
    os::ScopedVariant value;
    const HRESULT hr = self->GetItem(index, &id, value.get());
    PushResultCode(L, hr);
    // The id crosses as a signed number, so 0xFFFFFFFE arrives as -2. An id of 0xFFFFFFFF looks
    // like the failure mark, and then only the code tells them apart.
    lua_pushinteger(L, FAILED(hr) ? -1 : static_cast<int32_t>(id));
    return 2 + (FAILED(hr) ? 0 : PushScriptVariant(L, value.value()));
}

// GetValue(id): the code, then the value.
int GetValue(lua_State* L) {
    auto self = Self(L);
    const uint32_t id = ToScriptInt32(L, 2);
    if (!self) return 0;
    os::ScopedVariant value;
    const HRESULT hr = self->GetValue(id, value.get());
    PushResultCode(L, hr);
    return 1 + (FAILED(hr) ? 0 : PushScriptVariant(L, value.value()));
}

}  // namespace

const ZKLRT_Method kTaskPropertyListScriptMethods[] = {
    {"__gc", CollectScriptObject<kPlain>, 0},
    {"GetCount", IntOut<Self, &ITaskPropertyList::GetCount>, 0},
    {"GetItem", GetItem, 0},
    {"GetValue", GetValue, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
