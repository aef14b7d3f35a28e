#include "script/torvane/TorvaneOwnMethods.h"

#include <string>

#include "kernel/batch/BatchFileAsyncOperatorInterfaces.h"
#include "platform/com/Variant.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/torvane/TorvaneMethodShapes.h"

namespace ZkTorvane::torvane_methods {

namespace {

constexpr size_t kPeerIdSize = 16;

// The peer id's 16 bytes as they stand.
void PushPeerId(lua_State* L, const uint8_t (&peerId)[kPeerIdSize]) {
    lua_pushlstring(L, reinterpret_cast<const char*>(peerId), kPeerIdSize);
}

// Argument arg when given (neither none nor nil) as a boolean, else def.
bool OptBoolean(lua_State* L, int arg, bool def) {
    return lua_type(L, arg) > LUA_TNIL ? lua_toboolean(L, arg) != 0 : def;
}

// The started-task limits take their queue as an optional argument (0 when
// absent) after their value, if any.
template <auto Method>
int SetQueueValue(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane5> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const uint32_t value = CheckScriptInt32(L, 2);
    const uint32_t queue = OptScriptInt32(L, 3, 0);
    PushResultCode(L, (face.Get()->*Method)(value, queue));
    return 1;
}

template <auto Method>
int GetQueueValue(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane5> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const uint32_t queue = OptScriptInt32(L, 2, 0);
    uint32_t value = 0;
    PushResultCode(L, (face.Get()->*Method)(&value, queue));
    lua_pushinteger(L, static_cast<int32_t>(value));
    return 2;
}

}  // namespace

// SetListenPort(first, second): E_INVALIDARG, with nothing set, for a port
// outside 0 to 65535.
int SetListenPort(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    uint16_t first = 0;
    uint16_t second = 0;
    const bool firstFits = CheckScriptPort(L, 2, &first);
    const bool fit = CheckScriptPort(L, 3, &second) && firstFits;
    PushResultCode(L, fit ? holder->Kernel()->SetListenPort(first, second) : E_INVALIDARG);
    return 1;
}

// GetPeerId(): the code and the 16-character id, "" when the call failed.
int GetPeerId(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    uint8_t peerId[kPeerIdSize] = {};
    const HRESULT hr = holder->Kernel()->GetPeerId(peerId);
    PushResultCode(L, hr);
    if (SUCCEEDED(hr))
        PushPeerId(L, peerId);
    else
        lua_pushliteral(L, "");
    return 2;
}

int SetStartedTaskLimit(lua_State* L) {
    return SetQueueValue<&ITorvane5::SetStartedTaskLimitEx>(L);
}
int GetStartedTaskLimit(lua_State* L) {
    return GetQueueValue<&ITorvane5::GetStartedTaskLimitEx>(L);
}
int SetStartedTaskSmartMoveTimeout(lua_State* L) {
    return SetQueueValue<&ITorvane5::SetStartedTaskSmartMoveTimeoutEx>(L);
}
int GetStartedTaskSmartMoveTimeout(lua_State* L) {
    return GetQueueValue<&ITorvane5::GetStartedTaskSmartMoveTimeoutEx>(L);
}

// IsValdrunPrivateUrl(link): the link in the system code page.
int IsValdrunPrivateUrl(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    const std::u16string link = CheckScriptCodePageString(L, 2);
    PushResultCode(L, holder->Kernel()->IsValdrunPrivateUrl(link.c_str()));
    return 1;
}

// ForbidPipe(kind, subKind[, forbid]): forbid is true when absent.
int ForbidPipe(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane3> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const uint32_t kind = CheckScriptInt32(L, 2);
    const uint32_t subKind = CheckScriptInt32(L, 3);
    PushResultCode(L, face->ForbidPipe(kind, subKind, OptBoolean(L, 4, true)));
    return 1;
}

// CreateBatchFileAsyncOperator(kind): the code, then the operator when made.
int CreateBatchFileAsyncOperator(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane5> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const uint32_t kind = CheckScriptInt32(L, 2);
    os::ComPtr<IBatchFileAsyncOperator> made;
    const HRESULT hr = face->CreateBatchFileAsyncOperator(kind, made.Put());
    return PushCodeAndObject<ScriptForm::Plain>(L, hr, made.Get(),
                                                kBatchFileAsyncOperatorScriptClassName);
}

// SetApplicationSpeedLimit(kind, download, upload, critical[, seconds]): the
// two limits as they come (a non-number is 0), seconds -1 when absent; the
// code, then the cookie when the call succeeded.
int SetApplicationSpeedLimit(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane6> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const uint32_t kind = CheckScriptInt32(L, 2);
    const uint32_t download = ToScriptInt32(L, 3);
    const uint32_t upload = ToScriptInt32(L, 4);
    const bool critical = lua_toboolean(L, 5) != 0;
    const uint32_t seconds = OptScriptInt32(L, 6, UINT32_MAX);
    uint32_t cookie = 0;
    const HRESULT hr =
        face->SetApplicationSpeedLimit(kind, download, upload, critical, seconds, &cookie);
    PushResultCode(L, hr);
    if (FAILED(hr)) return 1;
    lua_pushinteger(L, static_cast<int32_t>(cookie));
    return 2;
}

// GetFlowRateForTime(kind[, offset[, mode]]): offset 0 when absent; mode 1
// unless the offset is given with it.
int GetFlowRateForTime(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane7> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const uint32_t kind = CheckScriptInt32(L, 2);
    const bool hasOffset = lua_type(L, 3) > LUA_TNIL;
    const uint32_t offset = hasOffset ? CheckScriptInt32(L, 3) : 0;
    const uint32_t mode = hasOffset ? OptScriptInt32(L, 4, 1) : 1;
    uint64_t bytes = 0;
    uint32_t tick = 0;
    PushResultCode(L, face->GetFlowRateForTime(kind, offset, mode, &bytes, &tick));
    PushScriptUInt64(L, bytes);
    lua_pushinteger(L, static_cast<int32_t>(tick));
    return 3;
}

// GetUrlFeature(url, feature): the code and a text, a boolean or nil.
int GetUrlFeature(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane8> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const std::u16string url = CheckScriptString(L, 2);
    const uint32_t feature = CheckScriptInt32(L, 3);
    os::VARIANT value;
    os::VariantInit(&value);
    PushResultCode(L, face->GetUrlFeature(url.c_str(), feature, &value));
    if (value.vt == os::VT_BSTR)
        PushScriptBstr(L, value.bstrVal);
    else if (value.vt == os::VT_BOOL)
        lua_pushboolean(L, value.boolVal != 0);
    else
        lua_pushnil(L);
    (void)os::VariantClear(&value);
    return 2;
}

// IsAccelerateForInvalidOriginDisabled(): a boolean alone, true for S_OK.
int IsAccelerateForInvalidOriginDisabled(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane9> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    lua_pushboolean(L, face->IsAccelerateForInvalidOriginDisabled() == S_OK);
    return 1;
}

// EnableProcessProtect(kind[, enable]): absent enables, nil disables.
int EnableProcessProtect(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane11> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const uint32_t kind = CheckScriptInt32(L, 2);
    const bool enable = lua_type(L, 3) == LUA_TNONE || lua_toboolean(L, 3) != 0;
    PushResultCode(L, face->EnableProcessProtect(kind, enable));
    return 1;
}

// GetProtectedProcessStatus(index): the code, then the name (system code
// page) and the value when the call succeeded with a name.
int GetProtectedProcessStatus(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane11> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    const uint32_t index = CheckScriptInt32(L, 2);
    os::BSTR name = nullptr;
    uint32_t value = 0;
    const HRESULT hr = face->GetProtectedProcessStatus(index, &name, &value);
    PushResultCode(L, hr);
    const bool give = SUCCEEDED(hr) && name;
    if (give) {
        PushScriptCodePageString(L, std::u16string_view(name, os::SysStringLen(name)));
        lua_pushinteger(L, static_cast<int32_t>(value));
    }
    os::SysFreeString(name);
    return give ? 3 : 1;
}

// GetLocalPeerInfo(): when the call succeeded, the code, the peer id, the
// address (system code page), the second port before the first, and the
// three values.
int GetLocalPeerInfo(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    os::ComPtr<ITorvane12> face;
    if (!QueryKernelFace(holder, &face)) return 0;
    uint8_t peerId[kPeerIdSize] = {};
    os::BSTR address = nullptr;
    uint16_t firstPort = 0;
    uint16_t secondPort = 0;
    uint32_t values[3] = {};
    const HRESULT hr = face->GetLocalPeerInfo(peerId, &address, &firstPort, &secondPort, &values[0],
                                              &values[1], &values[2]);
    PushResultCode(L, hr);
    int count = 1;
    if (SUCCEEDED(hr)) {
        PushPeerId(L, peerId);
        PushScriptCodePageString(
            L, address ? std::u16string_view(address, os::SysStringLen(address)) : u"");
        lua_pushinteger(L, secondPort);
        lua_pushinteger(L, firstPort);
        for (uint32_t value : values) lua_pushinteger(L, static_cast<int32_t>(value));
        count = 8;
    }
    os::SysFreeString(address);
    return count;
}

}  // namespace ZkTorvane::torvane_methods
