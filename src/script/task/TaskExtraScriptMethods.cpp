#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "family/bt/BtTaskInterfaces.h"
#include "family/emule/EmuleTaskExtraInterfaces.h"
#include "family/p2sp/P2spTaskInterfaces.h"
#include "foundation/links/ProxyInfoInterfaces.h"
#include "platform/com/Com.h"
#include "platform/com/Guid.h"
#include "platform/com/Variant.h"
#include "platform/text/Bstr.h"
#include "script/runtime/ScriptMethodSupport.h"
#include "script/task/FaceMethods.h"
#include "script/task/SocketConnectHandles.h"
#include "script/task/TaskCallSinks.h"
#include "script/task/TaskScriptMethods.h"
#include "task/channel/TaskChannelInfoInterfaces.h"
#include "task/model/Task.h"
#include "task/model/TaskAdditionalFlag.h"
#include "task/model/TaskExtraInterfaces.h"
#include "task/model/TaskForbidden.h"
#include "task/model/TaskOwner.h"
#include "task/model/TaskResourceSearch.h"
#include "task/model/TaskSocketConnectInfo.h"
#include "task/model/TaskUserData.h"

namespace ZkTorvane {

namespace {

constexpr auto kPlain = ScriptForm::Plain;
constexpr auto kHolder = ScriptForm::Holder;

// The extra of argument 1 when it is a TaskExtra or a descendant, else null.
ITaskExtra* ToExtra(lua_State* L) {
    return static_cast<ITaskExtra*>(
        HolderObjectOf(ToScriptObject(L, 1, kTaskExtraScriptClassName)));
}

// The side interface I of the extra of argument 1, queried for the call; null
// (no results) when argument 1 is no extra or the extra does not answer it.
template <class I>
os::ComPtr<I> ToSide(lua_State* L) {
    os::ComPtr<I> side;
    if (ITaskExtra* extra = ToExtra(L)) (void)extra->QueryInterface(I::kIid, side.PutVoid());
    return side;
}

// The number at index as a 64-bit value, its fraction dropped; 0 for a
// non-number or one no 64-bit value holds. Never raises.
uint64_t ToScriptInt64(lua_State* L, int index) {
    if (!lua_isnumber(L, index)) return 0;
    const double value = std::trunc(lua_tonumber(L, index));
    constexpr double kTwoTo63 = 9223372036854775808.0;
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (!(value >= -kTwoTo63 && value < kTwoTo64)) return 0;
    return value < kTwoTo63 ? static_cast<uint64_t>(static_cast<int64_t>(value))
                            : static_cast<uint64_t>(value);
}

// The extra and its side interfaces as the Get functions of the shared shapes.
ITaskExtra* Extra(lua_State* L) { return ToExtra(L); }
template <class I>
os::ComPtr<I> Side(lua_State* L) {
    return ToSide<I>(L);
}

using X = ITaskExtraScriptOperations;

// Proxies.

// Argument 3 as the proxy to set: *ppProxy null for nil, none or any value
// that is no userdata, and for a proxy object that holds none; false for a
// userdata other than a ProxyInfo or ProxyInfoSetting object, which is never
// read as a proxy.
bool ReadProxyArgument(lua_State* L, os::ComPtr<IProxyInfo>* pProxy) {
    if (lua_type(L, 3) != LUA_TUSERDATA) return true;
    void* value = ToScriptObject(L, 3, kProxyInfoScriptClassName);
    if (!value) return false;
    if (os::IUnknown* held = PlainObjectOf(value))
        (void)held->QueryInterface(IProxyInfo::kIid, pProxy->PutVoid());
    return true;
}

int ExtraSetProxy(lua_State* L) {
    ITaskExtra* extra = ToExtra(L);
    if (!extra) return 0;
    const uint32_t mask = CheckScriptInt32(L, 2);
    os::ComPtr<IProxyInfo> proxy;
    if (!ReadProxyArgument(L, &proxy)) {
        PushResultCode(L, E_INVALIDARG);
        return 1;
    }
    PushResultCode(L, extra->SetProxy(mask, proxy.Get()));
    return 1;
}

int ExtraGetProxy(lua_State* L) {
    ITaskExtra* extra = ToExtra(L);
    if (!extra) return 0;
    os::ComPtr<IProxyInfo> proxy;
    const HRESULT hr = extra->GetProxy(CheckScriptInt32(L, 2), proxy.Put());
    return PushCodeAndObject<kPlain>(L, hr, proxy.Get(), kProxyInfoScriptClassName);
}

// The three requests: handler 2, cookie 3.
template <class Sink, auto Method>
int ExtraRequest(lua_State* L) {
    ITaskExtra* extra = ToExtra(L);
    if (!extra) return 0;
    return CallScriptAsync<Sink>(L, 2, [&](os::IUnknown* callback, uint32_t cookie) {
        return (extra->*Method)(callback, cookie);
    });
}

int ExtraAccelerate(lua_State* L) {
    ITaskExtra* extra = ToExtra(L);
    if (!extra) return 0;
    const CScopedBstr token(CheckScriptString(L, 2));
    PushResultCode(L, extra->Accelerate(token.Get()));
    return 1;
}

int ExtraSetConsumedVipSize(lua_State* L) {
    ITaskExtra* extra = ToExtra(L);
    if (!extra) return 0;
    PushResultCode(L, extra->SetConsumedVipSize(ToScriptInt64(L, 2)));
    return 1;
}

// Socket-connect information: handles of the binding's own copies, so the
// script never hands the task core memory it could have forged.

// The light userdata at index, or null for any other value.
const void* HandleAt(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, index) : nullptr;
}

// SetSocketConnectInfo(record, block, length): nil as the record or the block
// hands on none (the length then 0 or absent); anything but a live handle of
// its kind, or a length other than the block's, answers E_INVALIDARG and
// changes nothing.
HRESULT SetSocketConnectInfo(lua_State* L, ITaskSocketConnectInfo* info) {
    const CSocketConnectHandles& handles = CSocketConnectHandles::Instance();
    const te_socket_connect_record* record = nullptr;
    if (!lua_isnoneornil(L, 2) && !(record = handles.Record(HandleAt(L, 2)))) return E_INVALIDARG;
    uint32_t length = 0;
    if (!lua_isnoneornil(L, 4) && !ReadScriptInt32(L, 4, &length)) return E_INVALIDARG;
    const uint8_t* block = nullptr;
    if (lua_isnoneornil(L, 3)) {
        if (length != 0) return E_INVALIDARG;
    } else if (!handles.Block(HandleAt(L, 3), length, &block)) {
        return E_INVALIDARG;
    }
    return info->SetSocketConnectInfo(record, block, length);
}

int ExtraSetSocketConnectInfo(lua_State* L) {
    os::ComPtr<ITaskSocketConnectInfo> info = ToSide<ITaskSocketConnectInfo>(L);
    if (!info) return 0;
    PushResultCode(L, SetSocketConnectInfo(L, info.Get()));
    return 1;
}

// GetSocketConnectInfo: the code alone unless S_OK; then a record handle and,
// when the extra holds a block, its handle and length. The task core's block
// goes back to it at once: the handles hold copies.
int ExtraGetSocketConnectInfo(lua_State* L) {
    os::ComPtr<ITaskSocketConnectInfo> info = ToSide<ITaskSocketConnectInfo>(L);
    if (!info) return 0;
    te_socket_connect_record record{};
    uint8_t* block = nullptr;
    uint32_t length = 0;
    const HRESULT hr = info->GetSocketConnectInfo(&record, &block, &length);
    PushResultCode(L, hr);
    if (hr != S_OK) {
        if (block) (void)info->ReleaseSocketConnectInfo(block);
        return 1;
    }
    CSocketConnectHandles& handles = CSocketConnectHandles::Instance();
    lua_pushlightuserdata(L, handles.AddRecord(record));
    if (!block) return 2;
    lua_pushlightuserdata(L, handles.AddBlock(block, length));
    (void)info->ReleaseSocketConnectInfo(block);
    lua_pushinteger(L, static_cast<int32_t>(length));
    return 4;
}

// ReleaseSocketConnectInfo(record, block): frees both, each once; a value that
// is neither nil nor a live handle of its kind answers E_INVALIDARG and frees
// nothing.
int ExtraReleaseSocketConnectInfo(lua_State* L) {
    os::ComPtr<ITaskSocketConnectInfo> info = ToSide<ITaskSocketConnectInfo>(L);
    if (!info) return 0;
    CSocketConnectHandles& handles = CSocketConnectHandles::Instance();
    const void* record = HandleAt(L, 2);
    const void* block = HandleAt(L, 3);
    if ((!lua_isnoneornil(L, 2) && !handles.Record(record)) ||
        (!lua_isnoneornil(L, 3) && !handles.IsBlock(block))) {
        PushResultCode(L, E_INVALIDARG);
        return 1;
    }
    if (record) (void)handles.Release(record);
    if (block) (void)handles.Release(block);
    PushResultCode(L, S_OK);
    return 1;
}

// Additional flags and the downloaded files.

int ExtraSetAdditionalFlag(lua_State* L) {
    os::ComPtr<ITaskAdditionalFlag> flags = ToSide<ITaskAdditionalFlag>(L);
    if (!flags) return 0;
    const uint32_t flag = CheckScriptInt32(L, 2);
    const bool on = lua_isnoneornil(L, 3) || lua_toboolean(L, 3) != 0;
    PushResultCode(L, flags->SetAdditionalFlag(flag, on));
    return 1;
}

int ExtraIsAdditionalFlagOn(lua_State* L) {
    os::ComPtr<ITaskAdditionalFlag> flags = ToSide<ITaskAdditionalFlag>(L);
    if (!flags) return 0;
    PushResultCode(L, flags->IsAdditionalFlagOn(CheckScriptInt32(L, 2)));
    return 1;
}

int ExtraGetDownloadFileList(lua_State* L) {
    os::ComPtr<ITaskAdditionalFlag> flags = ToSide<ITaskAdditionalFlag>(L);
    if (!flags) return 0;
    os::BSTR* files = nullptr;
    uint32_t count = 0;
    const HRESULT hr = flags->GetDownloadFileList(&files, &count);
    PushResultCode(L, hr);
    if (!files) return 1;
    const bool give = SUCCEEDED(hr) && count > 0;
    if (give) {
        lua_createtable(L, static_cast<int>(count), 0);
        for (uint32_t i = 0; i < count; ++i) {
            PushScriptBstr(L, files[i]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    }
    (void)flags->ReleaseDownloadFileList(files, count);
    return give ? 2 : 1;
}

// The owner.

int ExtraSetOwnerProductId(lua_State* L) {
    os::ComPtr<ITaskOwner> owner = ToSide<ITaskOwner>(L);
    if (!owner) return 0;
    const uint32_t id = CheckScriptInt32(L, 2);
    PushResultCode(L, owner->SetOwnerProductId(id, lua_toboolean(L, 3) != 0));
    return 1;
}

// User data and the CDN save mode.

int ExtraGetCdnSaveModeInfo(lua_State* L) {
    os::ComPtr<ITaskUserData> data = ToSide<ITaskUserData>(L);
    if (!data) return 0;
    uint32_t mode = 0;
    uint32_t value = 0;
    PushResultCode(L, data->GetCdnSaveModeInfo(&mode, &value));
    lua_pushboolean(L, mode != 0);
    lua_pushinteger(L, static_cast<int32_t>(value));
    return 3;
}

// The text at index, "" for a non-string or text that is not UTF-8.
std::u16string TextAt(lua_State* L, int index) {
    std::u16string text;
    if (index >= 1 && lua_type(L, index) == LUA_TSTRING) (void)ReadScriptString(L, index, &text);
    return text;
}

// The GUID text at index in its registry form: true with *pGuid set; false
// for any other value, so that no malformed text stands for some owner's store.
bool GuidAt(lua_State* L, int index, os::GUID* pGuid) {
    if (index < 1 || lua_type(L, index) != LUA_TSTRING) return false;
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return os::ParseGuid(std::string_view(text, length), pGuid);
}

// The value at index as the store takes it: a whole number within 64 bits as
// VT_I8 (the store keeps integers and gives them back exactly), another
// number as VT_R8, a string as VT_BSTR, anything else VT_EMPTY, which clears
// the key. False for a string that is not UTF-8.
bool ValueAt(lua_State* L, int index, os::VARIANT* pValue) {
    os::VariantInit(pValue);
    switch (lua_type(L, index)) {
        case LUA_TNUMBER: {
            const double number = lua_tonumber(L, index);
            constexpr double kTwoTo63 = 9223372036854775808.0;
            if (number == std::trunc(number) && number >= -kTwoTo63 && number < kTwoTo63) {
                pValue->vt = os::VT_I8;
                pValue->llVal = static_cast<int64_t>(number);
            } else {
                pValue->vt = os::VT_R8;
                pValue->dblVal = number;
            }
            return true;
        }
        case LUA_TSTRING: {
            std::u16string text;
            if (!ReadScriptString(L, index, &text)) return false;
            pValue->bstrVal = os::SysAllocString(text);
            if (!pValue->bstrVal) return false;
            pValue->vt = os::VT_BSTR;
            return true;
        }
        default:
            return true;
    }
}

// SetUserData(GUID, name, value), read from the top of the stack: the last
// three values. E_INVALIDARG, nothing stored, for a GUID text not in the
// registry form (also when fewer values than three follow the extra).
int ExtraSetUserData(lua_State* L) {
    os::ComPtr<ITaskUserData> data = ToSide<ITaskUserData>(L);
    if (!data) return 0;
    const int top = lua_gettop(L);
    os::GUID owner{};
    os::ScopedVariant value;
    if (top < 4 || !GuidAt(L, top - 2, &owner) || !ValueAt(L, top, value.get())) {
        PushResultCode(L, E_INVALIDARG);
        return 1;
    }
    const CScopedBstr name(TextAt(L, top - 1));
    PushResultCode(L, data->SetUserData(&owner, name.Get(), &value.value()));
    return 1;
}

// GetUserData(GUID, name), read from the last two values: the code, then the
// value (a number, a string) or nil.
int ExtraGetUserData(lua_State* L) {
    os::ComPtr<ITaskUserData> data = ToSide<ITaskUserData>(L);
    if (!data) return 0;
    const int top = lua_gettop(L);
    os::GUID owner{};
    if (top < 3 || !GuidAt(L, top - 1, &owner)) {
        PushResultCode(L, E_INVALIDARG);
        lua_pushnil(L);
        return 2;
    }
    const CScopedBstr name(TextAt(L, top));
    os::ScopedVariant value;
    const HRESULT hr = data->GetUserData(&owner, name.Get(), value.get());
    PushResultCode(L, hr);
    const os::VARIANT& got = value.value();
    if (FAILED(hr))
        lua_pushnil(L);
    else if (got.vt == os::VT_R8)
        lua_pushnumber(L, got.dblVal);
    else if (got.vt == os::VT_I8)
        lua_pushnumber(L, static_cast<lua_Number>(got.llVal));
    else if (got.vt == os::VT_BSTR)
        PushScriptBstr(L, got.bstrVal);
    else
        lua_pushnil(L);
    return 2;
}

// Resource search.

int ExtraForbidResourceSearchSource(lua_State* L) {
    os::ComPtr<ITaskResourceSearch> search = ToSide<ITaskResourceSearch>(L);
    if (!search) return 0;
    const uint32_t source = CheckScriptInt32(L, 2);
    PushResultCode(L, search->ForbidResourceSearchSource(source, lua_toboolean(L, 3) != 0));
    return 1;
}

int ExtraIsPropertyVerify(lua_State* L) {
    os::ComPtr<ITaskResourceSearch> search = ToSide<ITaskResourceSearch>(L);
    if (!search) return 0;
    PushResultCode(L, search->IsPropertyVerify(ToScriptInt32(L, 2), ToScriptInt32(L, 3)));
    return 1;
}

constexpr std::array kTaskExtraFamilies{
    DerivedScriptClass{&IP2spTaskExtra::kIid, kP2spTaskExtraScriptClassName},
    DerivedScriptClass{&IBtTaskExtra::kIid, kBtTaskExtraScriptClassName},
    DerivedScriptClass{&IEmuleTaskExtra::kIid, kEmuleTaskExtraScriptClassName},
};

using F = ITaskForbidden;
using S = ITaskSocketConnectInfo;
using O = ITaskOwner;
using R = ITaskResourceSearch;

}  // namespace

const ZKLRT_Method kTaskExtraScriptMethods[] = {
    {"__gc", CollectScriptObject<kHolder>, 0},
    {"GetDerivedObject",
     GetDerivedScriptObject<kTaskExtraScriptClassName, kHolder, kTaskExtraFamilies>, 0},
    {"GetTask", FaceGetObject<Extra, &X::GetTask, ITask, kHolder, kTaskScriptClassName>, 0},
    {"SetProxy", ExtraSetProxy, 0},
    {"GetProxy", ExtraGetProxy, 0},
    {"SetSpecialType", FaceSetInteger<Extra, &X::SetSpecialType>, 0},
    {"GetSpecialType", FaceGet<Extra, &X::GetSpecialType>, 0},
    {"RequestPlayDispatchSupportedAsync",
     ExtraRequest<CPlayDispatchSupportedCallSink, &X::RequestPlayDispatchSupportedAsync>, 0},
    {"IsPlayDispatchSupported", FaceCode<Extra, &X::IsPlayDispatchSupported>, 0},
    {"SetPlayDispatch", FaceSetFlag<Extra, &X::SetPlayDispatch>, 0},
    {"IsPlayDispatch", FaceCode<Extra, &X::IsPlayDispatch>, 0},
    {"RequestFailureErrorCodeAsync",
     ExtraRequest<CFailureErrorCodeCallSink, &X::RequestFailureErrorCodeAsync>, 0},
    {"GetFailureErrorCode", FaceGet<Extra, &X::GetFailureErrorCode>, 0},
    {"SetTemporary", FaceSetFlag<Extra, &X::SetTemporary>, 0},
    {"IsTemporary", FaceCode<Extra, &X::IsTemporary>, 0},
    {"SetOpenOnComplete", FaceSetFlag<Extra, &X::SetOpenOnComplete>, 0},
    {"IsOpenOnComplete", FaceCode<Extra, &X::IsOpenOnComplete>, 0},
    {"GetDuplicatedSourceTask",
     FaceGetObject<Extra, &X::GetDuplicatedSourceTask, ITaskBasic, kPlain,
                   kTaskBasicScriptClassName>,
     0},
    {"GetPreviousStatus", FaceGet<Extra, &X::GetPreviousStatus>, 0},
    {"Accelerate", ExtraAccelerate, 0},
    {"RequestAccelerationSupportedAsync",
     ExtraRequest<CAccelerationSupportedCallSink, &X::RequestAccelerationSupportedAsync>, 0},
    {"IsAccelerationSupported", FaceCode<Extra, &X::IsAccelerationSupported>, 0},
    {"SetVipResourceEnableNecessary", FaceSetFlag<Extra, &X::SetVipResourceEnableNecessary>, 0},
    {"IsVipResourceEnableNecessary", FaceCode<Extra, &X::IsVipResourceEnableNecessary>, 0},
    {"SetConsumedVipSize", ExtraSetConsumedVipSize, 0},
    {"GetConsumedVipSize", FaceGet<Extra, &X::GetConsumedVipSize, uint64_t>, 0},
    {"SetForbidden", FaceSetFlag<Side<F>, &F::SetForbidden>, 0},
    {"IsForbidden", FaceCode<Side<F>, &F::IsForbidden>, 0},
    {"GetChannelInfo",
     FaceGetObject<Extra, &X::GetChannelInfo, ITaskChannelInfo, kPlain,
                   kTaskChannelInfoScriptClassName>,
     0},
    {"TrackChannelInfo", FaceSetFlag<Extra, &X::TrackChannelInfo>, 0},
    {"IsChannelInfoTracked", FaceCode<Extra, &X::IsChannelInfoTracked>, 0},
    {"SetSocketConnectInfo", ExtraSetSocketConnectInfo, 0},
    {"GetSocketConnectInfo", ExtraGetSocketConnectInfo, 0},
    {"ReleaseSocketConnectInfo", ExtraReleaseSocketConnectInfo, 0},
    {"SetCreationRequestType", FaceSetInteger<Side<S>, &S::SetCreationRequestType>, 0},
    {"GetCreationRequestType", FaceGet<Side<S>, &S::GetCreationRequestType>, 0},
    {"SetAdditionalFlag", ExtraSetAdditionalFlag, 0},
    {"IsAdditionalFlagOn", ExtraIsAdditionalFlagOn, 0},
    {"GetDownloadFileList", ExtraGetDownloadFileList, 0},
    {"SetOwnerProductId", ExtraSetOwnerProductId, 0},
    {"GetOwnerProductId", FaceGet<Side<O>, &O::GetOwnerProductId>, 0},
    {"IsOwnerBackground", FaceCode<Side<O>, &O::IsOwnerBackground>, 0},
    {"GetCdnSaveModeInfo", ExtraGetCdnSaveModeInfo, 0},
    {"ForbidResourceSearchSource", ExtraForbidResourceSearchSource, 0},
    {"GetLastStatusChangeTime", FaceGet<Side<R>, &R::GetLastStatusChangeTime, uint64_t>, 0},
    {"IsPropertyVerify", ExtraIsPropertyVerify, 0},
    {"SetUserData", ExtraSetUserData, 0},
    {"GetUserData", ExtraGetUserData, 0},
    {nullptr, nullptr, 0},
};

}  // namespace ZkTorvane
